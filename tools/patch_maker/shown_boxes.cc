#include "tools/patch_maker/shown_boxes.h"

#include "tools/shift_jis/shift_jis.h"

namespace patch_maker {

void BoxRecordingUi::MessageBox(platform::WindowHandle owner, platform::TextView body, platform::TextView caption,
                                unsigned type) {
  boxes.push_back({owner.value != 0, std::string(body), std::string(caption), type});
}

void BoxRecordingUi::ShellOpen(platform::WindowHandle, platform::TextView path) { opened.emplace_back(path); }

ShownBox CatalogueBox(patch::Box box, std::string_view body) {
  BoxRecordingUi ui;
  patch::ShowBox(ui, platform::WindowHandle{1}, box, body);
  return ui.boxes.back();
}

std::string Quoted(std::string_view cp932) { return "\"" + shift_jis::Cp932ToUtf8(cp932) + "\""; }

std::string BoxText(const ShownBox& box) {
  return "the box " + Quoted(box.caption) + ": " + Quoted(box.body) + (box.owned ? "" : " (no owner window)");
}

}  // namespace patch_maker
