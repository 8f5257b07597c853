// The warning for a patch record whose old file looks unrelated to its new
// one: most likely the wrong file, which every install passes over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/patch_maker/record_list.h"
#include "tools/payload_writer/payload_writer.h"

namespace patch_maker {

// A stream of this share of its new file or more saves next to nothing.
inline constexpr std::uint64_t kUnrelatedStreamPercent = 90;
// Copies shorter than this are what unrelated files of one compiler share
// (function openings, import thunks, runs of zeros); an earlier version of
// the same file shares whole functions, tables and resources.
inline constexpr std::uint32_t kLongCopy = 64;
// Below this share of the new file brought by long copies, the old file is
// taken for another file. Measured over Wine's libraries 8.0 against 10.0
// (1,446 pairs of 1 KiB or more, two releases apart): 98% of the pairs
// reach it, and d3d8.dll given as the old file of d3d9.dll (a sibling
// library of the same code base, whose stream is 72% of the new file) brings
// 6.4% (i386) and 4.9% (x86_64) against 16% and 12% from the right d3d9.dll.
inline constexpr std::uint64_t kLongCopyPercent = 7;

// The share of the new file, in percent, that copies of at least `kLongCopy`
// bytes bring from the old file, from a made record's command stream.
std::uint64_t LongCopyPercent(const payload_writer::Record& record);

// The warning's text for a made record, without the record's place in the
// list; nothing for a record that looks like what it should be. Small files
// are let be, where copies pay less.
std::optional<std::string> UnrelatedWarning(const ListedRecord& listed, const payload_writer::Record& record);

}  // namespace patch_maker
