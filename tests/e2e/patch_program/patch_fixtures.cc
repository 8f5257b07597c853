// Writes the synthetic product files and the patch program files that the
// patch program's end-to-end tests apply.
//
//   patch_fixtures product OUT_DIR
//     OUT_DIR/Tega18-1.0.exe, -2.0.exe, -3.0.exe, -3.0A.exe: the main
//       executable in each version, of the shipped sizes;
//     OUT_DIR/Tega18-other.exe: content no record expects;
//     OUT_DIR/TEGAPR18-old.dll, TEGAPR18-new.dll: the library before and after;
//     OUT_DIR/Slow.dat, Slow-end.dat: the file before and after a slow run.
//   patch_fixtures programs IMAGE OUT_DIR
//     OUT_DIR/shipped.exe: IMAGE with the shipped payload's shape: three
//       chained records for Tega18.exe (flags 0x01, 0x01, 0x00) and one for
//       TEGAPR18.dll (0x01), with the shipped time stamps;
//     OUT_DIR/folders.exe: IMAGE with new-file records whose destination
//       folders are each form the records know: none, a sub-folder, one with
//       a Shift-JIS trail byte 0x5C (ソフト), the Windows folder and a folder
//       below it. Each file holds its own name;
//     OUT_DIR/stamp.exe: IMAGE with a time-stamp-only record for Stamp.txt
//       holding "Stamp.txt", stamped 2007-06-13 13:02:06;
//     OUT_DIR/help_delete.exe, help_new.exe: IMAGE with one record in HELP:
//       the deletion of Gone.txt, or the new file New.txt holding its name.
//   patch_fixtures slow IMAGE RECORDS OUT_FILE
//     OUT_FILE: IMAGE with a chain of RECORDS (odd) no-backup records that
//       turn Slow.dat into Slow-end.dat and back, record k described as
//       "時間のかかる更新 (k/RECORDS)", each passing through every percent: a
//       run long enough to act on its window while it works. Its length is
//       that of the window's drawing, which the caller knows.
//   patch_fixtures race IMAGE OUT_DIR
//     OUT_DIR/BIG.BIN: a file of 48 MiB;
//     OUT_DIR/race_big.exe: IMAGE with a patch record for SUB\BIG.BIN that
//       rebuilds it into a new version, keeping a backup;
//     OUT_DIR/race_stamp.exe: IMAGE with a time-stamp-only record for
//       SUB\BIG.BIN, stamped 2007-06-13 13:02:06;
//     OUT_DIR/race_small.exe: IMAGE with 40 new-file records F01.TXT to
//       F40.TXT in SUB, each holding its own name: a run of many short records.
//
// The versions are pseudo-random bytes, each made from the one before by
// rewriting a few stretches and growing or cutting the tail, so the records
// hold both copy and literal commands.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/text_posix.h"
#include "tools/payload_writer/payload_writer.h"

namespace {

using payload_writer::Bytes;
using payload_writer::ByteView;
using payload_writer::TimeStamp;

constexpr std::uint32_t kSlowLength = 30'000;

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint8_t Byte() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint8_t>(state_ >> 24);
  }

 private:
  std::uint64_t state_;
};

Bytes RandomBytes(std::size_t length, std::uint64_t seed) {
  Random random(seed);
  Bytes bytes(length);
  for (auto& b : bytes) b = random.Byte();
  return bytes;
}

// `from` with 200 bytes rewritten in every 64 KiB stretch (starting at a
// different place for each seed) and its tail grown with new bytes or cut,
// to `length` bytes.
Bytes NextVersion(const Bytes& from, std::size_t length, std::uint64_t seed) {
  Random random(seed);
  Bytes next = from;
  next.resize(length);
  for (std::size_t at = from.size(); at < length; ++at) next[at] = random.Byte();
  for (std::size_t block = (seed * 4096) % 65536; block + 200 <= length; block += 65536) {
    for (std::size_t i = 0; i < 200; ++i) next[block + i] = random.Byte();
  }
  return next;
}

struct Product {
  Bytes v10, v20, v30, v30a, other, library_old, library_new, slow, slow_end;
};

