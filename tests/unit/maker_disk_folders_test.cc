// inspect --install finds a target on disk by the name Windows would take
// for it: names on disk are UTF-8, the record's are code page 932, and a name
// that differs only in case (in its two-byte letters as in ASCII) is the
// target's.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/sjis.h"
#include "tools/patch_maker/disk_folders.h"
#include "tools/patch_maker/inspect.h"
#include "tools/payload_writer/payload_writer.h"

namespace patch_maker {
namespace {

namespace fs = std::filesystem;
using testing_support::Sjis;

fs::path Utf8Path(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

TEST(MakerDiskFolders, InspectFindsATargetWhoseNameDiffersOnlyInCase) {
  struct Row {
    const char* name;
    std::string on_disk;  // UTF-8, as the folder holds it
    std::string target;   // UTF-8 of the record's code page 932 name
    bool found;
  };
  const Row rows[] = {
      {"ASCII letters", "Data.bin", "DATA.BIN", true},
      {"full-width letters", "ｄａｔａ.bin", "ＤＡＴＡ.bin", true},
      {"Greek letters", "αω.bin", "ΑΩ.bin", true},
      // Keyed as UTF-8, the 0x82 that ends あ would take the "a" for its trail byte.
      {"an ASCII letter after あ", "あa.bin", "あA.bin", true},
      {"katakana for hiragana", "ア.bin", "あ.bin", false},
  };
  const Bytes old_file = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
  const Bytes new_file = {'n', 'e', 'w', ' ', 'f', 'i', 'l', 'e', '!'};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path install = fs::temp_directory_path() / ("maker_disk_folders_" + std::to_string(::getpid()));
    fs::remove_all(install);
    fs::create_directories(install);
    std::ofstream(install / Utf8Path(row.on_disk), std::ios::binary)
        .write(reinterpret_cast<const char*>(old_file.data()), static_cast<std::streamsize>(old_file.size()));
    // A record the run needs: a target it cannot find stops the run.
    Bytes program;
    payload_writer::Assemble(Bytes{'M', 'Z'},
                             payload_writer::EncodeRecord(payload_writer::PatchRecord(Sjis(row.target), old_file, new_file)),
                             program);

    const RunPlace place;
    DiskFolders folders(place, install, std::nullopt);
    const InstallPlace at{folders, place, [&folders] { return folders.reached_unknown; }};
    const Inspection inspection = InspectPayload(program, &at);
    EXPECT_TRUE(inspection.sound) << inspection.text;
    EXPECT_EQ(inspection.run_stops, !row.found) << inspection.text;
    fs::remove_all(install);
  }
}

}  // namespace
}  // namespace patch_maker
