// The proposal of the install folder: the folder of the product's file named
// by its uninstall entry's DisplayIcon value, else a default folder on the
// drive that holds Windows; and the form an install folder must have.
#pragma once

#include <functional>

#include "front_end/Exception.h"
#include "platform/front_platform.h"

namespace front_end {

// The registry read error, raised when DisplayIcon exists but cannot be used.
class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

// What reading DisplayIcon from the uninstall entry gave.
struct RegistryRead {
  enum class Kind {
    kAbsent,  // no key, no access to it, or no value: an empty string
    kValue,   // a string value, cut at its first NUL
    kError,   // the registry read error; `text` is its message
  };
  Kind kind = Kind::kAbsent;
  platform::Text text;
};

// The string read of the uninstall entry's DisplayIcon: the key opened with
// full access under HKEY_LOCAL_MACHINE, the value read, the key closed.
RegistryRead ReadDisplayIcon(platform::Registry& registry);

// The proposal from its three inputs. Raises ERegistryException for a read error.
platform::Text DetectInstallFolder(const RegistryRead& display_icon, platform::TextView windows_folder,
                                   const std::function<bool(platform::TextView)>& folder_exists);

// The proposal from the platform's registry, Windows folder and file system.
platform::Text DetectInstallFolder(platform::FrontPlatform& platform);

// Whether a folder is absolute: a drive's "X:\" or a share's "\\server". A
// relative one would be resolved against whatever folder each call starts
// from, so the update run refuses it rather than work on two folders.
bool IsAbsoluteFolder(platform::TextView folder);

}  // namespace front_end
