// The path rules compiled for a product on a single-byte code page (1252):
// no byte is a lead byte, so a letter such as é (0xE9, a lead byte in code
// page 932) right before a backslash leaves the backslash a delimiter. Built
// on its own, with UPDATER_ANSI_CODE_PAGE=1252, apart from every library
// that compiles the same headers for code page 932.
#include <gtest/gtest.h>

#include <string>

#include "front_end/PathDelimiters.h"
#include "platform/file_names.h"

namespace {

static_assert(!platform::kCodePageHasLeadBytes);

TEST(CodePage1252, EveryBackslashIsADelimiter) {
  struct Row {
    const char* name;
    std::string path;
    std::string folder_part;
    bool ends_with_delimiter;
  };
  const Row rows[] = {
      {"é before the last backslash", "C:\\Soci\xE9t\xE9\\Orrery.exe", "C:\\Soci\xE9t\xE9\\", false},
      {"a folder ending in é and its backslash", "C:\\Soci\xE9t\xE9\\", "C:\\Soci\xE9t\xE9\\", true},
      {"an en dash (0x96) before it", "C:\\A \x96\\b", "C:\\A \x96\\", false},
      {"0x5C after 0x83 is a backslash too", "C:\\\x83\\x", "C:\\\x83\\", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(front_end::FolderPart(row.path), row.folder_part);
    EXPECT_EQ(front_end::EndsWithDelimiter(row.path), row.ends_with_delimiter);
    EXPECT_EQ(platform::FindLastBackslash(row.path), row.folder_part.size() - 1);
  }
  EXPECT_EQ(front_end::IncludeTrailingDelimiter("C:\\Soci\xE9t\xE9\\"), "C:\\Soci\xE9t\xE9\\");
  EXPECT_EQ(front_end::ExcludeTrailingDelimiter("C:\\Soci\xE9t\xE9\\"), "C:\\Soci\xE9t\xE9");
  EXPECT_EQ(platform::NameKey("c:\\soci\xE9t\xE9\\"), "C:\\SOCI\xE9T\xE9");
}

}  // namespace