Product MakeProduct() {
  Product p;
  p.v10 = RandomBytes(2'761'728, 1);
  p.v20 = NextVersion(p.v10, 2'768'896, 2);
  p.v30 = NextVersion(p.v20, 2'762'752, 3);
  p.v30a = NextVersion(p.v30, 2'762'752, 4);
  p.other = p.v10;
  p.other[1000] ^= 0xFF;
  p.library_old = RandomBytes(479'232, 5);
  p.library_new = NextVersion(p.library_old, 631'296, 6);
  p.slow = RandomBytes(kSlowLength, 7);
  // One byte changed in every 300, so that every record passes through each
  // percent with a command of its own.
  p.slow_end = p.slow;
  for (std::size_t at = 299; at < p.slow_end.size(); at += 300) p.slow_end[at] ^= 0xFF;
  return p;
}

bool WriteFile(const std::string& path, ByteView bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

bool ReadFile(const std::string& path, Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bytes.clear();
  char chunk[65536];
  std::size_t count;
  while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + count);
  std::fclose(file);
  return true;
}

void Append(Bytes& payload, const payload_writer::Record& record) {
  Bytes encoded = payload_writer::EncodeRecord(record);
  payload.insert(payload.end(), encoded.begin(), encoded.end());
}

payload_writer::Record ShippedRecord(const char* target, ByteView from, ByteView to, std::uint8_t flags,
                                     TimeStamp time) {
  auto record = payload_writer::PatchRecord(target, from, to, flags);
  record.description = platform::Utf8ToCp932("アップデート Ver1.0 → Ver3.0A").value();
  record.time = time;
  return record;
}

Bytes ShippedPayload(const Product& p) {
  Bytes payload;
  Append(payload, ShippedRecord("Tega18.exe", p.v10, p.v20, 0x01, {2007, 6, 13, 13, 2, 6}));
  Append(payload, ShippedRecord("Tega18.exe", p.v20, p.v30, 0x01, {2007, 10, 10, 9, 30, 58}));
  Append(payload, ShippedRecord("Tega18.exe", p.v30, p.v30a, 0x00, {2007, 10, 24, 14, 48, 26}));
  Append(payload, ShippedRecord("TEGAPR18.dll", p.library_old, p.library_new, 0x01, {2007, 5, 30, 14, 59, 14}));
  return payload;
}

Bytes SlowPayload(const Bytes& start, const Bytes& end, int records) {
  Bytes payload;
  for (int k = 1; k <= records; ++k) {
    bool forth = k % 2 == 1;
    auto record = payload_writer::PatchRecord("Slow.dat", forth ? start : end, forth ? end : start,
                                              patch::format::kNoBackupFlag);
    std::string description = "時間のかかる更新 (" + std::to_string(k) + "/" + std::to_string(records) + ")";
    record.description = platform::Utf8ToCp932(description).value();
    Append(payload, record);
  }
  return payload;
}

// destination folder (UTF-8), target name
constexpr const char* kPlacedFiles[][2] = {
    {"", "Here.txt"}, {"HELP", "Help.txt"}, {"ソフト", "Soft.txt"}, {"*", "Win.txt"}, {"*\\SYSTEM", "Sys.txt"},
};

Bytes FoldersPayload() {
  Bytes payload;
  for (const auto& [folder, name] : kPlacedFiles) {
    std::string text(name);
    auto record = payload_writer::NewFileRecord(name, Bytes(text.begin(), text.end()));
    record.destination_folder = platform::Utf8ToCp932(folder).value();
    Append(payload, record);
  }
  return payload;
}

Bytes Named(std::string_view name) { return Bytes(name.begin(), name.end()); }

Bytes OneRecord(payload_writer::Record record, const char* folder = "") {
  record.destination_folder = folder;
  Bytes payload;
  Append(payload, record);
  return payload;
}

bool WriteProgram(const Bytes& image, const Bytes& payload, const std::string& path) {
  Bytes file;
  if (payload_writer::Assemble(image, payload, file) != payload_writer::AssembleStatus::kAssembled) {
    std::fprintf(stderr, "patch_fixtures: the image holds the record magic at or after offset 20000\n");
    return false;
  }
  return WriteFile(path, file);
}

constexpr std::size_t kBigLength = std::size_t{48} << 20;
constexpr int kSmallRecords = 40;

Bytes SmallRecordsPayload() {
  Bytes payload;
  for (int k = 1; k <= kSmallRecords; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "F%02d.TXT", k);
    auto record = payload_writer::NewFileRecord(name, Named(name));
    record.destination_folder = "SUB";
    Append(payload, record);
  }
  return payload;
}

bool WriteRacePrograms(const Bytes& image, const std::string& dir) {
  const Bytes big = RandomBytes(kBigLength, 11);
  const Bytes big_next = NextVersion(big, kBigLength, 12);
  return WriteFile(dir + "BIG.BIN", big) &&
         WriteProgram(image, OneRecord(payload_writer::PatchRecord("BIG.BIN", big, big_next), "SUB"),
                      dir + "race_big.exe") &&
         WriteProgram(image,
                      OneRecord(payload_writer::TimeStampOnlyRecord("BIG.BIN", big, {2007, 6, 13, 13, 2, 6}), "SUB"),
                      dir + "race_stamp.exe") &&
         WriteProgram(image, SmallRecordsPayload(), dir + "race_small.exe");
}

int Usage() {
  std::fprintf(stderr,
               "usage: patch_fixtures product OUT_DIR | patch_fixtures programs IMAGE OUT_DIR |\n"
               "       patch_fixtures slow IMAGE RECORDS OUT_FILE | patch_fixtures race IMAGE OUT_DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  Product product = MakeProduct();
  if (std::strcmp(argv[1], "product") == 0 && argc == 3) {
    std::string dir = std::string(argv[2]) + "/";
    bool ok = WriteFile(dir + "Tega18-1.0.exe", product.v10) && WriteFile(dir + "Tega18-2.0.exe", product.v20) &&
              WriteFile(dir + "Tega18-3.0.exe", product.v30) && WriteFile(dir + "Tega18-3.0A.exe", product.v30a) &&
              WriteFile(dir + "Tega18-other.exe", product.other) &&
              WriteFile(dir + "TEGAPR18-old.dll", product.library_old) &&
              WriteFile(dir + "TEGAPR18-new.dll", product.library_new) && WriteFile(dir + "Slow.dat", product.slow) &&
              WriteFile(dir + "Slow-end.dat", product.slow_end);
    if (!ok) std::fprintf(stderr, "patch_fixtures: cannot write the product files into %s\n", argv[2]);
    return ok ? 0 : 1;
  }
  if (std::strcmp(argv[1], "programs") == 0 && argc == 4) {
    Bytes image;
    if (!ReadFile(argv[2], image)) {
      std::fprintf(stderr, "patch_fixtures: cannot read %s\n", argv[2]);
      return 1;
    }
    std::string dir = std::string(argv[3]) + "/";
    bool ok = WriteProgram(image, ShippedPayload(product), dir + "shipped.exe") &&
              WriteProgram(image, FoldersPayload(), dir + "folders.exe") &&
              WriteProgram(image, OneRecord(payload_writer::TimeStampOnlyRecord("Stamp.txt", Named("Stamp.txt"),
                                                                                {2007, 6, 13, 13, 2, 6})),
                           dir + "stamp.exe") &&
              WriteProgram(image, OneRecord(payload_writer::DeleteRecord("Gone.txt"), "HELP"),
                           dir + "help_delete.exe") &&
              WriteProgram(image, OneRecord(payload_writer::NewFileRecord("New.txt", Named("New.txt")), "HELP"),
                           dir + "help_new.exe");
    return ok ? 0 : 1;
  }
  if (std::strcmp(argv[1], "race") == 0 && argc == 4) {
    Bytes image;
    if (!ReadFile(argv[2], image)) {
      std::fprintf(stderr, "patch_fixtures: cannot read %s\n", argv[2]);
      return 1;
    }
    return WriteRacePrograms(image, std::string(argv[3]) + "/") ? 0 : 1;
  }
  if (std::strcmp(argv[1], "slow") == 0 && argc == 5) {
    Bytes image;
    int records = std::atoi(argv[3]);
    if (records < 1 || records % 2 == 0) return Usage();
    if (!ReadFile(argv[2], image)) {
      std::fprintf(stderr, "patch_fixtures: cannot read %s\n", argv[2]);
      return 1;
    }
    return WriteProgram(image, SlowPayload(product.slow, product.slow_end, records), argv[4]) ? 0 : 1;
  }
  return Usage();
}
