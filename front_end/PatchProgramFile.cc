#include "front_end/PatchProgramFile.h"

#include <algorithm>

#include "front_end/ConstValue.h"
#include "front_end/Exception.h"
#include "front_end/HeldFile.h"
#include "front_end/MessageText.h"
#include "patch_resource/patch_file_pieces.h"

namespace front_end {
namespace {

// A handle from one of the calls that open or make a file, waiting while
// another program holds the file. Throws `failure_format` (the path, the
// error code) when there is none.
platform::OwnedFile OpenWhileHeld(platform::FrontPlatform& platform, const platform::Text& path,
                                  std::optional<platform::FileHandle> (platform::Files::*open)(platform::TextView),
                                  platform::FileStep step, const char* failure_format) {
  std::optional<platform::FileHandle> opened;
  auto error = WhileHeld(platform, path, step, [&] { return (opened = (platform.files.*open)(path)).has_value(); });
  if (error) throw Exception(FillIn(failure_format, {path, Code(error)}));
  return platform::OwnedFile(platform.files, opened);
}

// Fills `bytes` from the file's next bytes; false when it cannot.
bool ReadWhole(platform::Files& files, platform::FileHandle file, std::span<std::uint8_t> bytes) {
  while (!bytes.empty()) {
    auto read = files.Read(file, bytes);
    if (!read || *read == 0 || *read > bytes.size()) return false;
    bytes = bytes.subspan(*read);
  }
  return true;
}

// Whether the held file gives the patch program file byte for byte, the
// resource unpacked again.
bool SameAsResource(platform::FrontPlatform& platform, platform::FileHandle file,
                    std::span<const std::uint8_t> resource) {
  patch_resource::PatchFilePieces pieces(resource, platform.workers);
  auto size = platform.files.Size(file);
  bool same = size && *size == pieces.size();
  std::vector<std::uint8_t> held;
  for (auto piece = pieces.Next(); same && !piece.empty(); piece = pieces.Next()) {
    held.resize(piece.size());
    same = ReadWhole(platform.files, file, held) && std::equal(piece.begin(), piece.end(), held.begin());
  }
  return same;
}

}  // namespace

void WritePatchProgram(platform::FrontPlatform& platform, const platform::Text& path,
                       std::span<const std::uint8_t> resource, bool& written) {
  auto& files = platform.files;
  patch_resource::PatchFilePieces pieces(resource, platform.workers);
  platform::OwnedFile file =
      OpenWhileHeld(platform, path, &platform::Files::CreateNew, platform::FileStep::kRemovesName, kCannotCreateFileFormat);
  written = true;
  for (auto piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
    if (!files.Write(file.get(), piece)) throw Exception(FillIn(kCannotWriteFileFormat, {path, Code(files.LastError())}));
  }
}

platform::OwnedFile HoldWrittenProgram(platform::FrontPlatform& platform, const platform::Text& path,
                                       std::span<const std::uint8_t> resource) {
  platform::OwnedFile file =
      OpenWhileHeld(platform, path, &platform::Files::OpenForReading, platform::FileStep::kOpens, kCannotOpenFileFormat);
  if (!SameAsResource(platform, file.get(), resource)) throw Exception(FillIn(kNotAsWrittenFormat, {path}));
  return file;
}

}  // namespace front_end
