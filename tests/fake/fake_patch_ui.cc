/*
 * Turns each window call into one note in the recorder, with handles and numbers written in
 * decimal, so that a test reads the calls back in order as text. No window state is kept: a handle
 * is written down as given, whether or not CreateProgressWindow returned it.
 */
#include "tests/fake/fake_patch_ui.h"

namespace fake {
namespace {

std::string Window(platform::WindowHandle window) { return std::to_string(window.value); }

}  // namespace

platform::WindowHandle FakePatchUi::CreateProgressWindow() {
  recorder_.Note("CreateProgressWindow", {});
  // The note comes first, so a refused creation is recorded too. Repeated calls give the same
  // handle 1.
  return platform::WindowHandle{fail_window_creation ? 0u : 1u};
}

void FakePatchUi::SetItemText(platform::WindowHandle window, int id, platform::TextView text) {
  recorder_.Note("SetItemText", {Window(window), std::to_string(id), std::string(text)});
}

void FakePatchUi::ResetBar(platform::WindowHandle window) { recorder_.Note("ResetBar", {Window(window)}); }

void FakePatchUi::StepBar(platform::WindowHandle window) { recorder_.Note("StepBar", {Window(window)}); }

void FakePatchUi::DestroyWindow(platform::WindowHandle window) { recorder_.Note("DestroyWindow", {Window(window)}); }

void FakePatchUi::PumpMessages() { recorder_.Note("PumpMessages", {}); }

void FakePatchUi::MessageBox(platform::WindowHandle owner, platform::TextView body, platform::TextView caption,
                             unsigned type) {
  recorder_.Note("MessageBox", {Window(owner), std::string(body), std::string(caption), std::to_string(type)});
}

void FakePatchUi::ShellOpen(platform::WindowHandle owner, platform::TextView path) {
  recorder_.Note("ShellOpen", {Window(owner), std::string(path)});
}

}  // namespace fake
