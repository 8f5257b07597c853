#include "front_end/DirSel_FolderAccess.h"

#include <map>
#include <utility>
#include <vector>

#include "front_end/PathDelimiters.h"
#include "platform/cp932.h"

namespace front_end {
namespace {

bool IsDriveRoot(platform::TextView install_folder) {
  auto argument = ExcludeTrailingDelimiter(install_folder);
  return argument.empty() || (argument.back() == ':' && platform::EndsInSingleByteChar(argument));
}

bool IsLink(std::uint32_t attributes) { return (attributes & platform::kAttributeReparsePoint) != 0; }
bool IsFolder(std::uint32_t attributes) { return (attributes & platform::kAttributeDirectory) != 0; }

// The install folder tree opened object by object, depth first, each folder
// listed only once its own handle holds it (so that it cannot be renamed or
// replaced by a link while it is listed and granted), and never entered
// through a link. Every handle stays open until the tree is let go.
class HeldTree final : public platform::FolderVisitor {
 public:
  explicit HeldTree(platform::FrontPlatform& platform) : platform_(platform) {}

  // The first link in the tree of `root` (no trailing backslash), the folder
  // itself included: an object that is a link (a reparse point, such as a
  // junction or a symbolic link), or a file with a name outside the tree (a
  // hard link; names of one file that are all in the tree are no link).
  std::optional<platform::Text> Open(platform::TextView root) {
    auto attributes = platform_.files.Attributes(root);
    if (attributes && IsLink(*attributes)) return platform::Text(root);
    if (!Hold(platform::Text(root), std::nullopt, true)) return link_;
    while (!link_ && !pending_.empty()) {
      auto [folder, handle] = std::move(pending_.back());
      pending_.pop_back();
      folder_ = std::move(folder);
      folder_handle_ = handle;
      platform_.files.ListFolder(folder_, *this);
    }
    if (link_) return link_;
    // A file with a name that the walk has not met has one outside the tree.
    for (const auto& [index, names] : names_) {
      if (names.found < names.links) return names.first_path;
    }
    return std::nullopt;
  }

  // Each object held, in the order the walk opened it.
  void GrantEach() {
    for (const auto& object : held_) platform_.grant.GrantToAuthenticatedUsers(object.handle.get(), object.folder);
  }

  bool Visit(platform::TextView name, std::uint32_t attributes) override {
    platform::Text path = folder_ + '\\' + platform::Text(name);
    if (IsLink(attributes)) {
      link_ = std::move(path);
      return false;
    }
    Hold(std::move(path), folder_handle_, IsFolder(attributes));
    return !link_;
  }

 private:
  struct Held {
    platform::OwnedGrantHandle handle;
    bool folder;
  };
  struct Names {
    std::uint32_t links = 0;
    std::uint32_t found = 0;
    platform::Text first_path;
  };

  // Opens one object as the listing showed it; false when it is not held.
  // One that cannot be opened is passed over: nothing reaches it. One that
  // the handle shows to be a link, or other than the listing showed, is the
  // walk's link.
  bool Hold(platform::Text path, std::optional<platform::GrantHandle> parent, bool folder) {
    auto opened = platform_.grant.Open(path, parent, folder);
    if (!opened) return false;
    platform::OwnedGrantHandle handle(platform_.grant, opened->handle);
    if (IsLink(opened->attributes) || IsFolder(opened->attributes) != folder) {
      link_ = std::move(path);
      return false;
    }
    if (folder) {
      pending_.emplace_back(path, opened->handle);
    } else if (opened->links > 1) {
      NoteNames(std::move(path), opened->handle);
    }
    held_.push_back({std::move(handle), folder});
    return true;
  }

  // A file of several names: counted, to tell at the end whether all its
  // names are in the tree. One whose identity cannot be had counts as having
  // a name outside.
  void NoteNames(platform::Text path, platform::GrantHandle handle) {
    auto identity = platform_.grant.Identity(handle);
    if (!identity) {
      link_ = std::move(path);
      return;
    }
    Names& names = names_[{identity->volume, identity->index}];
    if (names.found++ == 0) names.first_path = std::move(path);
    names.links = identity->links;
  }

  platform::FrontPlatform& platform_;
  std::vector<Held> held_;
  std::vector<std::pair<platform::Text, platform::GrantHandle>> pending_;  // folders to list, with their handles
  platform::Text folder_;
  std::optional<platform::GrantHandle> folder_handle_;
  std::optional<platform::Text> link_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, Names> names_;  // files of several names, by volume and index
};

// Whether the folder's access list is opened at all.
bool FolderAccessOpened(platform::FrontPlatform& platform, platform::TextView install_folder) {
  if (GetPlatformId(platform) == platform::kPlatformWindows95Family) return false;
  if (!platform::FolderExists(platform.files, install_folder)) return false;
  // Full control of a whole drive for every user is more than the product
  // needs; its files there are updated by the elevated patch program anyway.
  return !IsDriveRoot(install_folder);
}

}  // namespace

std::uint32_t GetPlatformId(platform::FrontPlatform& platform) { return platform.system.PlatformId(); }

std::optional<platform::Text> PrepareFolderAccess(platform::FrontPlatform& platform, platform::TextView install_folder) {
  if (!FolderAccessOpened(platform, install_folder)) return std::nullopt;
  HeldTree tree(platform);
  if (auto link = tree.Open(ExcludeTrailingDelimiter(install_folder))) return link;
  tree.GrantEach();
  return std::nullopt;
}

}  // namespace front_end
