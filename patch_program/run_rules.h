// The rules of a run that the patch maker predicts by, as the program keeps
// them: how a run's end gives the exit code, which records stop the run on a
// source that differs, and which record ends the run.
#pragma once

#include <cstdint>

#include "patch_program/payload_format.h"

namespace patch {

// How a run ended.
enum class RunOutcome { kFinished, kDocumentShown, kStopped };

constexpr int ExitCodeOf(RunOutcome outcome) { return outcome == RunOutcome::kStopped ? 1 : 0; }

// Whether the source CRC decides the fate of a record that does not end
// the run: a new-file or delete record has no old file to compare.
constexpr bool SourceDecides(std::uint8_t flags) { return (flags & (format::kNewFileFlag | format::kDeleteFlag)) == 0; }

// Whether a source other than the record's stops the run (otherwise the
// record is passed over).
constexpr bool RequiresItsSource(std::uint8_t flags) {
  return SourceDecides(flags) && (flags & format::kOptionalFlag) == 0;
}

// A show-document record ends the run where it is reached: nothing after it
// is read.
constexpr bool EndsTheRun(std::uint8_t flags) { return (flags & format::kShowDocumentFlag) != 0; }

}  // namespace patch
