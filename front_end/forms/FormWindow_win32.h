// One form's window built from its design table: a dialog-managed window
// (Tab, Enter, Esc and mnemonics through IsDialogMessageA) with the bsDialog
// frame, the button-face colour, the design's fonts, and every control at
// its design position scaled from 96 dpi to the screen's density.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "front_end/forms/FormDesign.h"
#include "platform/types.h"
#include "platform/win32/scoped_win32.h"

namespace front_end::forms {

class Win32FormWindow {
 public:
  // Control ids are kFirstControlId + the control's index in the design.
  static constexpr int kFirstControlId = 100;

  // Creates the window hidden, owned by `owner`. `on_click` gets the index
  // of a pressed button; `on_close` is called for the close box, Alt+F4 and
  // a button that closes the form.
  Win32FormWindow(HINSTANCE instance, HWND owner, const FormDesign& design, std::function<void(int)> on_click,
                  std::function<void()> on_close);
  ~Win32FormWindow();
  Win32FormWindow(const Win32FormWindow&) = delete;
  Win32FormWindow& operator=(const Win32FormWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  void SetCaption(platform::TextView text);
  void SetText(int control, platform::TextView text);
  platform::Text GetText(int control) const;
  // Centres the window on the screen, shows and activates it, and puts the
  // focus into the first control of the tab order (an edit box's text selected).
  void ShowCentred();
  void Hide();

  // The end of a modal show.
  bool modal_done = false;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void CreateControls(HINSTANCE instance);
  void CreateControl(HINSTANCE instance, int index);
  std::vector<int> CreationOrder() const;
  void FitLabel(int index);
  void Press(int index);
  int Scale(int pixels) const { return MulDiv(pixels, dpi_, 96); }
  HFONT FontOf(int index) const;

  const FormDesign& design_;
  std::function<void(int)> on_click_;
  std::function<void()> on_close_;
  int dpi_ = 96;
  platform::ScopedFont font_;
  platform::ScopedFont heading_font_;
  HWND hwnd_ = nullptr;
  std::vector<HWND> controls_;  // by design index
};

}  // namespace front_end::forms
