// The base of the front end's forms and their controls, over FrontUi. A form
// class derives from Form, names its controls as Control members and handles
// clicks in Click; exceptions that leave a handler reach the exception display.
#pragma once

#include <exception>
#include <functional>

#include "front_end/forms/ExceptionDisplay.h"
#include "front_end/forms/FrontUi.h"

namespace front_end::forms {

class Form {
 public:
  Form(FrontUi& ui, const FormDesign& design)
      : ui_(ui), handle_(ui.CreateForm(design, [this](int control) { Guarded([&] { Click(control); }); })) {}
  virtual ~Form() = default;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  FrontUi& Ui() const { return ui_; }
  platform::WindowHandle Handle() const { return handle_; }

  void SetCaption(platform::TextView text) { ui_.SetCaption(handle_, text); }
  void ShowModal() { ui_.ShowModal(handle_); }
  void Close() { ui_.Close(handle_); }

  // Runs a handler the way the application object does: an exception that
  // leaves it is shown by the exception display, and the program goes on.
  void Guarded(const std::function<void()>& handler) {
    try {
      handler();
    } catch (const std::exception& error) {
      ShowException(ui_, error.what());
    }
  }

 protected:
  // A press of the button at `control` (its index in the design).
  virtual void Click(int control) = 0;

 private:
  FrontUi& ui_;
  platform::WindowHandle handle_;
};

// One control of a form, by its index in the form's design.
class Control {
 public:
  Control(const Form& form, int index) : form_(form), index_(index) {}
  int Index() const { return index_; }
  platform::Text GetText() const { return form_.Ui().GetText(form_.Handle(), index_); }
  void SetText(platform::TextView text) const { form_.Ui().SetText(form_.Handle(), index_, text); }

 private:
  const Form& form_;
  int index_;
};

}  // namespace front_end::forms
