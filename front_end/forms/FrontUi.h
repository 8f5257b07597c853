// The front end's application object and windows: the title, creation of
// forms from their design tables, the message loop, the dispatch of pending
// messages, modal show, the plain message box and the error box.
#pragma once

#include <functional>

#include "front_end/forms/FormDesign.h"
#include "platform/message_pump.h"
#include "platform/types.h"

namespace front_end::forms {

inline constexpr unsigned kBoxOk = 0x00;        // MB_OK: the plain message box
inline constexpr unsigned kBoxIconStop = 0x10;  // MB_OK | MB_ICONSTOP: the error box

class FrontUi : public platform::MessagePump {
 public:
  // The application title: the taskbar text and the caption of every box.
  virtual void SetTitle(platform::TextView title) = 0;

  // Creates a form hidden, with every control of its design. The first form
  // created is the main form. `on_click` is called with the control's index
  // in the design when a button is pressed (by mouse, Enter, Esc for the
  // cancel button, or its mnemonic).
  virtual platform::WindowHandle CreateForm(const FormDesign& design, std::function<void(int control)> on_click) = 0;

  // Shows the main form centred and dispatches messages until the
  // application ends (the main form closed).
  virtual void Run() = 0;

  // The window caption of a form.
  virtual void SetCaption(platform::WindowHandle form, platform::TextView text) = 0;
  // The text of the control at `control` in the form's design.
  virtual void SetText(platform::WindowHandle form, int control, platform::TextView text) = 0;
  virtual platform::Text GetText(platform::WindowHandle form, int control) = 0;

  // Shows the form centred with every other window of the application
  // disabled and returns when it closes; at once when the application is
  // already ending.
  virtual void ShowModal(platform::WindowHandle form) = 0;
  // Closes the form: ends its modal show, or, for the main form, ends the
  // application once the current handler has returned.
  virtual void Close(platform::WindowHandle form) = 0;

  // The plain message box: the text, an OK button, no icon, the title as caption.
  virtual void MessageBox(platform::TextView text) = 0;
  // The box of the exception display: the text as given, a stop icon, an OK
  // button, the title as caption.
  virtual void ErrorBox(platform::TextView text) = 0;
};

}  // namespace front_end::forms
