// A version folder on disk read as the files an install of that version
// holds, each at its place as Windows names it; what no install could hold
// (a link, a name Windows or the record list cannot carry, two names Windows
// takes for one, a file too large for a record) refuses the folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace patch_maker {

// One entry of a version folder. Texts are UTF-8 as on disk; `key` is the
// place's name key (platform::NameKey of its code page 932 path), so that
// two places that Windows takes for one share it.
struct VersionEntry {
  std::string folder;  // the subfolder, parts joined by backslashes; empty at the top
  std::string name;
  std::string key;
  std::filesystem::path path;  // on disk
  std::uint64_t size = 0;      // of a file
};

struct VersionFolder {
  std::filesystem::path root;
  std::map<std::string, VersionEntry> files;    // by key
  std::map<std::string, VersionEntry> folders;  // every subfolder, by key
  std::string error;                            // why the folder is refused
};

// The largest file a record holds: its lengths are 32-bit.
constexpr std::uint64_t kLargestRecordFile = 0xFFFFFFFFu;

// Reads every file and subfolder below `root`, following no link.
VersionFolder ReadVersionFolder(const std::filesystem::path& root);

// Why Windows could not hold a file or folder of this name (UTF-8), or why
// the record list could not carry it; empty when it can.
std::string NameFault(const std::string& name);

}  // namespace patch_maker
