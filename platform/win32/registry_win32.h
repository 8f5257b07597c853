// The registry over RegOpenKeyExA, RegQueryValueExA and RegCloseKey.
#pragma once

#include "platform/registry.h"

namespace platform {

class Win32Registry : public Registry {
 public:
  std::optional<RegistryKey> OpenLocalMachineKey(TextView path) override;
  std::optional<RegistryValueInfo> QueryValueInfo(RegistryKey key, TextView name) override;
  // `size` comes from QueryValueInfo and sets the buffer; a value that has grown since then no
  // longer fits and gives nullopt, not a cut value.
  std::optional<RegistryValue> QueryValue(RegistryKey key, TextView name, std::uint32_t size) override;
  void CloseKey(RegistryKey key) override;
};

}  // namespace platform
