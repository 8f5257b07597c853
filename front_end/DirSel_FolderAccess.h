// Folder access preparation: before the patch program is written and run,
// Authenticated Users get full control of the install folder tree through
// cacls, which reads its confirmation from the answer file yes.txt in the
// front end's own folder.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/front_platform.h"
#include "platform/owned.h"

namespace front_end {

// The link that would carry the preparation's grant outside the install
// folder (an install folder that ends in a backslash): the first link in its
// tree (FindLinkInTree), looked for only where PrepareFolderAccess would run
// its commands. Asked before the preparation, which then must not run.
std::optional<platform::Text> LinkInFolderToOpen(platform::FrontPlatform& platform, platform::TextView install_folder);

// The whole preparation for an install folder that ends in a backslash.
// Nothing happens on the Windows 95 family, for a folder that does not exist
// or for a drive root. Throws front_end::Exception when the answer file
// cannot be made or a command cannot be started; every started command's
// handles are closed and the answer file is deleted on every way out. Where
// the command processor would rewrite the folder or the answer file's path,
// cacls is started directly instead, with its answer on a pipe, and no
// answer file is made.
void PrepareFolderAccess(platform::FrontPlatform& platform, platform::TextView install_folder);

// The first link in the tree of `folder` (no trailing backslash), the folder
// itself included: a folder or file that is a link (a reparse point, such as
// a junction or a symbolic link), or a file with a name outside the tree (a
// hard link; names of one file that are all in the tree are no link). A link
// is never entered, so the walk is bounded by the tree itself. Folders that
// cannot be listed are passed over.
std::optional<platform::Text> FindLinkInTree(platform::Files& files, platform::TextView folder);

// CreateNew, as the front end makes its files: throws "Cannot create file"
// with the path and the error code when it fails.
platform::OwnedFile CreateNewFile(platform::Files& files, const platform::Text& path);

// Starts the system folder's cmd.exe with a command line, hidden and in the
// system folder, waits for it with 50 ms waits that dispatch pending
// messages, and hands back its handles. Throws
// "Exec Error<code>\r\n<command line>" when it cannot be started.
platform::OwnedProcess RunHiddenCommand(platform::FrontPlatform& platform, platform::TextView command_line);

// dwPlatformId of GetVersionExA; 1 is the Windows 95 family.
std::uint32_t GetPlatformId(platform::FrontPlatform& platform);

// Pieces of the preparation.

// "cmd.exe /c echo Y> \"<answer file>\"".
platform::Text AnswerCommand(platform::TextView answer_file);
// "cmd.exe /c cacls \"<folder>\" /T /E /G \"Authenticated Users\":F < \"<answer file>\"".
platform::Text CaclsCommand(platform::TextView install_folder, platform::TextView answer_file);
// Whether the command processor would rewrite the text: it expands %NAME%
// even between double quotes (and !NAME! where delayed expansion is on).
bool CommandProcessorWouldRewrite(platform::TextView text);

}  // namespace front_end
