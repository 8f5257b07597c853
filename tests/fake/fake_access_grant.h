// The access grant of the recording fake, over the fake files: Open sees the
// object a name stands for as a handle opened on it would (a symbolic link to
// a file as a link), each grant is kept as the entry it added, and handles
// are counted. Records OpenForGrant(path, parent, folder|file),
// GrantIdentity(handle), Grant(path, entry) and CloseGrant(handle); each but
// CloseGrant fails when the recorder says so. Header only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/access_grant.h"
#include "tests/fake/fake_files.h"
#include "tests/fake/recorder.h"

namespace fake {

// The entry a grant adds, as the fake keeps it.
inline std::string GrantEntry(bool folder) {
  return folder ? "S-1-5-11 full control, object and container inherit" : "S-1-5-11 full control";
}

class FakeAccessGrant : public platform::AccessGrant {
 public:
  FakeAccessGrant(Recorder& recorder, FakeFiles& files) : recorder_(recorder), files_(files) {}

  // Every entry added, in order: the object's path and the entry.
  std::vector<std::pair<std::string, std::string>> granted;
  // Called as each Open begins, with its path: a racer's chance to change
  // the files between the walk's listing and its opening.
  std::function<void(const std::string&)> before_open;

  std::size_t OpenHandles() const { return open_.size(); }

  std::optional<platform::GrantOpened> Open(platform::TextView path, std::optional<platform::GrantHandle> parent,
                                            bool folder) override {
    const std::string name(path);
    if (before_open) before_open(name);
    if (recorder_.Enter("OpenForGrant",
                        {name, parent ? std::to_string(parent->value) : "none", folder ? "folder" : "file"})) {
      return std::nullopt;
    }
    auto object = files_.ObjectAt(name);
    // Without the backup-semantics flag a folder cannot be opened.
    if (!object || (!folder && (object->attributes & platform::kAttributeDirectory) != 0)) return std::nullopt;
    std::uint32_t attributes = object->attributes | (object->symbolic ? platform::kAttributeReparsePoint : 0);
    platform::GrantHandle handle{next_++};
    open_[handle.value] = {name, object->identity};
    return platform::GrantOpened{handle, attributes, object->identity.links};
  }

  std::optional<platform::FileIdentity> Identity(platform::GrantHandle object) override {
    if (recorder_.Enter("GrantIdentity", {std::to_string(object.value)})) return std::nullopt;
    return open_.at(object.value).identity;
  }

  bool GrantToAuthenticatedUsers(platform::GrantHandle object, bool folder) override {
    const std::string& path = open_.at(object.value).path;
    if (recorder_.Enter("Grant", {path, GrantEntry(folder)})) return false;
    granted.emplace_back(path, GrantEntry(folder));
    return true;
  }

  void Close(platform::GrantHandle object) override {
    recorder_.Note("CloseGrant", {std::to_string(object.value)});
    open_.erase(object.value);
  }

 private:
  struct Opened {
    std::string path;
    platform::FileIdentity identity;
  };
  Recorder& recorder_;
  FakeFiles& files_;
  std::map<std::uintptr_t, Opened> open_;
  std::uintptr_t next_ = 1;
};

}  // namespace fake
