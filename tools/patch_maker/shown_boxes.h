// The patch program's message boxes as the tools see them: recorded from a
// run of its own code, taken from its own catalogue, and quoted in listings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "patch_program/message_catalogue.h"
#include "platform/patch_ui.h"

namespace patch_maker {

// A message box as the program would show it (code page 932 texts).
struct ShownBox {
  bool owned = false;  // by the progress window
  std::string body, caption;
  unsigned type = 0;
  friend bool operator==(const ShownBox&, const ShownBox&) = default;
};

// Window services that show nothing: they keep the boxes shown and the
// documents opened, in order.
class BoxRecordingUi : public platform::PatchUi {
 public:
  std::vector<ShownBox> boxes;
  std::vector<std::string> opened;

  platform::WindowHandle CreateProgressWindow() override { return platform::WindowHandle{1}; }
  void SetItemText(platform::WindowHandle, int, platform::TextView) override {}
  void ResetBar(platform::WindowHandle) override {}
  void StepBar(platform::WindowHandle) override {}
  void DestroyWindow(platform::WindowHandle) override {}
  void PumpMessages() override {}
  void MessageBox(platform::WindowHandle owner, platform::TextView body, platform::TextView caption,
                  unsigned type) override;
  void ShellOpen(platform::WindowHandle, platform::TextView path) override;
};

// The box a catalogue entry gives, from the patch program's own catalogue.
ShownBox CatalogueBox(patch::Box box, std::string_view body = {});

// A code page 932 text in double quotes, readable (UTF-8).
std::string Quoted(std::string_view cp932);
// A box as the listings show it: the box "caption": "body".
std::string BoxText(const ShownBox& box);

}  // namespace patch_maker
