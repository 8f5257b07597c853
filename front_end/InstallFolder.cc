/*
 * Proposes a folder from one registry string, or from a drive root plus a fixed subfolder when
 * that string gives none. Registry failures travel as a RegistryRead and become an exception only
 * in DetectInstallFolder, after the key has been closed. A separate test decides whether a folder
 * is absolute.
 */
#include "front_end/InstallFolder.h"

#include "front_end/ConstValue.h"
#include "front_end/MessageText.h"
#include "front_end/PathDelimiters.h"

namespace front_end {
namespace {

RegistryRead ReadString(platform::Registry& registry, platform::RegistryKey key, platform::TextView name) {
  auto info = registry.QueryValueInfo(key, name);
  // A missing value and one of size zero both read as kAbsent, which leads to the default folder;
  // failures after this point are errors.
  if (!info || info->size == 0) return {};
  auto value = registry.QueryValue(key, name, info->size);
  if (!value) return {RegistryRead::Kind::kError, FillIn(kRegistryReadFailedFormat, {name})};
  if (value->type != platform::kRegSz && value->type != platform::kRegExpandSz) {
    return {RegistryRead::Kind::kError, FillIn(kRegistryBadTypeFormat, {name})};
  }
  // Expandable strings are taken literally; the stored terminator goes.
  platform::Text text = value->bytes.substr(0, value->bytes.find('\0'));
  return {RegistryRead::Kind::kValue, text};
}

}  // namespace

RegistryRead ReadDisplayIcon(platform::Registry& registry) {
  auto key = registry.OpenLocalMachineKey(kUninstallKeyPath);
  if (!key) return {};
  RegistryRead read = ReadString(registry, *key, kDisplayIconValueName);
  registry.CloseKey(*key);
  return read;
}

platform::Text DetectInstallFolder(const RegistryRead& display_icon, platform::TextView windows_folder,
                                   const std::function<bool(platform::TextView)>& folder_exists) {
  if (display_icon.kind == RegistryRead::Kind::kError) throw ERegistryException(display_icon.text);

  platform::Text folder;
  if (display_icon.kind == RegistryRead::Kind::kValue) folder = FolderPart(display_icon.text);
  // This folder is returned without asking whether it exists.
  if (!folder.empty()) return folder;

  // No usable entry: the default folder under the root of the Windows drive,
  // or of drive C when that root does not exist (or Windows gave no folder).
  if (!windows_folder.empty()) folder = platform::Text(1, windows_folder[0]) + kDriveSuffix;
  // Only the drive root is tested, not the subfolder, so the proposal may name a folder that does
  // not exist yet.
  if (folder.empty() || !folder_exists(folder)) folder = kLastResortDriveRoot;
  return folder + kDefaultSubfolder;
}

platform::Text DetectInstallFolder(platform::FrontPlatform& platform) {
  RegistryRead display_icon = ReadDisplayIcon(platform.registry);
  // Stops before the Windows folder is asked for; the overload called below repeats the test for
  // callers with their own inputs.
  if (display_icon.kind == RegistryRead::Kind::kError) throw ERegistryException(display_icon.text);
  platform::Text windows_folder = platform::WindowsFolderText(platform.system, kWindowsFolderBufferSize);
  return DetectInstallFolder(display_icon, windows_folder,
                             [&](platform::TextView path) { return platform::FolderExists(platform.files, path); });
}

bool IsAbsoluteFolder(platform::TextView folder) {
  // Setting bit 0x20 lowers the letter: 'C' (0x43) becomes 'c' (0x63). "C:" and "C:data" fail,
  // being relative to the drive's current folder.
  bool drive = folder.size() >= 3 && ((folder[0] | 0x20) >= 'a' && (folder[0] | 0x20) <= 'z') && folder[1] == ':' &&
               folder[2] == '\\';
  bool share = folder.size() >= 3 && folder[0] == '\\' && folder[1] == '\\' && folder[2] != '\\';
  return drive || share;
}

}  // namespace front_end
