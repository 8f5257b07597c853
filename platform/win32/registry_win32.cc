#include "platform/win32/registry_win32.h"

#include <windows.h>

#include <string>

namespace platform {
namespace {

HKEY Native(RegistryKey key) { return reinterpret_cast<HKEY>(key.value); }

}  // namespace

std::optional<RegistryKey> Win32Registry::OpenLocalMachineKey(TextView path) {
  HKEY key = nullptr;
  // Full access and no view flag, so that the 32-bit program reads the 32-bit
  // view, where the product's installer writes on 64-bit Windows. The 64-bit
  // build asks for that view itself, to find what the shipped one finds.
#if defined(_WIN64)
  constexpr REGSAM kAccess = KEY_ALL_ACCESS | KEY_WOW64_32KEY;
#else
  constexpr REGSAM kAccess = KEY_ALL_ACCESS;
#endif
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, std::string(path).c_str(), 0, kAccess, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return RegistryKey{reinterpret_cast<std::uintptr_t>(key)};
}

std::optional<RegistryValueInfo> Win32Registry::QueryValueInfo(RegistryKey key, TextView name) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(Native(key), std::string(name).c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return RegistryValueInfo{type, size};
}

std::optional<RegistryValue> Win32Registry::QueryValue(RegistryKey key, TextView name, std::uint32_t size) {
  std::string bytes(size, '\0');
  DWORD type = 0;
  DWORD length = size;
  if (RegQueryValueExA(Native(key), std::string(name).c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(bytes.data()), &length) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  if (length < bytes.size()) bytes.resize(length);
  return RegistryValue{type, bytes};
}

void Win32Registry::CloseKey(RegistryKey key) { RegCloseKey(Native(key)); }

}  // namespace platform
