// Giving the group Authenticated Users full control of files and folders,
// each through a handle opened on the object itself, never through a link:
// the calls CreateFileA (FILE_FLAG_OPEN_REPARSE_POINT), the handle's
// information, GetSecurityInfo, SetEntriesInAclA and SetKernelObjectSecurity.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/files.h"
#include "platform/owned.h"
#include "platform/types.h"

namespace platform {

using GrantHandle = Handle<struct GrantTag>;

// An object opened for the grant and what its handle tells of it.
struct GrantOpened {
  GrantHandle handle;
  // FILE_ATTRIBUTE_REPARSE_POINT is set too where the handle reaches another
  // object than the one its name in the folder `parent` stands for (Wine
  // follows a symbolic link to a file, whose handle then names the target).
  std::uint32_t attributes = 0;
  std::uint32_t links = 1;  // the number of names of the object
};

class AccessGrant {
 public:
  virtual ~AccessGrant() = default;

  // CreateFileA(FILE_READ_DATA | READ_CONTROL | WRITE_DAC, FILE_SHARE_READ |
  // FILE_SHARE_WRITE, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, with
  // FILE_FLAG_BACKUP_SEMANTICS for a folder), then the handle's attributes
  // and number of names. A link is opened as itself. While the handle is
  // open the object can be neither renamed nor deleted (the read access
  // makes its sharing count). `parent`, the open folder `path` lies in, lets
  // the call tell that the handle is of the object of that name. nullopt
  // when the object cannot be opened or asked.
  virtual std::optional<GrantOpened> Open(TextView path, std::optional<GrantHandle> parent, bool folder) = 0;
  // The identity of an opened object (GetFileInformationByHandle), dearer
  // than Open's facts under Wine; nullopt when it cannot be had.
  virtual std::optional<FileIdentity> Identity(GrantHandle object) = 0;
  // Adds to the object's access list an entry that allows Authenticated
  // Users (S-1-5-11) full control; on a folder, the entry is inherited by the
  // files and folders made in it later (object and container inherit), as
  // cacls /G gives it. The list is written to this object alone: the system
  // carries nothing to the objects below it. False when it fails.
  virtual bool GrantToAuthenticatedUsers(GrantHandle object, bool folder) = 0;
  virtual void Close(GrantHandle object) = 0;
};

inline void GiveBack(AccessGrant& grant, GrantHandle object) { grant.Close(object); }
using OwnedGrantHandle = Owned<AccessGrant, GrantHandle>;

}  // namespace platform
