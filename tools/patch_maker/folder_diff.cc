#include "tools/patch_maker/folder_diff.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "tools/patch_maker/record_chains.h"
#include "tools/shift_jis/shift_jis.h"

namespace patch_maker {
namespace {

std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// A folder's whole path, without the empty last part a final slash leaves.
std::filesystem::path WholeFolderPath(const std::filesystem::path& folder) {
  const std::filesystem::path whole = std::filesystem::absolute(folder).lexically_normal();
  return whole.has_filename() ? whole : whole.parent_path();
}

// Whether two files hold the same bytes; nothing when one cannot be read.
std::optional<bool> SameBytes(const VersionEntry& a, const VersionEntry& b, std::string& error) {
  if (a.size != b.size) return false;
  std::ifstream first(a.path, std::ios::binary), second(b.path, std::ios::binary);
  std::vector<char> one(1 << 20), other(1 << 20);
  for (std::uint64_t left = a.size; left > 0;) {
    const auto piece = static_cast<std::streamsize>(std::min<std::uint64_t>(left, one.size()));
    if (!first.read(one.data(), piece) || !second.read(other.data(), piece)) {
      error = Utf8Of(first ? b.path : a.path) + ": cannot be read";
      return std::nullopt;
    }
    if (!std::equal(one.begin(), one.begin() + piece, other.begin())) return false;
    left -= static_cast<std::uint64_t>(piece);
  }
  return true;
}

// The folders a run cannot bring about: the patch program makes and removes none.
std::string FolderFault(const VersionFolder& old_version, const VersionFolder& new_version) {
  for (const auto& [key, folder] : new_version.folders) {
    if (old_version.folders.contains(key)) continue;
    return Utf8Of(folder.path) + ": a folder the old version does not have, and the patch program makes no folder";
  }
  for (const auto& [key, folder] : old_version.folders) {
    if (!new_version.files.contains(key)) continue;
    return Utf8Of(folder.path) + ": a folder that the new version holds as a file, and the patch program removes no "
                                 "folder";
  }
  return {};
}

bool EndsWithExe(const std::string& name) {
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  for (char& c : end) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return end == ".exe";
}

// The main executable's entry in the new version; nothing, said why, when
// it cannot be told or is not one the update can patch.
const VersionEntry* FindMain(const VersionFolder& old_version, const VersionFolder& new_version,
                             const std::string& wanted, std::string& error) {
  const VersionEntry* main = nullptr;
  if (!wanted.empty()) {
    const auto cp932 = shift_jis::Utf8ToCp932(wanted);
    const auto it = cp932 ? new_version.files.find(TargetKey("", *cp932)) : new_version.files.end();
    if (it == new_version.files.end()) {
      error = "--main " + wanted + ": the new version's top folder holds no such file";
      return nullptr;
    }
    main = &it->second;
  } else {
    std::vector<const VersionEntry*> programs;
    for (const auto& [key, file] : new_version.files) {
      if (file.folder.empty() && EndsWithExe(file.name)) programs.push_back(&file);
    }
    if (programs.size() != 1) {
      std::string names;
      for (const VersionEntry* program : programs) names += (names.empty() ? "" : ", ") + program->name;
      error = "give the main executable with --main NAME: the new version's top folder holds " +
              (programs.empty() ? std::string("no program (.exe)") : "several programs (" + names + ")");
      return nullptr;
    }
    main = programs.front();
  }
  const auto old = old_version.files.find(main->key);
  std::string same_error;
  if (old == old_version.files.end()) {
    error = "the main executable " + main->name + " is not in the old version: the update's required record patches it";
  } else if (const auto same = SameBytes(old->second, *main, same_error); !same || *same) {
    error = same ? "the main executable " + main->name + " is the same in both versions: the update's required record "
                   "patches it"
                 : same_error;
  }
  return error.empty() ? main : nullptr;
}


// A value as the record list reads it back: spaces at either end, or quotes
// around it, would be lost without quotes of its own.
std::string Value(const std::string& text) {
  const bool quoted = text.size() >= 2 && text.front() == '"' && text.back() == '"';
  const bool spaced = !text.empty() && (text.front() == ' ' || text.back() == ' ');
  return quoted || spaced ? "\"" + text + "\"" : text;
}

class ListWriter {
 public:
  explicit ListWriter(const DiffRequest& request) : request_(request) {}

