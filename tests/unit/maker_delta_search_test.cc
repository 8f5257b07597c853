// The delta search: longest matches from the old file's index, and command streams
// that rebuild the new file exactly and stay small on inputs with a known
// best encoding.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/patch_maker/delta_search.h"
#include "tools/patch_maker/payload_check.h"
#include "tools/patch_maker/payload_scan.h"
#include "tools/payload_writer/payload_writer.h"
#include "tools/sample_product/program_model.h"

namespace patch_maker {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Random(std::size_t size, std::uint64_t seed) {
  sample_product::Random random(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = random.Byte();
  return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t size) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(from + size));
}

// A small program and its next release, shaped like the product's files.
std::pair<Bytes, Bytes> ProgramPair() {
  sample_product::Random random(7);
  auto model = sample_product::MakeProgram(random, "Test", "1.0", 0,
                                           {.functions = 120, .mean_function_size = 300, .pointer_table_entries = 80,
                                            .texts = 100, .resource_blocks = 3});
  Bytes old_file = sample_product::Link(model, 96 * 1024);
  sample_product::ApplyRelease(random, model,
                               {.version = "1.1", .build_time = 1, .functions_inserted = 4, .functions_deleted = 2,
                                .functions_rewritten = 6, .functions_patched = 6, .table_entries_inserted = 3,
                                .texts_inserted = 5, .texts_changed = 3, .resource_blocks_inserted = 1,
                                .resource_blocks_changed = 1});
  return {old_file, sample_product::Link(model, 100 * 1024)};
}

TEST(MakerOldFileIndex, FindsEveryLongEnoughMatch) {
  Bytes old_file = Random(20000, 3);
  for (auto& b : old_file) b &= 7;  // many short repeats
  const HashIndex index(old_file);
  sample_product::Random random(4);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    // Texts that begin inside the old file, with a changed byte somewhere.
    const std::uint32_t from = random.Below(20000 - 64);
    Bytes text = Slice(old_file, from, 64);
    text[random.Below(64)] ^= 1;
    std::uint32_t best = 0;
    for (std::size_t at = 0; at < old_file.size(); ++at) {
      std::uint32_t n = 0;
      while (n < text.size() && at + n < old_file.size() && old_file[at + n] == text[n]) ++n;
      best = std::max(best, n);
    }
    const Match match = index.Longest(text, 1000, random.Below(20000));
    // Every match this long is found; a shorter one may be.
    if (best >= HashIndex::kKeyLength + HashIndex::kStride - 1) {
      EXPECT_EQ(match.length, best);
    } else {
      EXPECT_LE(match.length, best);
    }
    ASSERT_LE(match.offset + match.length, old_file.size());
    EXPECT_TRUE(std::equal(text.begin(), text.begin() + match.length, old_file.begin() + match.offset));
  }
}

struct DeltaCase {
  const char* name;
  Bytes old_file;
  Bytes new_file;
  std::size_t largest_stream;  // the stream must be no larger
  DeltaOptions options = {};
};

TEST(MakerDeltaSearch, StreamsRebuildTheNewFileAndStaySmall) {
  const Bytes a = Random(40000, 10), b = Random(40000, 11), c = Random(300, 12);
  const Bytes zeros(100000, 0);
  const auto [program_old, program_new] = ProgramPair();
  Bytes one_changed = a;
  one_changed[20000] ^= 0xFF;
  const std::vector<DeltaCase> cases = {
      // One literal command of length 0: a stream holds at least one command.
      {"both empty", {}, {}, 2},
      {"old empty", {}, c, 2 + 300},
      {"new empty", a, {}, 2},
      // 40000 bytes take two copy commands of at most 32,767 bytes.
      {"identical", a, a, 12},
      {"all new", a, b, 2 + 2 * 40000},
      {"one byte changed", a, one_changed, 6 + 3 + 6},
      {"blocks moved", Join({b, a}), Join({a, b}), 4 * 6},
      {"block moved and cut", a, Join({Slice(a, 30000, 10000), Slice(a, 0, 30000)}), 3 * 6},
      {"runs longer than 32,767 bytes", zeros, Join({zeros, zeros}), 7 * 6},
      {"a run only in the new file", c, Join({c, zeros}), 6 + 2 + 100000 + 2 * 4},
      {"copies from the very end of the old file", Join({b, c}), Join({c, c, c}), 3 * 6},
      {"a match cut short by the old file's end", Join({b, Slice(a, 0, 100)}), a, 6 + 2 + 39900 + 2},
      {"window borders", a, one_changed, 6 + 3 + 6 + 5 * 6, {.window = 7000, .overlap = 300, .follow_length = 8}},
      {"a program and its next release", program_old, program_new, program_new.size() / 2},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const payload_writer::CommandStream stream =
        MakeCommandStream(*IndexOldFile(test.old_file), test.new_file, test.options);
    EXPECT_LE(stream.bytes().size(), test.largest_stream);
    ASSERT_GE(stream.bytes().size(), 2u);
    EXPECT_NE(stream.bytes()[0] | (stream.bytes()[1] << 8), 0x8000) << "would read as a time-stamp-only record";

    // Walk it as the patch program does, and let its engine rebuild the file from it.
    payload_writer::Record record = payload_writer::PatchRecord("t", test.old_file, test.new_file);
    record.stream = stream.bytes();
    const Bytes payload = payload_writer::EncodeRecord(record);
    const PayloadScan scan = ScanPayload(payload, 0);
    ASSERT_EQ(scan.problem, "");
    ASSERT_EQ(scan.records.size(), 1u);
    const EngineRebuild run = RebuildThroughEngine(payload, &test.old_file);
    ASSERT_TRUE(run.rebuilt) << static_cast<int>(run.fate);
    EXPECT_TRUE(*run.rebuilt == test.new_file);
  }
}

}  // namespace
}  // namespace patch_maker
