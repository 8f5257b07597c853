// The registry, through RegOpenKeyExA, RegQueryValueExA and RegCloseKey. Only
// reading: nothing is ever written or created.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/types.h"

namespace platform {

using RegistryKey = Handle<struct RegistryKeyTag>;

inline constexpr std::uint32_t kRegSz = 1;        // REG_SZ
inline constexpr std::uint32_t kRegExpandSz = 2;  // REG_EXPAND_SZ
inline constexpr std::uint32_t kRegBinary = 3;    // REG_BINARY
inline constexpr std::uint32_t kRegDword = 4;     // REG_DWORD
inline constexpr std::uint32_t kRegMultiSz = 7;   // REG_MULTI_SZ

struct RegistryValueInfo {
  std::uint32_t type = 0;
  std::uint32_t size = 0;  // in bytes
};

struct RegistryValue {
  std::uint32_t type = 0;
  Text bytes;  // the data as stored, terminator included
};

class Registry {
 public:
  virtual ~Registry() = default;
  // RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, options 0, KEY_ALL_ACCESS), no
  // registry-view flag; nullopt when it fails (missing key, access refused).
  virtual std::optional<RegistryKey> OpenLocalMachineKey(TextView path) = 0;
  // RegQueryValueExA with no data buffer: the value's type and size in bytes;
  // nullopt when it fails (above all, no such value).
  virtual std::optional<RegistryValueInfo> QueryValueInfo(RegistryKey key, TextView name) = 0;
  // RegQueryValueExA into a buffer of `size` bytes: the type and the bytes
  // the call reports; nullopt when it fails.
  virtual std::optional<RegistryValue> QueryValue(RegistryKey key, TextView name, std::uint32_t size) = 0;
  // RegCloseKey.
  virtual void CloseKey(RegistryKey key) = 0;
};

}  // namespace platform