  void Record(std::string_view kind, const VersionEntry& place, const VersionEntry* old_file,
              const VersionEntry* new_file, std::string_view flags) {
    text_ += "\n[" + std::string(kind) + "]\ntarget = " + Value(place.name) + "\n";
    if (!place.folder.empty()) text_ += "folder = " + Value(place.folder) + "\n";
    if (old_file) text_ += "old = " + Value(NameOf(*old_file)) + "\n";
    if (new_file) text_ += "new = " + Value(NameOf(*new_file)) + "\n";
    if (!flags.empty()) text_ += "flags = " + std::string(flags) + "\n";
  }

  std::string text() const { return text_; }

 private:
  std::string NameOf(const VersionEntry& file) const {
    const std::filesystem::path whole = std::filesystem::absolute(file.path).lexically_normal();
    return Utf8Of(request_.names_from ? whole.lexically_relative(*request_.names_from) : whole);
  }

  const DiffRequest& request_;
  std::string text_;
};

// The main executable of two versions a list can be written for; nothing,
// with `error` saying why, when none can.
const VersionEntry* MainOfFitVersions(const std::filesystem::path& old_root, const std::filesystem::path& new_root,
                                      const VersionFolder& old_version, const VersionFolder& new_version,
                                      const DiffRequest& request, std::string& error) {
  error = !old_version.error.empty() ? old_version.error : new_version.error;
  if (error.empty()) error = FolderFault(old_version, new_version);
  for (const auto& root : {old_root, new_root}) {
    const std::string whole = Utf8Of(WholeFolderPath(root));
    if (error.empty() && std::any_of(whole.begin(), whole.end(), [](unsigned char c) { return c < 0x20; })) {
      error = whole + ": the record list holds no path with a control character";
    }
  }
  const VersionEntry* main = error.empty() ? FindMain(old_version, new_version, request.main, error) : nullptr;
  if (!main) return nullptr;
  // The required record keeps the main executable's old version as its
  // backup, the update's sign of success: no file of the new version may
  // stand there.
  const std::string backup_key = SharedFilesKey("", *shift_jis::Utf8ToCp932(main->name));
  if (const auto it = new_version.files.find(backup_key); it != new_version.files.end() && backup_key != main->key) {
    error = Utf8Of(it->second.path) + ": the name the main executable's backup takes when it is patched";
    return nullptr;
  }
  return main;
}

}  // namespace

FolderDiff DiffVersionFolders(const std::filesystem::path& old_root, const std::filesystem::path& new_root,
                              const DiffRequest& request) {
  FolderDiff diff;
  const VersionFolder old_version = ReadVersionFolder(old_root);
  const VersionFolder new_version = old_version.error.empty() ? ReadVersionFolder(new_root) : VersionFolder{};
  const VersionEntry* main = MainOfFitVersions(old_root, new_root, old_version, new_version, request, diff.error);
  if (!main) return diff;
  diff.main = main->name;
  // Deletes and new files first, then the optional patches, and the main
  // executable's required record last: a stopped run, started again, passes
  // over what it has done and finishes the rest.
  ListWriter deletes(request), added(request), patches(request);
  for (const auto& [key, file] : old_version.files) {
    if (new_version.files.contains(key)) continue;
    deletes.Record("delete", file, nullptr, nullptr, "");
    ++diff.deleted;
  }
  for (const auto& [key, file] : new_version.files) {
    const auto old = old_version.files.find(key);
    if (old == old_version.files.end()) {
      added.Record("new-file", file, nullptr, &file, "");
      ++diff.added;
      continue;
    }
    if (&file == main) continue;
    const auto same = SameBytes(old->second, file, diff.error);
    if (!same) return diff;
    if (*same) {
      ++diff.same;
    } else {
      patches.Record("patch", file, &old->second, &file, "optional, no-backup");
      ++diff.patched;
    }
  }
  patches.Record("patch", *main, &old_version.files.at(main->key), main, "none");
  ++diff.patched;
  diff.list = "# The update from " + Utf8Of(old_version.root) + " to " + Utf8Of(new_version.root) +
              ", made by patch_maker diff: " + std::to_string(diff.patched) + " patched, " +
              std::to_string(diff.added) + " new, " + std::to_string(diff.deleted) + " deleted, " +
              std::to_string(diff.same) + " the same.\n# Every record is optional but the last, the main "
              "executable's.\n" + deletes.text() + added.text() + patches.text();
  return diff;
}

std::optional<std::filesystem::path> NamesFrom(const std::filesystem::path& old_root,
                                               const std::filesystem::path& new_root,
                                               const std::filesystem::path& list_path) {
  const std::filesystem::path list_folder = WholeFolderPath(list_path).parent_path();
  if (WholeFolderPath(old_root).parent_path() != list_folder || WholeFolderPath(new_root).parent_path() != list_folder) {
    return std::nullopt;
  }
  return list_folder;
}

}  // namespace patch_maker
