// Fake modules and resources: the running program's own resources (module 0)
// and data modules that a test places at paths.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/resources.h"
#include "tests/fake/recorder.h"

namespace fake {

// Records: LoadDataModule(path), LockResource(module, type, name),
// ReleaseResource(view id), FreeModule(module). Modules print as their
// number; the own executable is "0".
class FakeResources : public platform::Resources {
 public:
  using Bytes = std::vector<std::uint8_t>;
  explicit FakeResources(Recorder& recorder) : recorder_(recorder) {}

  // Set-up for tests: a resource of the running program, or a module file
  // (with its resources) that LoadDataModule finds at `path`.
  void AddOwnResource(std::string type, std::string name, Bytes bytes);
  void AddModule(std::string path, std::map<std::pair<std::string, std::string>, Bytes> resources = {});
  // A resource of the running program, to be changed in place (a view of it
  // sees the change).
  Bytes& OwnResource(const std::string& type, const std::string& name) { return own_.at({type, name}); }

  // Inspection: views not yet released, modules not yet freed.
  std::size_t LockedViews() const { return views_.size(); }
  std::size_t LoadedModules() const { return loaded_.size(); }

  std::optional<platform::ModuleHandle> LoadDataModule(platform::TextView path) override;
  std::optional<platform::ResourceView> Lock(platform::ModuleHandle module, platform::TextView type,
                                             platform::TextView name) override;
  void Release(const platform::ResourceView& view) override;
  void Free(platform::ModuleHandle module) override;
  std::uint32_t LastError() override;

 private:
  using Table = std::map<std::pair<std::string, std::string>, Bytes>;
  static std::string Key(std::string_view path);

  Recorder& recorder_;
  Table own_;
  std::map<std::string, Table> module_files_;       // by Key(path)
  std::map<std::uintptr_t, std::string> loaded_;    // handle to Key(path)
  std::set<std::uintptr_t> views_;
  std::uintptr_t next_handle_ = 1;
  std::uint32_t last_error_ = 0;
};

}  // namespace fake
