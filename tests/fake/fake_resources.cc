/*
 * Answers resource calls from tables in memory and journals them through the recorder.
 * LoadDataModule turns a path into a handle, and Lock follows that handle back to the module's
 * table, so a module must be loaded before its resources can be locked. Handles and view ids come
 * from one counter, so none repeats. A failure leaves its code in last_error_; a success does not
 * reset it.
 */
#include "tests/fake/fake_resources.h"

namespace fake {
namespace {

constexpr std::uint32_t kErrorModNotFound = 126;
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorResourceTypeNotFound = 1813;
constexpr std::uint32_t kErrorResourceNameNotFound = 1814;

}  // namespace

std::string FakeResources::Key(std::string_view path) {
  std::string key(path);
  for (auto& c : key) {
    // Only a to z change, so "C:\a.dll" and "C:\A.DLL" share a key.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

void FakeResources::AddOwnResource(std::string type, std::string name, Bytes bytes) {
  own_[{std::move(type), std::move(name)}] = std::move(bytes);
}

void FakeResources::AddModule(std::string path, Table resources) { module_files_[Key(path)] = std::move(resources); }

std::optional<platform::ModuleHandle> FakeResources::LoadDataModule(platform::TextView path) {
  if (recorder_.Enter("LoadDataModule", {std::string(path)})) return last_error_ = kErrorModNotFound, std::nullopt;
  auto key = Key(path);
  if (!module_files_.count(key)) return last_error_ = kErrorModNotFound, std::nullopt;
  platform::ModuleHandle handle{next_handle_++};
  // Loading one path twice gives two handles, and each counts as loaded until it is freed.
  loaded_[handle.value] = key;
  return handle;
}

std::optional<platform::ResourceView> FakeResources::Lock(platform::ModuleHandle module, platform::TextView type,
                                                          platform::TextView name) {
  if (recorder_.Enter("LockResource", {std::to_string(module.value), std::string(type), std::string(name)}))
    return last_error_ = kErrorResourceNameNotFound, std::nullopt;
  const Table* table = &own_;
  if (module) {
    auto it = loaded_.find(module.value);
    if (it == loaded_.end()) return last_error_ = kErrorInvalidHandle, std::nullopt;
    // at() cannot throw here: loaded_ holds only keys found in module_files_, and entries there
    // are replaced but not removed.
    table = &module_files_.at(it->second);
  }
  auto found = table->find({std::string(type), std::string(name)});
  if (found == table->end()) {
    bool type_known = false;
    // Tells a missing name (1814) from a type that no entry has (1813); an empty table gives 1813.
    for (const auto& [key, bytes] : *table) type_known = type_known || key.first == type;
    last_error_ = type_known ? kErrorResourceNameNotFound : kErrorResourceTypeNotFound;
    return std::nullopt;
  }
  platform::ResourceView view{next_handle_++, found->second};
  views_.insert(view.id);
  return view;
}

void FakeResources::Release(const platform::ResourceView& view) {
  recorder_.Note("ReleaseResource", {std::to_string(view.id)});
  views_.erase(view.id);
}

void FakeResources::Free(platform::ModuleHandle module) {
  recorder_.Note("FreeModule", {std::to_string(module.value)});
  loaded_.erase(module.value);
}

std::uint32_t FakeResources::LastError() { return last_error_; }

}  // namespace fake
