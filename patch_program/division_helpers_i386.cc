// The 32-bit linker of binutils 2.40 crashes when code compiled at link time
// is the first to ask for libgcc's 64-bit division helpers. This file is
// compiled ahead (without link-time compilation) and asks for them first.
// Nothing calls its function: the linker's garbage collection drops it, and
// with it every helper the program itself does not call.
#include <cstdint>

extern "C" {
std::uint64_t __udivdi3(std::uint64_t, std::uint64_t);
std::uint64_t __udivmoddi4(std::uint64_t, std::uint64_t, std::uint64_t*);
std::int64_t __divdi3(std::int64_t, std::int64_t);

std::uint64_t PatchDivisionHelpersFirst(std::uint64_t* values) {
  return __udivdi3(values[0], values[1]) + __udivmoddi4(values[0], values[1], values + 2) +
         static_cast<std::uint64_t>(__divdi3(static_cast<std::int64_t>(values[0]), static_cast<std::int64_t>(values[1])));
}
}
