// The access grant over Win32 (platform/access_grant.h), and the opening of
// a file or folder on itself, never through a link, that the grant and the
// front end's log share.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>

#include "platform/access_grant.h"
#include "platform/win32/scoped_win32.h"

namespace platform {

// CreateFileA with FILE_FLAG_OPEN_REPARSE_POINT (and
// FILE_FLAG_BACKUP_SEMANTICS for a folder), never shared for deleting: a
// link is opened as itself, and the object can be neither renamed nor
// deleted while the handle is open, as long as `access` holds a data access
// such as FILE_READ_DATA (sharing counts only then).
ScopedHandle OpenOnItself(TextView path, DWORD access, DWORD disposition, bool folder,
                          DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE);

// What the handle of an object opened on itself tells: its attributes, its
// number of names and its final path (GetFinalPathNameByHandleA, from
// Windows Vista on; empty before it or where the system cannot give it).
// FILE_ATTRIBUTE_REPARSE_POINT is added where the handle reaches another
// object than the name `path` in the folder whose final path is
// `folder_final_path` (when not empty): Wine follows a symbolic link to a
// file whatever the flags, and its handle then names the target (before
// Windows Vista there are no links to files).
struct OpenedFacts {
  std::uint32_t attributes = 0;
  std::uint32_t links = 1;
  Text final_path;
};
std::optional<OpenedFacts> FactsOf(HANDLE object, TextView path, TextView folder_final_path);

class Win32AccessGrant : public AccessGrant {
 public:
  std::optional<GrantOpened> Open(TextView path, std::optional<GrantHandle> parent, bool folder) override;
  std::optional<FileIdentity> Identity(GrantHandle object) override;
  // The new list is written with SetKernelObjectSecurity, which sets the
  // object's own list only, where SetSecurityInfo (from Windows 2000 on)
  // would walk the folder's children by name to carry an inheritable entry
  // down, into a link planted there meanwhile as well. The walk of the front
  // end gives each child its entry itself, through the child's own handle.
  bool GrantToAuthenticatedUsers(GrantHandle object, bool folder) override;
  void Close(GrantHandle object) override;

 private:
  std::map<std::uintptr_t, Text> folder_paths_;  // the final paths of the open folders, by handle
};

}  // namespace platform
