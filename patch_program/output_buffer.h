// Where the engine gathers the rebuilt file before writing it: a stream of
// many small commands would otherwise cost one system call per command.
#pragma once

#include <cstdint>

namespace patch {

// Holds at least one command of the longest kind (32,767 bytes).
extern std::uint8_t output_buffer[1 << 16];

}  // namespace patch
