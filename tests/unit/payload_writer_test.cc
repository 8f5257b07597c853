// The payload writer makes every fixture of the patch program's tests, so its
// bytes are checked here against the record layout written out by hand.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tools/payload_writer/payload_writer.h"

namespace {

using payload_writer::Bytes;

// Checks payload bytes at two levels: the library called directly, then the command-line program
// run as a child process. At the first level expected bytes are spelled out by hand or worked out
// from sizes, which lets the second level use the library's encoder as its reference. Commands are
// collected in a stream, the stream goes into a record, the record is encoded, and the encoded
// payload is put behind an image. The command-line test passes data through files in the test temp
// folder, so its steps must run in order: the assemble step reads the records that earlier steps
// wrote.
Bytes Of(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(PayloadWriter, EncodesEveryHeaderFieldLittleEndian) {
  payload_writer::Record record;
  record.major = 1;
  record.minor = 4;
  record.flags = 0x21;
  record.source_crc = 0x11223344;
  record.result_crc = 0xA1B2C3D4;
  record.old_length = 0x01020304;
  record.new_length = 3;
  record.time = {2007, 6, 13, 13, 2, 6};
  record.target_name = "T";
  record.description = "d";
  record.destination_folder = "F";
  record.stream = payload_writer::CommandStream().Literal(Of("abc")).bytes();
  const Bytes expected = {'D', 'i', 'f', 'f', 1, 4, 0x21, 0,       // magic, version, flags, reserved
                          0x44, 0x33, 0x22, 0x11, 0xD4, 0xC3, 0xB2, 0xA1,  // CRCs
                          0x04, 0x03, 0x02, 0x01, 3, 0, 0, 0,              // lengths
                          0xD7, 0x07, 6, 13, 13, 2, 6,                     // 2007-06-13 13:02:06
                          'T', 0, 'd', 0, 'F', 0,                          // strings
                          3, 0, 'a', 'b', 'c'};                            // one literal command
  EXPECT_EQ(payload_writer::EncodeRecord(record), expected);

  record.minor = 0;  // version 100: no folder string
  Bytes old_format = payload_writer::EncodeRecord(record);
  EXPECT_EQ(old_format.size(), expected.size() - 2);
  // Index 35 is where the fixed part and two strings end: 4 magic, 4 version and flags, 8 CRC, 8
  // length and 7 time bytes make 31, then "T" and "d" with their zeros add 4. The 3 found there is
  // the low byte of the literal's length.
  EXPECT_EQ(old_format[35], 3) << "the stream follows the description at once";
}

TEST(PayloadWriter, SplitsLongRunsIntoCommandsOfAtMost32767Bytes) {
  // 70000 bytes need three commands, 32767 + 32767 + 4466, and each carries a two-byte length in
  // front of its data. The total counts only the bytes produced, so the headers show up in the
  // stream's size and not in the total.
  Bytes data(70000, 0x5A);
  payload_writer::CommandStream literal;
  literal.Literal(data);
  EXPECT_EQ(literal.total(), 70000u);
  EXPECT_EQ(literal.bytes().size(), 70000u + 3 * 2);
  EXPECT_EQ(literal.bytes()[0] | literal.bytes()[1] << 8, 32767);

  payload_writer::CommandStream copy;
  copy.Copy(10, 32768);
  // A set top bit in the length word marks a copy, which leaves 15 bits for the length. 0xFFFF is
  // therefore a copy of 32767, followed by the four-byte offset 10; 0x8001 is a copy of 1, with
  // offset 32777 = 0x8009.
  const Bytes expected = {0xFF, 0xFF, 10, 0, 0, 0, 0x01, 0x80, 0x09, 0x80, 0, 0};
  EXPECT_EQ(copy.bytes(), expected) << "32767 from 10, then 1 from 32777";

  // An empty literal still emits its length word instead of vanishing. The time-stamp-only command
  // below is a copy of length 0 from offset 0, so it differs from the empty literal by the top bit
  // and the offset.
  EXPECT_EQ(payload_writer::CommandStream().Literal({}).bytes(), Bytes({0, 0}));
  EXPECT_EQ(payload_writer::CommandStream().TimeStampOnly().bytes(), Bytes({0, 0x80, 0, 0, 0, 0}));
}

TEST(PayloadWriter, StreamBetweenCopiesMatchingRunsAndRebuildsTheNewFile) {
  Bytes from = Of("0123456789abcdefghij0123456789");
  Bytes to = Of("0123456789ABCDEFghij0123456789++");
  auto stream = payload_writer::StreamBetween(from, to);
  EXPECT_EQ(stream.total(), to.size());
  // copy 10 from 0, literal "ABCDEFgh" (the run "ghij..." is found after it).
  EXPECT_EQ(stream.bytes()[0], 10);
  // The high byte of the length word 0x800A, in other words the copy bit over a length of 10. The
  // run stops at 10 because the old file goes on with "a" and the new one with "A".
  EXPECT_EQ(stream.bytes()[1], 0x80);
}

TEST(PayloadWriter, AssemblePadsShortImagesAndRefusesTheMagicFrom20000On) {
  Bytes payload = payload_writer::EncodeRecord(payload_writer::DeleteRecord("x"));
  Bytes file;
  ASSERT_EQ(payload_writer::Assemble(Of("MZ"), payload, file), payload_writer::AssembleStatus::kAssembled);
  ASSERT_EQ(file.size(), 20000 + payload.size());
  EXPECT_EQ(file[20000], 'D');
  EXPECT_EQ(file[19999], 0);

  Bytes long_image(20992, 0);
  ASSERT_EQ(payload_writer::Assemble(long_image, payload, file), payload_writer::AssembleStatus::kAssembled);
  EXPECT_EQ(file[20992], 'D') << "no padding after a longer image";

  struct Row {
    const char* name;
    std::size_t magic_at;
    payload_writer::AssembleStatus expected;
  };
  const Row rows[] = {
      {"magic before 20000 is harmless", 19990, payload_writer::AssembleStatus::kAssembled},
      {"magic at 20000", 20000, payload_writer::AssembleStatus::kImageHoldsMagic},
      {"magic near the image's end", 20988, payload_writer::AssembleStatus::kImageHoldsMagic},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes image(20992, 0);
    // The offsets sit on both sides of the limit: 19990 ends before 20000, while 20988 is the last
    // place where four letters still fit in 20992 bytes. A search that stopped early would miss
    // that last one.
    std::copy_n("Diff", 4, image.begin() + static_cast<std::ptrdiff_t>(row.magic_at));
    EXPECT_EQ(payload_writer::Assemble(image, payload, file), row.expected);
  }
  // "Dif" at the image's end would run into the payload's first "f" only if the
  // payload began with "f"; it begins with "Diff", so "DifDiff" is fine, but
  // "Di" followed by a payload "ff..." is not.
  Bytes image(20992, 0);
  std::copy_n("Di", 2, image.end() - 2);
  // The match begins in the image at 20990 and ends in the payload, so the image has to be judged
  // together with the bytes that follow it.
  EXPECT_EQ(payload_writer::Assemble(image, Of("ff"), file), payload_writer::AssembleStatus::kImageHoldsMagic);
}

// A signable file ends on a multiple of 8, with the payload last and only
// zeros between it and the image.
TEST(PayloadWriter, SignableLayoutEndsOnAMultipleOf8) {
  const Bytes payload = payload_writer::EncodeRecord(payload_writer::DeleteRecord("x"));
  // Size 2 needs padding up to 20000 first. 20992 is a multiple of 8, and 20993 and 20999 are 1
  // and 7 past it, so the alignment gap is tried from different remainders.
  for (std::size_t image_size : {2, 20992, 20993, 20999}) {
    SCOPED_TRACE(image_size);
    const Bytes image(image_size, 'M');
    Bytes file;
    ASSERT_EQ(payload_writer::Assemble(image, payload, file, payload_writer::Layout::kSignable),
              payload_writer::AssembleStatus::kAssembled);
    EXPECT_EQ(file.size() % 8, 0u);
    const std::size_t payload_start = file.size() - payload.size();
    // Fewer than 8 bytes of alignment may be added. The subtraction is unsigned, so a payload that
    // began too early would wrap to a huge number and fail here as well.
    EXPECT_LT(payload_start - std::max<std::size_t>(image_size, 20000), 8u);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), file.begin() + static_cast<std::ptrdiff_t>(payload_start)));
    EXPECT_TRUE(std::all_of(file.begin() + static_cast<std::ptrdiff_t>(image_size),
                            file.begin() + static_cast<std::ptrdiff_t>(payload_start), [](std::uint8_t b) { return b == 0; }));
  }
}

}  // namespace

