// The application object of the front end over Win32: a hidden application
// window that carries the title (the taskbar button and owner of the forms),
// the forms, the message loops, modal show and the message boxes.
#pragma once

#include <windows.h>
// windows.h names MessageBox as a macro; the member keeps its own name.
#undef MessageBox

#include <memory>
#include <vector>

#include "front_end/forms/FormWindow_win32.h"
#include "front_end/forms/FrontUi.h"

namespace front_end::forms {

class Win32FrontUi : public FrontUi {
 public:
  // Initialises the application object; `instance` is the program's HINSTANCE.
  explicit Win32FrontUi(void* instance);
  ~Win32FrontUi() override;

  void SetTitle(platform::TextView title) override;
  platform::WindowHandle CreateForm(const FormDesign& design, std::function<void(int control)> on_click) override;
  void Run() override;
  bool ProcessMessages() override;
  void SetCaption(platform::WindowHandle form, platform::TextView text) override;
  void SetText(platform::WindowHandle form, int control, platform::TextView text) override;
  platform::Text GetText(platform::WindowHandle form, int control) override;
  void ShowModal(platform::WindowHandle form) override;
  void Close(platform::WindowHandle form) override;
  void MessageBox(platform::TextView text) override;
  void ErrorBox(platform::TextView text) override;

  // The window that carries the title and owns the forms and the boxes.
  HWND ApplicationWindow() const { return application_window_; }

 private:
  static LRESULT CALLBACK ApplicationProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void ActivateForm();
  Win32FormWindow& Form(platform::WindowHandle form);
  // One message, through the dialog manager of the form it belongs to.
  void Dispatch(MSG& message);
  void Box(platform::TextView text, UINT type);

  HINSTANCE instance_;
  HWND application_window_ = nullptr;
  std::string title_;
  std::vector<std::unique_ptr<Win32FormWindow>> forms_;  // handle n is forms_[n - 1]; the first is the main form
  bool terminated_ = false;
};

}  // namespace front_end::forms
