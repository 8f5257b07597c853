// The fake of the patch program's window services. Every text shown is
// recorded, in order, in the recorder.
#pragma once

#include <string>
#include <vector>

#include "platform/patch_ui.h"
#include "tests/fake/recorder.h"

namespace fake {

// Records: CreateProgressWindow, SetItemText(window, id, text), ResetBar,
// StepBar, DestroyWindow, PumpMessages, MessageBox(owner, body, caption,
// type), ShellOpen(owner, path). Window handles print as their number; the
// progress window is "1", no window is "0".
class FakePatchUi : public platform::PatchUi {
 public:
  explicit FakePatchUi(Recorder& recorder) : recorder_(recorder) {}
  bool fail_window_creation = false;

  platform::WindowHandle CreateProgressWindow() override;
  void SetItemText(platform::WindowHandle window, int id, platform::TextView text) override;
  void ResetBar(platform::WindowHandle window) override;
  void StepBar(platform::WindowHandle window) override;
  void DestroyWindow(platform::WindowHandle window) override;
  void PumpMessages() override;
  void MessageBox(platform::WindowHandle owner, platform::TextView body, platform::TextView caption,
                  unsigned type) override;
  void ShellOpen(platform::WindowHandle owner, platform::TextView path) override;
  // Kept here, not in the recorder: what the engine told of each record.
  void RecordDecided(unsigned fate, platform::TextView target) override { records.push_back({fate, std::string(target)}); }
  struct Told {
    unsigned fate;
    std::string target;
    friend bool operator==(const Told&, const Told&) = default;
  };
  std::vector<Told> records;

 private:
  Recorder& recorder_;
};

}  // namespace fake