// The command-line front, as the end-to-end scripts use it: its records are
// the library's bytes, texts are converted to code page 932, and an image
// holding the magic is refused.
namespace cli {

// Named after the test, so that tests run side by side never share a file.
std::string TempPath(const std::string& name) {
  return testing::TempDir() + "payload_writer_cli_" + testing::UnitTest::GetInstance()->current_test_info()->name() +
         "_" + name;
}

// Returns void because ASSERT_NE leaves the function with a plain return. A failure ends this
// helper but not the test that called it.
void WriteBytes(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A file that cannot be opened reads as empty, so a missing output appears as a mismatch in the
// caller's comparison. The character is kept as an int so that a 0xFF byte is not taken for EOF.
Bytes ReadBytes(const std::string& path) {
  Bytes bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
  std::fclose(f);
  return bytes;
}

// The arguments pass through the shell, so texts need their own quotes. std::system gives a wait
// status, from which the exit code is extracted; error output is dropped because some calls are
// meant to fail.
int RunCli(const std::string& arguments) {
  return WEXITSTATUS(std::system((std::string(PAYLOAD_WRITER_CLI) + " " + arguments + " 2>/dev/null").c_str()));
}

TEST(PayloadWriterCli, RecordsMatchTheLibraryAndAssemblyRefusesTheMagic) {
  Bytes old_file(3000, 7), new_file(3000, 7);
  new_file[1500] = 8;
  WriteBytes(TempPath("old"), old_file);
  WriteBytes(TempPath("new"), new_file);

  ASSERT_EQ(RunCli("record --out " + TempPath("r1") + " --target 'ソフト.exe' --description 'アップデート' " +
                "--folder HELP --flags 0x01 --time '2007-06-13 13:02:06' --old " + TempPath("old") + " --new " +
                TempPath("new")),
            0);
  payload_writer::Record expected = payload_writer::PatchRecord("\x83\x5C\x83\x74\x83\x67.exe", old_file, new_file,
                                                                patch::format::kOptionalFlag);
  expected.description = "\x83\x41\x83\x62\x83\x76\x83\x66\x81\x5B\x83\x67";
  expected.destination_folder = "HELP";
  expected.time = {2007, 6, 13, 13, 2, 6};
  EXPECT_EQ(ReadBytes(TempPath("r1")), payload_writer::EncodeRecord(expected));

  // The literal is given in hex, 414243 for "ABC", and the copy as offset:length. Without old and
  // new files the new length must come from the commands: 3 + 5 = 8.
  ASSERT_EQ(RunCli("record --out " + TempPath("r2") + " --version 1.0 --target t --literal 414243 --copy 10:5"), 0);
  payload_writer::Record explicit_commands;
  explicit_commands.minor = 0;
  explicit_commands.target_name = "t";
  explicit_commands.new_length = 8;
  explicit_commands.stream = payload_writer::CommandStream().Literal(Of("ABC")).Copy(10, 5).bytes();
  EXPECT_EQ(ReadBytes(TempPath("r2")), payload_writer::EncodeRecord(explicit_commands));

  WriteBytes(TempPath("image"), Of("MZ"));
  ASSERT_EQ(RunCli("assemble --image " + TempPath("image") + " --out " + TempPath("file") + " " + TempPath("r1") + " " +
                TempPath("r2") + " --append 00"),
            0);
  Bytes file = ReadBytes(TempPath("file"));
  ASSERT_EQ(file.size(), 20000 + ReadBytes(TempPath("r1")).size() + ReadBytes(TempPath("r2")).size() + 1);
  EXPECT_EQ(file[20000], 'D');

  Bytes bad_image(20100, 0);
  std::copy_n("Diff", 4, bad_image.begin() + 20050);
  WriteBytes(TempPath("bad"), bad_image);
  // The two commands report the same image with different codes: assemble fails with 2, as a bad
  // command line does, while check-image answers 1.
  EXPECT_EQ(RunCli("assemble --image " + TempPath("bad") + " --out " + TempPath("file2") + " " + TempPath("r1")), 2);
  EXPECT_EQ(RunCli("check-image " + TempPath("bad")), 1);
  EXPECT_EQ(RunCli("record --flags 0x40"), 2) << "no --out";
}

// assemble reads its record files piece by piece: the file it writes is the
// library's for the whole payload at once, whatever the parts' sizes, and
// the image's refusal sees the payload's opening across parts.
TEST(PayloadWriterCli, AssemblesPartsPieceByPieceAsTheLibraryDoesWhole) {
  Bytes large(3 * (std::size_t{1} << 20) + 5);
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
  std::copy_n("Diff", 4, large.begin());
  WriteBytes(TempPath("large"), large);
  WriteBytes(TempPath("empty"), {});
  Bytes joint_image(20002, 0);
  joint_image[20000] = 'D';
  joint_image[20001] = 'i';
  WriteBytes(TempPath("joint_image"), joint_image);
  WriteBytes(TempPath("image"), Of("MZ"));
  struct Case {
    const char* name;
    std::string image;
    std::string parts;  // the command line's payload
    Bytes payload;      // what it adds up to
    bool signable;
  };
  Bytes large_then_append = large;
  large_then_append.insert(large_then_append.end(), {0xAB, 0xCD});
  const Case cases[] = {
      {"one large file", "image", TempPath("large"), large, false},
      {"files and bytes, signable", "image", TempPath("empty") + " " + TempPath("large") + " --append ABCD",
       large_then_append, true},
      {"magic made of the image and two parts", "joint_image", "--append 66 --append 66", Of("ff"), false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Bytes expected;
    const auto layout = test.signable ? payload_writer::Layout::kSignable : payload_writer::Layout::kPlain;
    const bool refused = payload_writer::Assemble(ReadBytes(TempPath(test.image)), test.payload, expected, layout) !=
                         payload_writer::AssembleStatus::kAssembled;
    std::remove(TempPath("assembled").c_str());
    EXPECT_EQ(RunCli("assemble --image " + TempPath(test.image) + " --out " + TempPath("assembled") +
                     (test.signable ? " --signable " : " ") + test.parts),
              refused ? 2 : 0);
    if (!refused) {
      EXPECT_EQ(ReadBytes(TempPath("assembled")), expected);
    }
  }
  std::remove(TempPath("assembled").c_str());
  EXPECT_EQ(RunCli("assemble --image " + TempPath("image") + " --out " + TempPath("assembled") + " " +
                   TempPath("large") + " " + TempPath("no such record")),
            2);
  EXPECT_FALSE(std::filesystem::exists(TempPath("assembled"))) << "a record that cannot be read leaves no file";
}

}  // namespace cli
