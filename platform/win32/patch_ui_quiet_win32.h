// The patch program's window services, with the quiet mode in which the
// front end runs it when no one is at the screen: no box, each box it would
// have shown written as a line on the standard output instead, no document
// opened, and the progress window only when asked for. Not quiet, it is the
// plain Win32PatchUi. The program makes this one object whatever its mode:
// with a single class behind the interface, the calls stay direct.
#pragma once

#include <initializer_list>

#include "platform/win32/patch_ui_win32.h"

namespace platform {

class QuietPatchUi : public Win32PatchUi {
 public:
  enum class Mode { kWindows, kQuiet, kQuietWithProgressWindow };
  QuietPatchUi(void* instance, Mode mode) : Win32PatchUi(instance), mode_(mode) {}
  // Quiet without the progress window: a null handle, and the calls of the
  // window's lines and bar then reach no window.
  WindowHandle CreateProgressWindow() override;
  // Quiet: the box's line (platform/quiet_protocol.h).
  void MessageBox(WindowHandle owner, TextView body, TextView caption, unsigned type) override;
  // Quiet: opens nothing, as no one is there to read the document.
  void ShellOpen(WindowHandle owner, TextView path) override;
  // Quiet: the record's line (platform/quiet_protocol.h).
  void RecordDecided(unsigned fate, TextView target) override;

 private:
  // One line of the standard output, written part by part.
  void WriteParts(std::initializer_list<TextView> parts);
  Mode mode_;
};

}  // namespace platform
