// The record list that takes an install of one version folder to the next:
// the files to patch, make and delete, in an order from which an update
// stopped part-way can be finished.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "tools/patch_maker/version_folder.h"

namespace patch_maker {

struct DiffRequest {
  std::string main;  // the main executable's name; empty: the one program (.exe) in the new version's top folder
  // The folder the list's file names are relative to; nothing: whole paths.
  std::optional<std::filesystem::path> names_from;
};

struct FolderDiff {
  std::string list;  // the record list's text
  std::string main;  // the main executable as the new version spells it
  int patched = 0, added = 0, deleted = 0, same = 0;
  std::string error;  // why no list is made
};

// Reads both version folders (version_folder.h) and writes the list.
FolderDiff DiffVersionFolders(const std::filesystem::path& old_root, const std::filesystem::path& new_root,
                              const DiffRequest& request);

// The folder a list written to `list_path` names its files from: its own,
// when both version folders lie right in it (the first folder of a relative
// name is its version folder, which `make`'s place warning compares with
// the record's place); nothing, for whole paths, otherwise.
std::optional<std::filesystem::path> NamesFrom(const std::filesystem::path& old_root,
                                               const std::filesystem::path& new_root,
                                               const std::filesystem::path& list_path);

}  // namespace patch_maker
