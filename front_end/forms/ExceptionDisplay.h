// The application's exception display: how an error that leaves an event
// handler (or ends an update run) reaches the user.
#pragma once

#include "front_end/forms/FrontUi.h"
#include "platform/cp932.h"
#include "platform/types.h"

namespace front_end::forms {

// The text the exception display shows for a message: a full stop is added
// unless the message is empty or its last character is "." or a single-byte
// character of a lower code. A message ending in a double-byte character
// always gets one.
inline platform::Text WithFullStop(platform::TextView message) {
  platform::Text text(message);
  if (text.empty()) return text;
  bool single = platform::EndsInSingleByteChar(text);
  if (!single || static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

// The error box with the message and its full stop.
inline void ShowException(FrontUi& ui, platform::TextView message) { ui.ErrorBox(WithFullStop(message)); }

}  // namespace front_end::forms
