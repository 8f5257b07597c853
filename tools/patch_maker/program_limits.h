// What the patch program cannot take (the 32-bit build's largest mapped file, a 4 GiB file), and the warnings for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/patch_maker/bytes.h"

namespace patch_maker {

// The largest file that the 32-bit patch program can map whole: a record's
// old file while it applies the record, its new file while it checks it.
// Measured under Wine with a 32-bit program that maps ever larger views of
// one file mapping: 585 MB without the large-address-aware mark, 2048 MB with
// it (the programs carry it); 256 MB of that stays for the program, its view
// of its own file (a few MB; it never maps its file whole) and its output.
inline constexpr std::uint64_t kLargestMappedFile = std::uint64_t{1792} << 20;
// The patch program image and its padding in front of the payload.
inline constexpr std::uint64_t kPatchProgramArea = 20000;

// A warning for a made record, at `offset` in its payload, that the 32-bit
// patch program could not apply for its size: its old or new file is larger
// than it can map, naming the record and the limit.
std::optional<std::string> MappedFileWarning(ByteView record, std::uint64_t offset);
// A warning for a payload of `payload_size` bytes whose patch program file
// reaches 4 GiB, whose size no patch program takes.
std::optional<std::string> PatchFileSizeWarning(std::uint64_t payload_size);

}  // namespace patch_maker
