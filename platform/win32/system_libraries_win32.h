// Libraries taken from the system folder only. The programs run elevated
// from folders that other users can write (the install folder, a downloads
// folder): a library looked for by name alone could be a file planted there.
// So the programs import at load time only libraries the system always maps
// from its own folder (kernel32, user32, gdi32, advapi32, msvcrt), and take
// everything else from here.
#pragma once

namespace platform {

// Where the system offers SetDefaultDllDirectories (not on the 95 family or
// the oldest NT), limits every later search for a library by name, the
// system's own included, to the system folder. Called first thing by each
// program, before any library is loaded at run time.
void LimitLibrarySearchToSystemFolder();

// The function `function_name` of the library `file_name` (such as
// "comctl32.dll"), loaded by its full path in the system folder; null when
// either cannot be had. The libraries it needs in turn come from the system
// folder: through the limited search, or, where the search cannot be
// limited, from the folder it was loaded from first. It stays loaded.
void* SystemLibraryFunction(const char* file_name, const char* function_name);

// The same, as the function's own pointer type.
template <typename FunctionPointer>
FunctionPointer SystemFunction(const char* file_name, const char* function_name) {
  return reinterpret_cast<FunctionPointer>(SystemLibraryFunction(file_name, function_name));
}

}  // namespace platform
