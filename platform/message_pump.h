// The dispatch of pending window messages with which long waits keep the
// program's windows alive.
#pragma once

namespace platform {

class MessagePump {
 public:
  virtual ~MessagePump() = default;
  // Dispatches every pending message of the thread without waiting for new
  // ones. A close of the main window seen here is kept for the message loop
  // to end on, and from then on the answer is false: a wait for input would
  // only find the kept close again.
  virtual bool ProcessMessages() = 0;
};

}  // namespace platform
