#include "platform/win32/resources_win32.h"

#include <windows.h>

namespace platform {
namespace {

HMODULE Native(ModuleHandle module) { return reinterpret_cast<HMODULE>(module.value); }

}  // namespace

std::optional<ModuleHandle> Win32Resources::LoadDataModule(TextView path) {
  Text zero_ended(path);
  // As a data file the module is only mapped for its resources: no entry
  // point runs and nothing it imports is loaded.
  HMODULE module = LoadLibraryExA(zero_ended.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) {
    last_error_ = GetLastError();
    return std::nullopt;
  }
  return ModuleHandle{reinterpret_cast<std::uintptr_t>(module)};
}

std::optional<ResourceView> Win32Resources::Lock(ModuleHandle module, TextView type, TextView name) {
  Text type_text(type);
  Text name_text(name);
  HRSRC found = FindResourceA(Native(module), name_text.c_str(), type_text.c_str());
  HGLOBAL loaded = found ? LoadResource(Native(module), found) : nullptr;
  DWORD size = found ? SizeofResource(Native(module), found) : 0;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) {
    last_error_ = GetLastError();
    return std::nullopt;
  }
  return ResourceView{reinterpret_cast<std::uintptr_t>(found), {static_cast<const std::uint8_t*>(bytes), size}};
}

// A locked resource stays valid while its module is loaded; there is nothing
// to give back.
void Win32Resources::Release(const ResourceView&) {}

void Win32Resources::Free(ModuleHandle module) { FreeLibrary(Native(module)); }

std::uint32_t Win32Resources::LastError() { return last_error_; }

}  // namespace platform
