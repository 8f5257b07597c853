/*
 * Holds the single definition of the program-wide output array.
 */
#include "patch_program/output_buffer.h"

namespace patch {

// Leave without an initializer: nonzero contents would be stored in the executable.
std::uint8_t output_buffer[1 << 18];

}  // namespace patch
