// The folder browser of the recording fake. Records BrowseForFolder(text,
// initial folder); it fails (as when the shell's allocator is missing) when
// the recorder says so. Header only.
#pragma once

#include <optional>
#include <string>

#include "platform/shell.h"
#include "tests/fake/recorder.h"

namespace fake {

class FakeShell : public platform::Shell {
 public:
  explicit FakeShell(Recorder& recorder) : recorder_(recorder) {}

  // The folder the user confirms; nullopt: the user cancels.
  std::optional<std::string> answer;

  std::optional<platform::Text> BrowseForFolder(platform::TextView instruction, platform::TextView initial) override {
    if (recorder_.Enter("BrowseForFolder", {std::string(instruction), std::string(initial)})) return std::nullopt;
    return answer;
  }

 private:
  Recorder& recorder_;
};

}  // namespace fake
