#include "tools/patch_maker/record_place.h"

#include <filesystem>
#include <vector>

#include "tools/patch_maker/memory_files.h"
#include "tools/shift_jis/shift_jis.h"

namespace patch_maker {
namespace {

// A listed file's version folder and its place there (parts joined by
// backslashes); nothing for a name that has none.
struct VersionPlace {
  std::string version_folder;
  std::string place;
};

std::optional<VersionPlace> PlaceOf(const std::string& file) {
  const std::filesystem::path path = std::filesystem::path(std::u8string(file.begin(), file.end())).lexically_normal();
  if (path.is_absolute()) return std::nullopt;
  std::vector<std::string> parts;
  for (const std::filesystem::path& part : path) {
    const std::u8string text = part.u8string();
    if (text.empty() || text == u8"." || text == u8"..") return std::nullopt;
    parts.emplace_back(text.begin(), text.end());
  }
  if (parts.size() < 2) return std::nullopt;
  VersionPlace found{parts[0], {}};
  for (std::size_t i = 1; i < parts.size(); ++i) found.place += (i == 1 ? "" : "\\") + parts[i];
  return found;
}

// The name key of a place, as Windows compares names; nothing without a
// Shift-JIS form (the maker refuses such a target or folder).
std::optional<std::string> PlaceKey(const std::string& utf8) {
  const auto cp932 = shift_jis::Utf8ToCp932(utf8);
  if (!cp932) return std::nullopt;
  return MemoryFiles::Key(*cp932);
}

}  // namespace

std::optional<std::string> PlaceWarning(const ListedRecord& listed) {
  if (listed.folder.starts_with("*")) return std::nullopt;
  const std::string target_place = listed.folder.empty() ? listed.target : listed.folder + "\\" + listed.target;
  const auto target_key = PlaceKey(target_place);
  if (!target_key) return std::nullopt;
  std::string elsewhere;
  for (const auto& [role, file] : {std::pair{"old", &listed.old_file}, {"new", &listed.new_file}}) {
    if (file->empty()) continue;
    const auto found = PlaceOf(*file);
    if (!found || PlaceKey(found->place) == target_key) continue;
    elsewhere += std::string(elsewhere.empty() ? "" : ", and ") + "its " + role + " file " + *file + " lies at " +
                 found->place + " in its version folder " + found->version_folder;
  }
  if (elsewhere.empty()) return std::nullopt;
  return "the record works on " + target_place + " in the install, but " + elsewhere +
         ": one of them is most likely mistyped";
}

}  // namespace patch_maker
