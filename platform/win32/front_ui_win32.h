// The application object of the front end over Win32: a hidden application
// window that carries the title (the taskbar button and owner of the forms),
// the forms, the message loops, modal show and the message boxes.
#pragma once

#include <windows.h>
// windows.h names MessageBox as a macro; the member keeps its own name.
#undef MessageBox

#include <memory>
#include <vector>

#include "platform/front_ui.h"
#include "platform/win32/form_win32.h"

namespace platform {

class Win32FrontUi : public FrontUi {
 public:
  // Initialises the application object; `instance` is the program's HINSTANCE.
  explicit Win32FrontUi(void* instance);
  ~Win32FrontUi() override;

  void SetTitle(TextView title) override;
  WindowHandle CreateForm(const FormDesign& design, std::function<void(int control)> on_click) override;
  void Run() override;
  void ProcessMessages() override;
  void SetCaption(WindowHandle form, TextView text) override;
  void SetText(WindowHandle form, int control, TextView text) override;
  Text GetText(WindowHandle form, int control) override;
  void ShowModal(WindowHandle form) override;
  void Close(WindowHandle form) override;
  void MessageBox(TextView text) override;
  void ShowException(TextView message) override;

  HWND ApplicationWindow() const { return application_window_; }
  // Disables every enabled, visible window of the thread but `except`; the
  // list of those disabled, for EnableWindows.
  std::vector<HWND> DisableWindows(HWND except);
  static void EnableWindows(const std::vector<HWND>& windows);

 private:
  static LRESULT CALLBACK ApplicationProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void ActivateForm();
  Win32FormWindow& Form(WindowHandle form);
  // One message, through the dialog manager of the form it belongs to.
  void Dispatch(MSG& message);
  void Box(TextView text, UINT type);

  HINSTANCE instance_;
  HWND application_window_ = nullptr;
  std::string title_;
  std::vector<std::unique_ptr<Win32FormWindow>> forms_;  // handle n is forms_[n - 1]; the first is the main form
  bool terminated_ = false;
};

}  // namespace platform
