// The paths a record works on, composed from Shift-JIS byte strings: the
// target path from the program's folder or the Windows folder, and beside
// the target its temporary file and its backup file. Each is held in a
// 512-byte buffer and never written past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "patch_program/fixed_text.h"
#include "patch_program/payload.h"
#include "platform/file_names.h"

namespace patch {

// The one last-backslash search that every model of Windows files uses.
using platform::FindLastBackslash;

// The record's target path: the program's folder (from its module path) or
// the Windows folder, the destination folder, and the target name. False when
// it does not fit in the path buffer (which then holds as much as fits).
bool ComposeTargetPath(std::string_view module_path, std::string_view windows_folder, const RecordHeader& header,
                       PathText& target_path);

// "UPDATE.TMP" in the target's folder. False when it does not fit.
bool MakeTempPath(std::string_view target_path, PathText& temp_path);
// The target's name with everything from its first dot replaced by ".OLD".
// False when it does not fit, and when it names the target itself, as
// Windows compares names (DATA.OLD, data.old, DATA.OLD.).
bool MakeBackupPath(std::string_view target_path, PathText& backup_path);

}  // namespace patch
