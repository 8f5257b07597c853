// Libraries taken from the system folder only. The programs run elevated
// from folders that other users can write (the install folder, a downloads
// folder): a library looked for by name alone could be a file planted there.
#pragma once

namespace platform {

// Where the system offers SetDefaultDllDirectories (not on the oldest
// Windows), limits every later search for a library by name, the system's
// own included, to the system folder. Called first thing by each program.
void LimitLibrarySearchToSystemFolder();

// Loads `file_name` (such as "comctl32.dll") by its full path in the system
// folder; null when it cannot be loaded. The module stays loaded.
void* LoadSystemLibrary(const char* file_name);

}  // namespace platform
