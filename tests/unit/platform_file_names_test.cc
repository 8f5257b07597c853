// The name key every model of Windows files compares names by: the capitals
// of every letter code page 932 has in two cases, and a folder's final
// backslash dropped, with trail bytes left as they are.
#include <gtest/gtest.h>

#include "platform/file_names.h"
#include "tests/support/sjis.h"

namespace {

using testing_support::Sjis;
using testing_support::Utf8;

TEST(FileNames, TheNameKey) {
  struct Row {
    const char* name;
    std::string path;
    std::string key;
  };
  const Row rows[] = {
      {"ASCII letters", "c:\\Zuzarod\\tega18.old", "C:\\ZUZAROD\\TEGA18.OLD"},
      {"full-width Latin", Sjis("ａｚＡＺ"), Sjis("ＡＺＡＺ")},
      {"Greek", Sjis("αωΑΩ"), Sjis("ΑΩΑΩ")},
      {"Cyrillic on both sides of 0x7F", Sjis("аёнопя"), Sjis("АЁНОПЯ")},
      {"a trail byte in a-z stays (ヂ is 0x83 0x61)", Sjis("ヂ"), Sjis("ヂ")},
      {"kana and kanji stay", Sjis("あア表ｱ"), Sjis("あア表ｱ")},
      {"a folder's final backslash goes", "C:\\A\\\\", "C:\\A"},
      {"the root keeps its own", "C:\\", "C:\\"},
      {"a trail byte 0x5C is no backslash (ソ is 0x83 0x5C)", "C:\\" + Sjis("ソ"), "C:\\" + Sjis("ソ")},
      {"nor before a real one", "C:\\" + Sjis("ソ") + "\\", "C:\\" + Sjis("ソ")},
      {"a lead byte at the very end", std::string("c:\\a\x83", 5), std::string("C:\\A\x83", 5)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Utf8(platform::NameKey(row.path)), Utf8(row.key));
  }
}

}  // namespace
