// An error whose message (a CP932 byte string) is meant for the user, as the
// VCL's Exception is: a handler lets it reach the exception display, and the
// update run turns it into its outcome.
#pragma once

#include <stdexcept>

#include "platform/types.h"

namespace front_end {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const platform::Text& message) : std::runtime_error(message) {}
  platform::Text Message() const { return what(); }
};

}  // namespace front_end
