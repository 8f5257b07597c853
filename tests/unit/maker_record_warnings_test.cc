// The warnings of make for a record that cannot be what the vendor meant:
// its place in the install is not where its files lie in their version
// folders, or its old file shares too little with its new one.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/maker_memory_files.h"
#include "tools/patch_maker/payload_maker.h"
#include "tools/patch_maker/record_place.h"
#include "tools/sample_product/random.h"

namespace patch_maker {
namespace {

// Checks the two warnings that leave a list usable: one for a target whose place disagrees with
// its files' places, one for an old file that gives too little to the new one. The first test
// parses small lists and asks PlaceWarning about each record, with no files needed. The second
// builds byte contents with the helpers below and runs MakePayload over files in memory. In both,
// the error must stay empty, and an empty expected warning means silence.
TEST(MakerRecordWarnings, PlaceOfTheTargetAgainstItsFiles) {
  struct Case {
    const char* name;
    const char* list;
    const char* warning;  // empty: none
  };
  // The first folder of a file name counts as its version folder and the rest is compared with
  // folder and target: v8/engine/d3d9.dll gives engine\d3d9.dll, which differs from
  // engin\d3d9.dll. In Shift-JIS the second byte of 表 is 0x5C, the same as a backslash, so
  // splitting that form byte by byte would cut the name in two.
  const Case cases[] = {
      // Mistyped places.
      {"a folder that misses a letter", "[patch]\ntarget = d3d9.dll\nfolder = engin\nold = v8/engine/d3d9.dll\nnew = v10/engine/d3d9.dll\n",
       "the record works on engin\\d3d9.dll in the install, but its old file v8/engine/d3d9.dll lies at "
       "engine\\d3d9.dll in its version folder v8, and its new file v10/engine/d3d9.dll lies at engine\\d3d9.dll in "
       "its version folder v10: one of them is most likely mistyped"},
      {"no folder for files below one", "[patch]\ntarget = d3d9.dll\nold = v8/engine/d3d9.dll\nnew = v10/engine/d3d9.dll\n",
       "the record works on d3d9.dll in the install, but its old file v8/engine/d3d9.dll lies at engine\\d3d9.dll"},
      {"the old file of another target", "[patch]\ntarget = d3d9.dll\nold = v8/d3d8.dll\nnew = v10/d3d9.dll\n",
       "the record works on d3d9.dll in the install, but its old file v8/d3d8.dll lies at d3d8.dll in its version "
       "folder v8: one"},
      {"a new-file record's file", "[new-file]\ntarget = readme.txt\nnew = v10/docs/readme.txt\n",
       "its new file v10/docs/readme.txt lies at docs\\readme.txt"},
      // Places that hold.
      {"letters in another case", "[patch]\ntarget = D3D9.DLL\nfolder = Engine\nold = v8/engine/d3d9.dll\nnew = v10/ENGINE/d3d9.dll\n", ""},
      {"a chain link's old file, the link before's new one",
       "[patch]\ntarget = A.exe\nold = v1/A.exe\nnew = v2/A.exe\nflags = optional\n[patch]\ntarget = a.EXE\nnew = v3/a.exe\n", ""},
      {"a name in a double-byte folder", "[patch]\ntarget = 表.dat\nfolder = 表\nold = v1/表/表.dat\nnew = v2/表/表.dat\n", ""},
      // Names with no version folder to tell.
      {"files named without a folder", "[patch]\ntarget = Data.dat\nold = first.dat\nnew = other.dat\n", ""},
      {"files named by whole paths", "[patch]\ntarget = Data.dat\nold = /versions/v1/x.dat\nnew = /versions/v2/y.dat\n", ""},
      {"a target in the Windows folder", "[patch]\ntarget = x.dll\nfolder = *\\system\nold = v1/x.dll\nnew = v2/x.dll\n", ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const RecordList list = ParseRecordList(test.list);
    ASSERT_EQ(list.error, "");
    std::string warnings;
    for (const ListedRecord& record : list.records) {
      // Warnings of all the list's records are gathered, so the chain case is quiet only if both
      // of its links are.
      if (auto warning = PlaceWarning(record)) warnings += *warning + "\n";
    }
    if (*test.warning == '\0') {
      EXPECT_EQ(warnings, "");
    } else {
      EXPECT_NE(warnings.find(test.warning), std::string::npos) << warnings;
    }
  }
}

Bytes Random(std::size_t size, std::uint64_t seed) {
  sample_product::Random random(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = random.Byte();
  return bytes;
}

// A new file of pieces of `piece` bytes, taken from the old file in another
// order, each followed by as many bytes of its own.
Bytes SharingPieces(const Bytes& old, std::size_t piece, std::uint64_t seed) {
  // The seed must differ from the one that made the old file; with the same seed and size these
  // bytes would equal the old file's and could be copied too.
  const Bytes own = Random(old.size(), seed);
  Bytes made;
  // Each step moves 3 pieces on and adds 2, so the result is about two thirds of the old file: for
  // 65,536 bytes and pieces of 128, 171 steps make 43,776 bytes.
  for (std::size_t at = 0; at + piece <= old.size() && made.size() < old.size(); at += 3 * piece) {
    // The remainder keeps the whole piece inside the old file, which must be longer than one piece
    // or the divisor is zero. With pieces of 128, at = 384 reads from 2688, and at = 9600 wraps
    // from 67,200 to 1792.
    const std::size_t from = (at * 7) % (old.size() - piece);
    made.insert(made.end(), old.begin() + from, old.begin() + from + piece);
    made.insert(made.end(), own.begin() + at, own.begin() + at + piece);
  }
  return made;
}

TEST(MakerRecordWarnings, AnOldFileThatSharesTooLittle) {
  const Bytes old = Random(64 * 1024, 1);
  Bytes edited = old;
  // XOR with a nonzero value changes the byte whatever it was, and 999 equal bytes remain between
  // edits, far more than the 64 a copy needs to count.
  for (std::size_t i = 0; i < edited.size(); i += 1000) edited[i] ^= 0x5A;  // an earlier version: long copies
  struct Case {
    const char* name;
    Bytes new_file;
    const char* warning;  // empty: none
  };
  // The two middle files both take half their bytes from the old one; only the piece length
  // differs. Pieces of 128 reach the 64 bytes that count, pieces of 40 do not, hence 0%.
  const std::vector<Case> cases = {
      {"an edited version", edited, ""},
      {"half its bytes in pieces of 128", SharingPieces(old, 128, 2), ""},
      {"half its bytes in pieces of 40, a stream under 90%", SharingPieces(old, 40, 3),
       "line 1 (Lib.dll): copies of 64 bytes or more bring only 0% of the new file from the old one (an earlier "
       "version brings 7% or more): the old file old looks unrelated to the new file new"},
      {"nothing in common", Random(64 * 1024, 4), "line 1 (Lib.dll): the command stream is 100% of the new file's size"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    MemorySourceFiles files;
    files.files["old"] = old;
    files.files["new"] = test.new_file;
    // Names without a folder have no place to compare, so a warning here can only come from the
    // contents.
    const MadePayload made = MakePayload(ParseRecordList("[patch]\ntarget = Lib.dll\nold = old\nnew = new\n"), files);
    ASSERT_EQ(made.error, "");
    if (*test.warning == '\0') {
      EXPECT_EQ(made.warnings, std::vector<std::string>{});
    } else {
      // Unrelated content could earn both the stream warning and the copy warning; one record
      // still gets just one.
      ASSERT_EQ(made.warnings.size(), 1u) << "one warning a record";
      EXPECT_NE(made.warnings[0].find(test.warning), std::string::npos) << made.warnings[0];
    }
  }
}

}  // namespace
}  // namespace patch_maker
