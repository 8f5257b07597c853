#include "tools/patch_maker/version_folder.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "tools/patch_maker/record_chains.h"
#include "tools/shift_jis/shift_jis.h"

namespace patch_maker {
namespace {

std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name devices, with any extension.
bool IsDeviceName(std::string_view name) {
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  std::transform(stem.begin(), stem.end(), stem.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; });
  constexpr std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
  if (std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end()) return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9';
}

class FolderReader {
 public:
  explicit FolderReader(VersionFolder& version) : version_(version) {}

  // Every entry of `at` (the subfolder `folder`, code page 932 in `folder_cp932`).
  bool Read(const std::filesystem::path& at, const std::string& folder, const std::string& folder_cp932) {
    std::error_code code;
    std::vector<std::filesystem::path> children;
    for (std::filesystem::directory_iterator it(at, code), end; !code && it != end; it.increment(code)) {
      children.push_back(it->path());
    }
    if (code) return Fail(at, code.message());
    std::sort(children.begin(), children.end());
    std::map<std::string, std::string> names;  // key -> name, of this folder
    for (const std::filesystem::path& child : children) {
      if (!Take(child, folder, folder_cp932, names)) return false;
    }
    return true;
  }

 private:
  bool Fail(const std::filesystem::path& at, const std::string& why) {
    version_.error = Utf8Of(at) + ": " + why;
    return false;
  }

  bool Take(const std::filesystem::path& child, const std::string& folder, const std::string& folder_cp932,
            std::map<std::string, std::string>& names) {
    const std::string name = Utf8Of(child.filename());
    if (const std::string fault = NameFault(name); !fault.empty()) return Fail(child, fault);
    const std::string name_cp932 = *shift_jis::Utf8ToCp932(name);
    if (!DefaultTargetPath(folder_cp932, name_cp932)) {
      return Fail(child, "its path in the install is longer than the patch program's 511 bytes");
    }
    VersionEntry entry{folder, name, TargetKey(folder_cp932, name_cp932), child, 0};
    if (const auto [it, added] = names.emplace(entry.key, name); !added) {
      return Fail(child, "Windows takes \"" + name + "\" and \"" + it->second + "\" for one name");
    }
    std::error_code code;
    const auto status = std::filesystem::symlink_status(child, code);
    if (code) return Fail(child, code.message());
    if (std::filesystem::is_symlink(status)) return Fail(child, "a link, which diff never follows");
    if (std::filesystem::is_directory(status)) {
      const std::string place = folder.empty() ? name : folder + "\\" + name;
      version_.folders.emplace(entry.key, entry);
      return Read(child, place, folder_cp932.empty() ? name_cp932 : folder_cp932 + "\\" + name_cp932);
    }
    if (!std::filesystem::is_regular_file(status)) return Fail(child, "neither a file nor a folder");
    entry.size = std::filesystem::file_size(child, code);
    if (code) return Fail(child, code.message());
    if (entry.size > kLargestRecordFile) {
      return Fail(child, std::to_string(entry.size) + " bytes; a record holds files of at most " +
                             std::to_string(kLargestRecordFile) + " bytes");
    }
    version_.files.emplace(entry.key, entry);
    return true;
  }

  VersionFolder& version_;
};

}  // namespace

std::string NameFault(const std::string& name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
      return "Windows holds no name with the character " + std::to_string(byte) + " (" +
             (byte < 0x20 ? std::string("a control character") : std::string(1, c)) + ")";
    }
  }
  if (name.back() == '.' || name.back() == ' ') return "Windows holds no name that ends in a dot or a space";
  if (IsDeviceName(name)) return "Windows takes this name for a device";
  if (!shift_jis::Utf8ToCp932(name)) return "the name has no Shift-JIS form, which the record list writes";
  return {};
}

VersionFolder ReadVersionFolder(const std::filesystem::path& root) {
  VersionFolder version;
  version.root = root;
  std::error_code code;
  const auto status = std::filesystem::symlink_status(root, code);
  if (std::filesystem::is_symlink(status)) {
    version.error = Utf8Of(root) + ": a link, which diff never follows";
  } else if (!std::filesystem::is_directory(status)) {
    version.error = Utf8Of(root) + ": not a folder";
  } else {
    FolderReader(version).Read(root, "", "");
  }
  if (!version.error.empty()) {
    version.files.clear();
    version.folders.clear();
  }
  return version;
}

}  // namespace patch_maker
