// Where the engine gathers the rebuilt file before writing it: a stream of
// many small commands would otherwise cost one system call per command. At
// 256 KiB the calls cost little beside the copying; the buffer takes no room
// in the program file.
#pragma once

#include <cstdint>

namespace patch {

// Holds at least one command of the longest kind (32,767 bytes).
extern std::uint8_t output_buffer[1 << 18];

}  // namespace patch
