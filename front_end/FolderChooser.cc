/*
 * Opens the shell's folder browser from the caller's directory, first clearing a path that does
 * not exist, so even a cancel can change it.
 */
#include "front_end/FolderChooser.h"

namespace front_end {

bool SelectDirectory(platform::FrontPlatform& platform, platform::TextView caption, platform::Text& directory) {
  if (!platform::FolderExists(platform.files, directory)) directory.clear();
  auto chosen = platform.shell.BrowseForFolder(caption, directory);
  if (!chosen) return false;
  directory = *chosen;
  return true;
}

}  // namespace front_end
