// Which records work on the same target, and how records follow each other
// on it as one chain: the one rule that the record list, inspect and the
// checks of a made payload go by, as the patch program's engine meets them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "patch_program/payload_format.h"

namespace patch_maker {

// The path the patch program composes for a record's destination folder and
// target name (code page 932) at the default place; nothing when it does not
// fit its buffer.
std::optional<std::string> DefaultTargetPath(std::string_view folder, std::string_view target_name);

// Records of one key work on one target: the composed path, compared as
// Windows compares names.
std::string TargetKey(std::string_view folder, std::string_view target_name);

// Records of one key work on the same files: the target's backup path,
// which every target of the same backup name shares; a target named like
// its own backup is that backup.
std::string SharedFilesKey(std::string_view folder, std::string_view target_name);

// How a record stands in the chain of its target. A new-file record opens a
// chain: the file it makes is the one the next record finds. A delete record
// ends the chain: nothing is left for a next record. A patch or time-stamp
// record continues the chain open for its target, or opens one. A
// show-document record takes no part.
enum class ChainStep { kOpens, kContinues, kEnds, kNone };
ChainStep ChainStepOf(patch::format::RecordKind kind);

}  // namespace patch_maker
