// Modules and resources: LoadLibraryExA as a data file, FindResourceA,
// LoadResource, SizeofResource, LockResource and FreeLibrary.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/types.h"

namespace platform {

// A loaded module; 0 stands for the running program's own executable.
using ModuleHandle = Handle<struct ModuleTag>;

// A read-only view of one resource's bytes, valid until it is released and
// while its module stays loaded.
struct ResourceView {
  std::uintptr_t id = 0;  // tells views apart; 0 is none
  std::span<const std::uint8_t> bytes;
};

class Resources {
 public:
  virtual ~Resources() = default;

  // LoadLibraryExA(path, LOAD_LIBRARY_AS_DATAFILE): the module's resources
  // only; none of its code is mapped for running. nullopt when it cannot be
  // loaded (including when there is no such file).
  virtual std::optional<ModuleHandle> LoadDataModule(TextView path) = 0;
  // FindResourceA(module, name, type), LoadResource, SizeofResource and
  // LockResource; nullopt when any of them fails (LastError tells why).
  virtual std::optional<ResourceView> Lock(ModuleHandle module, TextView type, TextView name) = 0;
  // Gives the view back (there is nothing to unlock on Win32).
  virtual void Release(const ResourceView& view) = 0;
  // FreeLibrary.
  virtual void Free(ModuleHandle module) = 0;
  // GetLastError.
  virtual std::uint32_t LastError() = 0;
};

}  // namespace platform
