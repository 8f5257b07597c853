// The payload reader decides where records are and what they name; every
// byte it reads comes from a file that may be damaged, so truncation and
// boundaries get as much attention as the well-formed cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "patch_program/certificate_table.h"
#include "patch_program/crc32.h"
#include "patch_program/payload.h"
#include "patch_program/target_path.h"
#include "tests/support/pe_stand_in.h"
#include "tests/support/sjis.h"
#include "tools/payload_writer/payload_writer.h"

namespace {

using payload_writer::Bytes;
using testing_support::Sjis;

Bytes Of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The rest of the image is zero, so the magic occurs at one place at most. A position where four
// bytes do not fit leaves the image without it, which the row with 30000 bytes and position 40000
// uses.
Bytes WithMagicAt(std::size_t size, std::size_t at) {
  Bytes image(size, 0);
  if (at + 4 <= size) std::copy_n("Diff", 4, image.begin() + static_cast<std::ptrdiff_t>(at));
  return image;
}

TEST(PayloadReader, FirstRecordSearchStartsAt20000AndNeedsFourBytes) {
  struct Row {
    const char* name;
    std::size_t size, magic_at;
    std::optional<std::size_t> found;
  };
  // A file of 20004 bytes is the shortest that can hold a magic at 20000, and the last position to
  // try is the size less 4, as 20006 in a file of 20010. The magic at 19999 must stay unseen
  // although three of its bytes lie at or after 20000.
  const Row rows[] = {
      {"exactly at 20000", 20004, 20000, 20000},
      {"later", 30000, 25000, 25000},
      {"one before 20000 is not seen", 30000, 19999, std::nullopt},
      {"file shorter than 20004", 20003, 19999, std::nullopt},
      {"magic in the last four bytes", 20010, 20006, 20006},
      {"no magic", 30000, 40000, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(patch::FindFirstRecordPosition(WithMagicAt(row.size, row.magic_at)), row.found);
  }
  Bytes almost = WithMagicAt(20010, 20000);
  almost[20003] = 'F';
  EXPECT_EQ(patch::FindFirstRecordPosition(almost), std::nullopt) << "every byte is compared";
}

// The version is major × 100 + minor, so 0.104 equals 1.4 and is accepted, while 1.5 gives 105 and
// is refused. The row 1.200 gives 300, which would become 44 and pass if the sum were kept in
// eight bits.
TEST(PayloadReader, FormatVersionIsComputedAndCappedAt104) {
  struct Row {
    std::uint8_t major, minor;
    bool accepted;
  };
  const Row rows[] = {{1, 4, true}, {1, 5, false}, {0, 104, true}, {0, 105, false},
                      {1, 200, false}, {0, 0, true}, {1, 0, true}, {255, 255, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << int(row.major) << "." << int(row.minor));
    payload_writer::Record record;
    record.major = row.major;
    record.minor = row.minor;
    record.target_name = "x";
    Bytes bytes = payload_writer::EncodeRecord(record);
    patch::RecordHeader header;
    auto status = patch::ReadRecordHeader(bytes, 0, header);
    EXPECT_EQ(status, row.accepted ? patch::HeaderStatus::kRead : patch::HeaderStatus::kRefusedVersion);
  }
}

TEST(PayloadReader, DecodesEveryFieldAndFindsTheStreamStart) {
  payload_writer::Record record;
  record.flags = 0x21;
  record.source_crc = 0x11223344;
  record.result_crc = 0x55667788;
  record.new_length = 3;
  record.time = {2007, 10, 24, 14, 48, 26};
  record.target_name = "Tega18.exe";
  record.description = Sjis("アップデート Ver1.0 → Ver3.0A");
  record.destination_folder = "HELP";
  record.stream = payload_writer::CommandStream().Literal(Of("abc")).bytes();
  // Two bytes in front put the record at offset 2, so a reader that measured from the start of the
  // image would get the fields or the stream start wrong.
  Bytes bytes = Of("xx");
  Bytes encoded = payload_writer::EncodeRecord(record);
  bytes.insert(bytes.end(), encoded.begin(), encoded.end());

  patch::RecordHeader header;
  ASSERT_EQ(patch::ReadRecordHeader(bytes, 2, header), patch::HeaderStatus::kRead);
  EXPECT_EQ(header.format_version, 104u);
  EXPECT_EQ(header.source_crc, 0x11223344u);
  EXPECT_EQ(header.result_crc, 0x55667788u);
  EXPECT_EQ(header.new_length, 3u);
  // The zeros are the day of the week and the milliseconds, which the record's six time fields do
  // not supply.
  EXPECT_EQ(header.time, (platform::SystemTime{2007, 10, 0, 24, 14, 48, 26, 0}));
  EXPECT_EQ(header.target_name, "Tega18.exe");
  EXPECT_EQ(header.description, record.description);
  EXPECT_EQ(header.destination_folder, "HELP");
  EXPECT_TRUE(header.NewFile() && header.Optional());
  // The stream is a two-byte command word and the three bytes of "abc", 5 in all, at the very end.
  EXPECT_EQ(header.stream_start, bytes.size() - 5);

  // The same header object is read into again and still holds "HELP" from above, so the empty
  // folder expected below also shows that the old value is cleared.
  record.minor = 0;  // version 100: the stream follows the description
  encoded = payload_writer::EncodeRecord(record);
  ASSERT_EQ(patch::ReadRecordHeader(encoded, 0, header), patch::HeaderStatus::kRead);
  EXPECT_EQ(header.destination_folder, "");
  EXPECT_EQ(header.stream_start, encoded.size() - 5);
}

// The bits are 0x80, 0x40 and 0x20, and the highest one set wins, so at most one of the three
// answers is true and callers may ask in any order. 0x1C sets none of them and leaves an ordinary
// patch record.
TEST(PayloadReader, FlagPrecedenceShowDocumentThenDeleteThenNewFile) {
  struct Row {
    std::uint8_t flags;
    bool show, del, fresh;
  };
  const Row rows[] = {{0xE0, true, false, false}, {0x60, false, true, false}, {0x20, false, false, true},
                      {0x1C, false, false, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(int(row.flags));
    patch::RecordHeader header;
    header.flags = row.flags;
    EXPECT_EQ(header.ShowDocument(), row.show);
    EXPECT_EQ(header.Delete(), row.del);
    EXPECT_EQ(header.NewFile(), row.fresh);
  }
}

// The record has no stream, so its last byte is the zero that ends the folder name. Even the
// prefix one byte short therefore cuts the header itself.
TEST(PayloadReader, EveryTruncatedHeaderIsOutsideTheImageNeverARead) {
  payload_writer::Record record;
  record.target_name = "Tega18.exe";
  record.description = "d";
  record.destination_folder = "F";
  Bytes full = payload_writer::EncodeRecord(record);
  for (std::size_t length = 0; length < full.size(); ++length) {
    SCOPED_TRACE(length);
    // Own allocation per prefix, so that a read past it is caught by sanitizers.
    Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
    patch::RecordHeader header;
    EXPECT_EQ(patch::ReadRecordHeader(prefix, 0, header), patch::HeaderStatus::kOutsideImage);
  }
  // The counterpart to the loop: the whole header reads although no stream follows it, so a
  // missing stream is found later, when the stream is opened.
  patch::RecordHeader header;
  EXPECT_EQ(patch::ReadRecordHeader(full, 0, header), patch::HeaderStatus::kRead);
}

// A byte 0x5C is a separator only when it is not the second half of a two-byte character, and that
// can be told only by walking from the start of the text. A plain search from the end would return
// 4 for the third row, inside ソ, where 2 is right.
TEST(PayloadReader, LastBackslashSkipsShiftJisTrailBytes) {
  struct Row {
    std::string text;
    std::size_t expected;
  };
  // The fifth row guards the opposite mistake: taking the half-width ｱ for a lead byte would
  // swallow the separator at 4 and give 2. In the last row the lead byte has no partner, so the
  // walk must not step past the fifth byte.
  const Row rows[] = {
      {"C:\\A\\b.exe", 4},
      {"no separator", std::string_view::npos},
      {"C:\\" + Sjis("ソフト"), 2},              // ソ is 0x83 0x5C
      {"C:\\" + Sjis("表") + "\\x", 5},          // 表 is 0x95 0x5C
      {"C:\\" + Sjis("ｱ") + "\\x", 4},           // half-width kana are single bytes
      {std::string("C:\\x\x83", 5), 2},            // a lead byte at the very end
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
    EXPECT_EQ(patch::FindLastBackslash(row.text), row.expected);
  }
}

// An empty folder means the program's own folder, a leading star is replaced by the Windows
// folder, and other text names a folder below the program's. After the star the rest is appended
// without a separator of its own, so "*\SYSTEM" has to bring its backslash.
TEST(PayloadReader, TargetPathFormsForEveryDestinationFolder) {
  const std::string soft = Sjis("ソフト");
  struct Row {
    const char* name;
    std::string module_path;
    std::uint8_t minor;
    std::string folder;
    std::string expected;
  };
  const Row rows[] = {
      {"empty folder: program folder", "C:\\ZUZAROD\\TEGA18\\TEGA1830Patch.EXE", 4, "",
       "C:\\ZUZAROD\\TEGA18\\Tega18.exe"},
      {"star: Windows folder", "C:\\P\\p.exe", 4, "*", "C:\\WINDOWS\\Tega18.exe"},
      {"star and rest joined as it stands", "C:\\P\\p.exe", 4, "*\\SYSTEM", "C:\\WINDOWS\\SYSTEM\\Tega18.exe"},
      {"sub-folder below the program folder", "C:\\P\\p.exe", 4, "HELP", "C:\\P\\HELP\\Tega18.exe"},
      {"version 100 has no folder", "C:\\P\\p.exe", 0, "HELP", "C:\\P\\Tega18.exe"},
      {"trail byte 0x5C in the program folder", "C:\\" + soft + "\\p.exe", 4, "", "C:\\" + soft + "\\Tega18.exe"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    payload_writer::Record record;
    record.minor = row.minor;
    record.target_name = "Tega18.exe";
    record.destination_folder = row.folder;
    // Going through the encoder and the reader, instead of filling a header by hand, lets the
    // version decide whether the folder reaches the path at all.
    Bytes bytes = payload_writer::EncodeRecord(record);
    patch::RecordHeader header;
    ASSERT_EQ(patch::ReadRecordHeader(bytes, 0, header), patch::HeaderStatus::kRead);
    patch::PathText path;
    EXPECT_TRUE(patch::ComposeTargetPath(row.module_path, "C:\\WINDOWS", header, path));
    EXPECT_EQ(path.view(), row.expected);
  }
}

TEST(PayloadReader, TargetPathNeverGrowsPast511Bytes) {
  payload_writer::Record record;
  record.target_name = std::string(400, 'n');
  record.destination_folder = std::string(100, 'f');
  Bytes bytes = payload_writer::EncodeRecord(record);
  patch::RecordHeader header;
  ASSERT_EQ(patch::ReadRecordHeader(bytes, 0, header), patch::HeaderStatus::kRead);
  patch::PathText path;
  // 3 + 100 + 1 + 400 = 504 bytes fit; three more do not.
  EXPECT_TRUE(patch::ComposeTargetPath("C:\\p.exe", "C:\\WINDOWS", header, path));
  EXPECT_EQ(path.size(), 504u);
  // The program folder is now 13 bytes long, and 13 + 100 + 1 + 400 = 514. The path keeps the
  // first 511 bytes and the false result tells the caller that it was cut.
  EXPECT_FALSE(patch::ComposeTargetPath("C:\\abcdefghi\\p.exe", "C:\\WINDOWS", header, path));
  EXPECT_EQ(path.size(), 511u);
  // The byte after the longest text is the terminating zero, so the buffer needs 512 bytes.
  EXPECT_EQ(path.c_str()[511], 0);
}

// A bit at a time, the plainest form of the CRC: a reference for the fast one.
std::uint32_t BitwiseCrc(const Bytes& bytes) {
  // The value starts at 0 and is returned without a final inversion, unlike the usual CRC-32, so
  // its results cannot be compared with those of common tools.
  std::uint32_t crc = 0;
  for (auto byte : bytes) {
    crc ^= byte;
    // Bits leave at the low end: a 1 shifted out folds the polynomial in, a 0 only shifts.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

TEST(Crc32, ZeroSeededValues) {
  EXPECT_EQ(patch::Crc32(Of("abc")), 0xCA6598D0u);
  EXPECT_EQ(patch::Crc32({}), 0u);
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(7);
  Bytes buffer(5000);
  for (auto& b : buffer) b = static_cast<std::uint8_t>(random());
  for (std::size_t length : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 64u, 1000u, 4999u}) {
    for (std::size_t start : {0u, 1u, 3u}) {
      SCOPED_TRACE(testing::Message() << "length " << length << " from " << start);
      Bytes part(buffer.begin() + static_cast<std::ptrdiff_t>(start),
                 buffer.begin() + static_cast<std::ptrdiff_t>(start + length));
      EXPECT_EQ(patch::Crc32({buffer.data() + start, length}), BitwiseCrc(part));
    }
  }
  // Continuing from a value gives the value of the whole.
  EXPECT_EQ(patch::Crc32({buffer.data() + 100, 900}, patch::Crc32({buffer.data(), 100})),
            patch::Crc32({buffer.data(), 1000}));
}

// Walking: where each record ends and what follows it, through the readers
// as the patch program applies a record.
struct WalkRow {
  const char* name;
  Bytes record;   // the record under test, at offset 0
  Bytes after;    // the bytes after it
  bool walks;     // the record's stream reads to its end
  // Counted from the start of the image, which is also the record's start.
  std::size_t end;
  patch::WalkStatus then;
  patch::CommandStatus fault = patch::CommandStatus::kRead;  // of a stream that does not walk
};

// The record's end, or the reader's fault that stops the walk.
patch::CommandStatus WalkRecord(patch::ByteView image, const patch::RecordHeader& header, std::size_t& end) {
  // Records that show a document or delete a file carry no stream, so they end where it would have
  // begun.
  end = header.stream_start;
  if (header.ShowDocument() || header.Delete()) return patch::CommandStatus::kRead;
  // The opening must be looked at before any command is read: 0x8000 as the first word marks a
  // record that only sets the time stamp, while read as a command it would be a copy of 0 bytes.
  switch (patch::OpeningOf(image, header.stream_start)) {
    case patch::StreamOpening::kOutsideImage:
      return patch::CommandStatus::kOutsideImage;
    case patch::StreamOpening::kTimeStampOnly:
      end += patch::format::kTimeStampOnlySize;
      return patch::CommandStatus::kRead;
    case patch::StreamOpening::kCommands:
      break;
  }
  patch::CommandReader commands(image, header.stream_start, header.new_length);
  // The test comes after the read because a stream holds at least one command even when the new
  // length is 0. With a plain while loop that command would be left over and taken for what
  // follows the record.
  do {
    patch::Command command;
    if (auto status = commands.Next(command); status != patch::CommandStatus::kRead) return status;
  } while (!commands.Done());
  // This is the end of the last command read, which may have produced more bytes than the new
  // length asked for.
  end = commands.position();
  return patch::CommandStatus::kRead;
}

TEST(PayloadWalk, RecordEndsAndWhatFollows) {
  auto record_with = [](std::uint8_t flags, std::uint32_t new_length, Bytes stream) {
    payload_writer::Record r;
    r.flags = flags;
    r.target_name = "t";
    r.new_length = new_length;
    r.stream = std::move(stream);
    return payload_writer::EncodeRecord(r);
  };
  // The name takes two bytes with its zero, and the empty description and folder one zero each, so
  // the stream starts at 35.
  const std::size_t header = 31 + 2 + 1 + 1;  // fixed fields, "t", "", ""
  Bytes next = payload_writer::EncodeRecord(payload_writer::DeleteRecord("n"));
  using enum patch::CommandStatus;
  // A command starts with a 16-bit word, low byte first. The top bit marks a copy, which four
  // offset bytes follow, and the other bits give the length. So {0x01, 0x80, 0, 0, 0, 0} copies
  // one byte and takes 6, while {1, 0, 'x'} is a literal and takes 3. In the row that runs out,
  // the two zeros behind the record are themselves read as an empty literal, and then nothing is
  // left for the remaining 9 bytes.
  const WalkRow rows[] = {
      {"time-stamp-only marker is 6 bytes whatever the length", record_with(0, 999, {0x00, 0x80, 1, 2, 3, 4}), next,
       true, header + 6, patch::WalkStatus::kNextRecord},
      {"0x8001 is a copy of one byte", record_with(0, 1, {0x01, 0x80, 0, 0, 0, 0}), next, true, header + 6,
       patch::WalkStatus::kNextRecord},
      {"literal of 0 appends nothing and the walk goes on",
       record_with(0, 2, {0, 0, 2, 0, 'a', 'b'}), next, true, header + 6, patch::WalkStatus::kNextRecord},
      {"a new length of 0 still takes one command", record_with(0, 0, {1, 0, 'x'}), next, true, header + 3,
       patch::WalkStatus::kNextRecord},
      {"commands past the new length end the stream", record_with(0, 1, {2, 0, 'x', 'y'}), next, true, header + 4,
       patch::WalkStatus::kNextRecord},
      {"delete record: next record right after its strings", record_with(0x40, 0, {}), next, true, header,
       patch::WalkStatus::kNextRecord},
      {"ends exactly at the file's end", record_with(0, 1, {1, 0, 'x'}), {}, true, header + 3,
       patch::WalkStatus::kEndOfPayload},
      {"one byte left is never read", record_with(0, 1, {1, 0, 'x'}), {0xEE}, true, header + 3,
       patch::WalkStatus::kEndOfPayload},
      {"two trailing bytes that are not the magic", record_with(0, 1, {1, 0, 'x'}), {'D', 'i'}, true, header + 3,
       patch::WalkStatus::kDamaged},
      {"stream runs out before the new length", record_with(0, 10, {1, 0, 'x'}), {0, 0}, false, 0,
       patch::WalkStatus::kDamaged, kRanOut},
      {"runs out with one byte left", record_with(0, 10, {1, 0, 'x'}), {0}, false, 0, patch::WalkStatus::kDamaged,
       kRanOut},
      {"literal past the end of the file", record_with(0, 10, {10, 0, 'x'}), {}, false, 0,
       patch::WalkStatus::kDamaged, kOutsideImage},
      {"copy offset cut off", record_with(0, 10, {10, 0x80, 0}), {}, false, 0, patch::WalkStatus::kDamaged,
       kOutsideImage},
      {"no stream at all", record_with(0, 10, {}), {}, false, 0, patch::WalkStatus::kDamaged, kOutsideImage},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes image = row.record;
    image.insert(image.end(), row.after.begin(), row.after.end());
    patch::RecordHeader h;
    ASSERT_EQ(patch::ReadRecordHeader(image, 0, h), patch::HeaderStatus::kRead);
    std::size_t end = 0;
    const patch::CommandStatus status = WalkRecord(image, h, end);
    ASSERT_EQ(status == kRead, row.walks);
    // A walk that stops has no end to look behind, so for such a row the fault is the whole
    // result.
    if (!row.walks) {
      EXPECT_EQ(status, row.fault);
      continue;
    }
    EXPECT_EQ(end, row.end);
    EXPECT_EQ(patch::AfterRecord(image, end), row.then);
  }
}

TEST(PayloadWalk, CommandReaderDecodesEachCommandAndStaysPutOnFailure) {
  // The offset has four different bytes, so reading them in the wrong order would show. The empty
  // literal checks that a command without bytes still moves the position.
  const Bytes stream = payload_writer::CommandStream().Literal(Of("abc")).Copy(0x01020304, 5).Literal({}).bytes();
  const std::uint32_t total = 8;
  // The literal takes 2 + 3 bytes, the copy 2 + 4 whatever its length, and the empty literal 2.
  const std::size_t ends[] = {5, 11, 13};  // where each command ends
  // Every prefix of the stream reads the commands that lie wholly inside it,
  // then fails where it was, never past the prefix: outside the image, or
  // run out when at most one byte is left after a command.
  for (std::size_t length = 0; length <= stream.size(); ++length) {
    SCOPED_TRACE(length);
    Bytes prefix(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(length));
    // The stream yields 3 + 5 + 0 = 8 bytes, and asking for 9 keeps the reader from ever being
    // done. Each prefix, the full stream included, therefore ends in a failure that can be
    // checked.
    patch::CommandReader commands(prefix, 0, total + 1);
    std::vector<patch::Command> read;
    patch::CommandStatus status = patch::CommandStatus::kRead;
    while (!commands.Done()) {
      // A failed command must leave the position at its first byte, even when its word was
      // readable and only the bytes behind it were cut off.
      const std::size_t before = commands.position();
      patch::Command command;
      status = commands.Next(command);
      if (status != patch::CommandStatus::kRead) {
        EXPECT_EQ(commands.position(), before);
        break;
      }
      read.push_back(command);
    }
    const std::size_t whole = std::count_if(std::begin(ends), std::end(ends), [&](std::size_t end) { return end <= length; });
    ASSERT_EQ(read.size(), whole);
    // With 6 bytes the literal is whole and one byte is left, too few for a command word, so the
    // stream ran out. With 7 the copy's word can be read but its offset cannot, so the read falls
    // outside the image. An empty prefix also counts as outside, because no command came before
    // it.
    const bool ran_out = whole > 0 && length - ends[whole - 1] <= 1;
    EXPECT_EQ(status, ran_out ? patch::CommandStatus::kRanOut : patch::CommandStatus::kOutsideImage);
    if (whole >= 1) {
      EXPECT_FALSE(read[0].copy);
      EXPECT_EQ(std::string(read[0].literal.begin(), read[0].literal.end()), "abc");
    }
    if (whole >= 2) {
      EXPECT_TRUE(read[1].copy);
      EXPECT_EQ(read[1].length, 5u);
      EXPECT_EQ(read[1].copy_offset, 0x01020304u);
    }
  }
}

TEST(PayloadWalk, CommandBytesComeFromTheImageOrFromInsideTheOldFile) {
  const Bytes old_file = Of("0123456789");
  const patch::ByteView old_view = old_file;
  const Bytes literal = Of("xyz");
  // The arguments are offset then length, while the command's own fields hold the length first.
  auto copy = [](std::uint32_t offset, std::uint32_t length) { return patch::Command{true, length, offset, {}}; };
  struct Row {
    const char* name;
    patch::Command command;
    bool has_old_file;
    std::optional<std::string> bytes;
  };
  // A copy is accepted when offset + length is at most 10. An offset of 10 with length 0 therefore
  // passes and 11 does not, although neither would read a byte. 0xFFFFFFFF + 2 comes to 1 in 32
  // bits and would look like a place inside the file, so the check must not rely on that sum.
  const Row rows[] = {
      {"a literal's own bytes", {false, 3, 0, literal}, false, "xyz"},
      {"a copy inside the old file", copy(2, 3), true, "234"},
      {"a copy up to the old file's end", copy(7, 3), true, "789"},
      {"a copy of 0 at the old file's end", copy(10, 0), true, ""},
      {"a copy one byte past the end", copy(8, 3), true, std::nullopt},
      {"a copy from past the end", copy(11, 0), true, std::nullopt},
      {"an offset that wraps around", copy(0xFFFFFFFF, 2), true, std::nullopt},
      {"a copy with no old file (a new-file record)", copy(0, 0), false, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    patch::ByteView bytes;
    // A null old file stands for a record that has none. A literal does not need one, while a copy
    // is refused even when it asks for 0 bytes.
    const bool found = patch::CommandBytes(row.command, row.has_old_file ? &old_view : nullptr, bytes);
    ASSERT_EQ(found, row.bytes.has_value());
    if (found) {
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), *row.bytes);
    }
  }
}

// A signed file's walk ends where its certificate table begins; anything
// that is not exactly a table appended at the end leaves the whole file.
TEST(PayloadWalk, ACertificateTableAtTheEndIsNoPartOfTheFile) {
  namespace pe = patch::pe;
  using testing_support::AppendCertificateTable;
  using testing_support::PeStandIn;
  using testing_support::PutU32;
  // The image is 1500 bytes and the table 1000, so the signed file has 2500. A result of 1500
  // means the table was left out, 2500 that it was not recognised.
  auto signed_file = [](std::uint16_t magic) {
    Bytes file = PeStandIn(magic, 1500);
    AppendCertificateTable(file, magic, 1000);
    return file;
  };
  // The file is taken by value, so each row changes one 32-bit field in its own copy.
  auto with = [](Bytes file, std::size_t at, std::uint32_t value) {
    PutU32(file, at, value);
    return file;
  };
  // The security entry holds the table's file offset in its first four bytes and its size in the
  // next four.
  const std::size_t pe32_entry = testing_support::SecurityEntryOf(pe::kPe32Magic);
  // The directory count stands right before the first entry, so this steps back over the entries
  // ahead of the security one and then over the count.
  const std::size_t count_at = pe32_entry - pe::kSecurityDirectory * pe::kDirectoryEntrySize - pe::kDirectoryCountSize;
  struct Row {
    const char* name;
    Bytes file;
    // A 0 here stands for the whole file and is replaced by the file's size in the loop.
    std::size_t length;
  };
  // Each damaged row breaks one condition. A size of 999 ends the table at 2499 and 1001 at 2501,
  // and neither is the file's end. With the offset 0xFFFFFF00 the end would come out as 744 in 32
  // bits. A count of 4 covers entries 0 to 3 and so leaves the security entry out. In PE32 the
  // count lies 92 bytes into the optional header, so `count_at - 92` is the magic that tells the
  // two kinds apart.
  const Row rows[] = {
      {"signed PE32", signed_file(pe::kPe32Magic), 1500},
      {"signed PE32+", signed_file(pe::kPe32PlusMagic), 1500},
      {"unsigned", PeStandIn(pe::kPe32Magic, 1500), 1500},
      {"a table that stops short of the end", with(signed_file(pe::kPe32Magic), pe32_entry + 4, 999), 2500},
      {"a table that runs past the end", with(signed_file(pe::kPe32Magic), pe32_entry + 4, 1001), 2500},
      {"a table offset past the end", with(signed_file(pe::kPe32Magic), pe32_entry, 0xFFFFFF00), 2500},
      {"a table of no bytes at the end", with(PeStandIn(pe::kPe32Magic, 1500), pe32_entry, 1500), 1500},
      {"no security directory among 4", with(signed_file(pe::kPe32Magic), count_at, 4), 2500},
      {"an optional header of neither kind", with(signed_file(pe::kPe32Magic), count_at - 92, 0x10C), 2500},
      {"no PE signature", with(signed_file(pe::kPe32Magic), testing_support::kStandInHeader, 0x4551), 2500},
      {"a PE header pointer past the end", with(signed_file(pe::kPe32Magic), pe::kHeaderPointerOffset, 0xFFFFFFFE), 2500},
      {"a bare payload", payload_writer::EncodeRecord(payload_writer::DeleteRecord("Tega18.exe")), 0},
      {"an empty file", {}, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::size_t expected = row.length != 0 ? row.length : row.file.size();
    EXPECT_EQ(patch::UnsignedLength(row.file), expected);
  }
  // Cut anywhere, the table no longer ends the file: every prefix is whole.
  const Bytes file = signed_file(pe::kPe32PlusMagic);
  // The prefixes include those that end inside the headers, where the fields needed to find the
  // table are themselves cut off. The assertion stops at the first wrong size instead of reporting
  // up to 2500 of them.
  for (std::size_t size = 0; size < file.size(); ++size) {
    ASSERT_EQ(patch::UnsignedLength(patch::ByteView(file).first(size)), size);
  }
}

}  // namespace
