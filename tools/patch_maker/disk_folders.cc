#include "tools/patch_maker/disk_folders.h"

#include <chrono>

#include "platform/file_names.h"
#include "tools/patch_maker/whole_file.h"
#include "tools/shift_jis/shift_jis.h"

namespace patch_maker {
namespace {

// A path's parts between its backslashes, never split at a trail byte.
std::vector<std::string> PartsOf(std::string_view path) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (platform::IsLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
      parts.back() += path.substr(i++, 2);
    } else if (path[i] == '\\') {
      parts.emplace_back();
    } else {
      parts.back() += path[i];
    }
  }
  std::erase_if(parts, [](const std::string& part) { return part.empty(); });
  return parts;
}

std::filesystem::path Utf8Path(const std::string& utf8) { return std::u8string(utf8.begin(), utf8.end()); }

// The entry of a folder's child whose name Windows takes for `part` (code
// page 932). Names on disk are keyed in code page 932 as the run's paths
// are; a name that code page 932 cannot hold is one no path of the run
// names.
std::optional<std::filesystem::path> ChildNamed(const std::filesystem::path& folder, const std::string& part) {
  std::error_code code;
  const std::filesystem::path exact = folder / Utf8Path(shift_jis::Cp932ToUtf8(part));
  if (std::filesystem::exists(exact, code)) return exact;
  const std::string wanted = platform::NameKey(part);
  for (const auto& entry : std::filesystem::directory_iterator(folder, code)) {
    const std::u8string utf8 = entry.path().filename().u8string();
    const auto name = shift_jis::Utf8ToCp932(std::string(utf8.begin(), utf8.end()));
    if (name && platform::NameKey(*name) == wanted) return entry.path();
  }
  return std::nullopt;
}

platform::FileTime FileTimeOf(std::filesystem::file_time_type time) {
  const auto since_1970 = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(
      std::chrono::file_clock::to_sys(time).time_since_epoch());
  constexpr std::int64_t k1601To1970 = 116'444'736'000'000'000;
  return platform::FileTime{static_cast<std::uint64_t>(since_1970.count() + k1601To1970)};
}

// The entry at `at` on disk, or nothing when it is neither a folder nor a
// file that can be read.
std::optional<SourceEntry> EntryOnDisk(const std::filesystem::path& at) {
  std::error_code code;
  const auto status = std::filesystem::status(at, code);
  if (code) return std::nullopt;
  // A symbolic link shows as the system shows a link: a reparse point.
  const std::uint32_t link_bit =
      std::filesystem::is_symlink(std::filesystem::symlink_status(at, code)) ? platform::kAttributeReparsePoint : 0;
  SourceEntry entry;
  if (std::filesystem::is_directory(status)) {
    entry.folder = true;
    entry.attributes = platform::kAttributeDirectory | link_bit;
    return entry;
  }
  if (!std::filesystem::is_regular_file(status)) return std::nullopt;
  std::string error;
  auto bytes = ReadWholeFile(at, error);
  if (!bytes) return std::nullopt;
  entry.bytes = std::move(*bytes);
  entry.last_write = FileTimeOf(std::filesystem::last_write_time(at, code));
  if ((status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none) {
    entry.attributes = platform::kAttributeReadOnly;
  }
  entry.attributes |= link_bit;
  entry.links = static_cast<std::uint32_t>(std::filesystem::hard_link_count(at, code));
  if (code) entry.links = 1;
  return entry;
}

}  // namespace

DiskFolders::DiskFolders(const RunPlace& place, std::filesystem::path install,
                         std::optional<std::filesystem::path> windows) {
  const std::size_t backslash = platform::FindLastBackslash(place.module_path);
  const std::string folder = place.module_path.substr(0, backslash == std::string::npos ? 0 : backslash);
  roots_.push_back({platform::NameKey(folder), std::move(install)});
  roots_.push_back({platform::NameKey(place.windows_folder), std::move(windows)});
}

std::optional<SourceEntry> DiskFolders::Look(std::string_view path) {
  const std::string key = platform::NameKey(path);
  for (const Root& root : roots_) {
    if (key != root.key && !key.starts_with(root.key + "\\")) continue;
    if (!root.on_disk) break;
    std::filesystem::path at = *root.on_disk;
    for (const std::string& part : PartsOf(std::string_view(path).substr(root.key.size()))) {
      auto child = ChildNamed(at, part);
      if (!child) return std::nullopt;
      at = *child;
    }
    return EntryOnDisk(at);
  }
  // The folders that hold a root stand, as far as the run can tell.
  for (const Root& root : roots_) {
    if (root.key.starts_with(key + "\\") || (key.size() == 3 && root.key.starts_with(key))) {
      SourceEntry entry;
      entry.folder = true;
      entry.attributes = platform::kAttributeDirectory;
      return entry;
    }
  }
  reached_unknown = true;
  return std::nullopt;
}

}  // namespace patch_maker
