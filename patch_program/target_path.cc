#include "patch_program/target_path.h"

namespace patch {
namespace {

std::size_t NameStart(std::string_view path) {
  std::size_t backslash = FindLastBackslash(path);
  return backslash == std::string_view::npos ? 0 : backslash + 1;
}

// Whether a name's text from its first dot is ".OLD" as Windows compares
// names: Latin letters without regard to case, and the dots and spaces that
// end a name dropped (a trail byte is neither). Such a name is its own backup.
bool NamesOldFile(const char* extension, std::size_t size) {
  while (size > 4 && (extension[size - 1] == '.' || extension[size - 1] == ' ')) --size;
  return size == 4 && (extension[1] | 0x20) == 'o' && (extension[2] | 0x20) == 'l' && (extension[3] | 0x20) == 'd';
}

}  // namespace

bool ComposeTargetPath(std::string_view module_path, std::string_view windows_folder, const RecordHeader& header,
                       PathText& target_path) {
  std::string_view folder = header.destination_folder;
  if (!folder.empty() && folder[0] == '*') {
    // Below the Windows folder; what follows the star is joined as it stands.
    folder.remove_prefix(1);
    return target_path.Assign(windows_folder) && target_path.Append(folder) && target_path.Append("\\") &&
           target_path.Append(header.target_name);
  }
  bool fits = target_path.Assign({module_path.data(), NameStart(module_path)});
  if (!folder.empty()) fits = fits && target_path.Append(folder) && target_path.Append("\\");
  return fits && target_path.Append(header.target_name);
}

bool MakeTempPath(std::string_view target_path, PathText& temp_path) {
  return temp_path.Assign({target_path.data(), NameStart(target_path)}) && temp_path.Append("UPDATE.TMP");
}

bool MakeBackupPath(std::string_view target_path, PathText& backup_path) {
  // Everything from the name's first dot on is replaced. A trail byte is
  // never 0x2E, so the first dot found is a real one.
  std::size_t end = NameStart(target_path);
  while (end < target_path.size() && target_path[end] != '.') ++end;
  bool fits = backup_path.Assign({target_path.data(), end});
  return fits && backup_path.Append(".OLD") && !NamesOldFile(target_path.data() + end, target_path.size() - end);
}

}  // namespace patch
