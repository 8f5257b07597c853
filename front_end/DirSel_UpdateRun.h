// The success rule of the update run (TForm1::NextButtonClick).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/files.h"
#include "platform/types.h"

namespace front_end {

// What the success marker's path held before the patch program started.
struct MarkerBefore {
  bool present = false;
  std::optional<platform::FileIdentity> identity;  // when it could be taken
};

// The run succeeded when the patch program exited with 0 and the success
// marker now present is a file this run made: there was none before, or the
// one there before is provably another file.
bool RunSucceeded(std::optional<std::uint32_t> exit_code, const MarkerBefore& before,
                  std::optional<platform::FileIdentity> marker_now);

}  // namespace front_end
