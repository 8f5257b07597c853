// The front end's application object and windows: the title, creation of
// forms from their design tables, the message loop, the dispatch of pending
// messages, modal show, the plain message box and the exception display.
#pragma once

#include <functional>
#include <stdexcept>

#include "platform/cp932.h"
#include "platform/form_design.h"
#include "platform/types.h"

namespace platform {

inline constexpr unsigned kBoxOk = 0x00;        // MB_OK: the plain message box
inline constexpr unsigned kBoxIconStop = 0x10;  // MB_OK | MB_ICONSTOP: the exception display

// An error that leaves an event handler and reaches the application's
// exception display. Its message is a CP932 byte string.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const Text& message) : std::runtime_error(message) {}
  Text Message() const { return what(); }
};

// The text the exception display shows for a message: a full stop is added
// unless the message is empty or its last character is "." or a single-byte
// character of a lower code. A message ending in a double-byte character
// always gets one.
inline Text WithFullStop(TextView message) {
  Text text(message);
  if (text.empty()) return text;
  bool single = EndsInSingleByteChar(text);
  if (!single || static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

class FrontUi {
 public:
  virtual ~FrontUi() = default;

  // The application title: the taskbar text and the caption of every box.
  virtual void SetTitle(TextView title) = 0;

  // Creates a form hidden, with every control of its design. The first form
  // created is the main form. `on_click` is called with the control's index
  // in the design when a button is pressed (by mouse, Enter, Esc for the
  // cancel button, or its mnemonic).
  virtual WindowHandle CreateForm(const FormDesign& design, std::function<void(int control)> on_click) = 0;

  // Shows the main form centred and dispatches messages until the
  // application ends (the main form closed).
  virtual void Run() = 0;
  // Dispatches every pending message of the thread without waiting for new
  // ones. A close of the main form seen here is kept for Run to end on.
  virtual void ProcessMessages() = 0;

  // The window caption of a form.
  virtual void SetCaption(WindowHandle form, TextView text) = 0;
  // The text of the control at `control` in the form's design.
  virtual void SetText(WindowHandle form, int control, TextView text) = 0;
  virtual Text GetText(WindowHandle form, int control) = 0;

  // Shows the form centred with every other window of the application
  // disabled and returns when it closes; at once when the application is
  // already ending.
  virtual void ShowModal(WindowHandle form) = 0;
  // Closes the form: ends its modal show, or, for the main form, ends the
  // application once the current handler has returned.
  virtual void Close(WindowHandle form) = 0;

  // The plain message box: the text, an OK button, no icon, the title as caption.
  virtual void MessageBox(TextView text) = 0;
  // The exception display: WithFullStop(message), a stop icon, the title as caption.
  virtual void ShowException(TextView message) = 0;
};

}  // namespace platform
