// The registry of the recording fake: keys under HKEY_LOCAL_MACHINE with
// typed values, names compared without regard to case. Records
// OpenLocalMachineKey(path), QueryValueInfo(name), QueryValue(name, size) and
// CloseKey; each of the first three can be made to fail (an open refused for
// lack of rights, a read that fails after the size was known). Header only.
#pragma once

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "platform/registry.h"
#include "tests/fake/recorder.h"

namespace fake {

class FakeRegistry : public platform::Registry {
 public:
  explicit FakeRegistry(Recorder& recorder) : recorder_(recorder) {}

  // Set-up (not recorded).
  void AddKey(const std::string& path) { keys_[Lower(path)]; }
  // A value with its bytes exactly as stored (give a string's terminator).
  void SetValue(const std::string& path, const std::string& name, std::uint32_t type, std::string bytes) {
    keys_[Lower(path)][Lower(name)] = platform::RegistryValue{type, std::move(bytes)};
  }
  // A REG_SZ value with its terminator.
  void SetString(const std::string& path, const std::string& name, const std::string& text) {
    SetValue(path, name, platform::kRegSz, text + std::string(1, '\0'));
  }
  int OpenKeys() const { return open_keys_; }

  std::optional<platform::RegistryKey> OpenLocalMachineKey(platform::TextView path) override {
    if (recorder_.Enter("OpenLocalMachineKey", {std::string(path)})) return std::nullopt;
    auto key = keys_.find(Lower(std::string(path)));
    if (key == keys_.end()) return std::nullopt;
    ++open_keys_;
    open_paths_[next_handle_] = key->first;
    return platform::RegistryKey{next_handle_++};
  }
  std::optional<platform::RegistryValueInfo> QueryValueInfo(platform::RegistryKey key,
                                                            platform::TextView name) override {
    if (recorder_.Enter("QueryValueInfo", {std::string(name)})) return std::nullopt;
    const platform::RegistryValue* value = Value(key, name);
    if (!value) return std::nullopt;
    return platform::RegistryValueInfo{value->type, static_cast<std::uint32_t>(value->bytes.size())};
  }
  std::optional<platform::RegistryValue> QueryValue(platform::RegistryKey key, platform::TextView name,
                                                    std::uint32_t size) override {
    if (recorder_.Enter("QueryValue", {std::string(name), std::to_string(size)})) return std::nullopt;
    const platform::RegistryValue* value = Value(key, name);
    if (!value || value->bytes.size() > size) return std::nullopt;
    return *value;
  }
  void CloseKey(platform::RegistryKey key) override {
    recorder_.Note("CloseKey", {});
    if (open_paths_.erase(key.value) != 0) --open_keys_;
  }

 private:
  static std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
  }
  const platform::RegistryValue* Value(platform::RegistryKey key, platform::TextView name) {
    auto path = open_paths_.find(key.value);
    if (path == open_paths_.end()) return nullptr;
    auto& values = keys_[path->second];
    auto value = values.find(Lower(std::string(name)));
    return value == values.end() ? nullptr : &value->second;
  }

  Recorder& recorder_;
  std::map<std::string, std::map<std::string, platform::RegistryValue>> keys_;
  std::map<std::uintptr_t, std::string> open_paths_;
  std::uintptr_t next_handle_ = 1;
  int open_keys_ = 0;
};

}  // namespace fake
