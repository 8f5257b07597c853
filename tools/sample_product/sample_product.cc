/*
 * Builds two synthetic programs, an exe and a DLL, and links them at chosen points of their
 * release history into the files of four version folders. Each program is one model that
 * ApplyRelease edits in place, so every Link captures the releases applied so far and the order of
 * the calls decides the contents. Fixed seeds and fixed dates keep the result repeatable.
 */
#include "tools/sample_product/sample_product.h"

#include "tools/sample_product/program_model.h"

namespace sample_product {
namespace {

// Seconds since 1970 for the link time in the file header (UTC, no time zone
// involved, so the bytes do not depend on the machine).
std::uint32_t BuildTime(const LocalTime& t) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day comes last, where it shifts no month start.
  const int y = t.month <= 2 ? t.year - 1 : t.year;
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0 for March, 31
  // for April, 61 for May. For 2007-03-20 the sum is 733041 + 0 + 19 = 733060.
  const int era_day = (y * 365 + y / 4 - y / 100 + y / 400) + (153 * ((t.month + 9) % 12) + 2) / 5 + t.day - 1;
  const int days = era_day - 719468;  // days from 0000-03-01 to 1970-01-01
  // 733060 - 719468 gives day 13592, and 10:00:00 on it gives 1174384800. The sum is formed in
  // int, so dates must stay before 19 January 2038.
  return static_cast<std::uint32_t>(days * 86400 + t.hour * 3600 + t.minute * 60 + t.second);
}

constexpr LocalTime kExe10{2007, 3, 20, 10, 0, 0};
constexpr LocalTime kExe20{2007, 6, 13, 13, 2, 6};
constexpr LocalTime kExe30{2007, 10, 10, 9, 30, 58};
constexpr LocalTime kExe30A{2007, 10, 24, 14, 48, 26};
constexpr LocalTime kDllOld{2007, 3, 20, 10, 0, 0};
constexpr LocalTime kDllNew{2007, 5, 30, 14, 59, 14};

}  // namespace

std::vector<ProductFile> BuildSampleProduct() {
  std::vector<ProductFile> files;

  // One generator runs through MakeProgram and the exe's releases, so a changed count or an added
  // draw can alter every later exe version.
  Random exe_random(0x7E6A18E0u);
  ProgramModel exe = MakeProgram(exe_random, "Tega18", "1.0", BuildTime(kExe10),
                                 {.functions = 2600, .mean_function_size = 560, .pointer_table_entries = 3000,
                                  .texts = 4000, .resource_blocks = 70});
  files.push_back({"v1.0", "Tega18.exe", Link(exe, 2'761'728), kExe10});
  ApplyRelease(exe_random, exe,
               {.version = "2.0", .build_time = BuildTime(kExe20), .functions_inserted = 8, .functions_deleted = 3,
                .functions_rewritten = 20, .functions_patched = 40, .table_entries_inserted = 20,
                .texts_inserted = 40, .texts_changed = 6, .resource_blocks_inserted = 1, .resource_blocks_changed = 2});
  files.push_back({"v2.0", "Tega18.exe", Link(exe, 2'768'896), kExe20});
  ApplyRelease(exe_random, exe,
               {.version = "3.0", .build_time = BuildTime(kExe30), .functions_inserted = 4, .functions_deleted = 8,
                .functions_rewritten = 15, .functions_patched = 30, .table_entries_inserted = 8,
                .texts_inserted = 15, .texts_changed = 4, .resource_blocks_inserted = 0, .resource_blocks_changed = 1});
  files.push_back({"v3.0", "Tega18.exe", Link(exe, 2'762'752), kExe30});
  // 3.0A: a fix release of the same size: operands change, nothing moves
  // but the texts behind the longer version line.
  ApplyRelease(exe_random, exe,
               {.version = "3.0A", .build_time = BuildTime(kExe30A), .functions_inserted = 0, .functions_deleted = 0,
                .functions_rewritten = 3, .functions_patched = 25, .table_entries_inserted = 0,
                .texts_inserted = 0, .texts_changed = 0, .resource_blocks_inserted = 0, .resource_blocks_changed = 0});
  files.push_back({"v3.0A", "Tega18.exe", Link(exe, 2'762'752), kExe30A});

  // A generator of its own keeps the DLL bytes independent of edits to the exe's history.
  Random dll_random(0x7E6A9218u);
  ProgramModel dll = MakeProgram(dll_random, "TEGAPR18", "1.0", BuildTime(kDllOld),
                                 {.functions = 520, .mean_function_size = 480, .pointer_table_entries = 400,
                                  .texts = 900, .resource_blocks = 12});
  // Must be linked before ApplyRelease changes the model, as the old state cannot be had from it
  // afterwards.
  const std::vector<std::uint8_t> old_dll = Link(dll, 479'232);
  ApplyRelease(dll_random, dll,
               {.version = "1.1", .build_time = BuildTime(kDllNew), .functions_inserted = 160, .functions_deleted = 10,
                .functions_rewritten = 60, .functions_patched = 30, .table_entries_inserted = 120,
                .texts_inserted = 300, .texts_changed = 30, .resource_blocks_inserted = 4, .resource_blocks_changed = 2});
  const std::vector<std::uint8_t> new_dll = Link(dll, 631'296);
  // The first three folders share identical DLL bytes and stamp; only the exe differs between
  // them.
  for (const char* folder : {"v1.0", "v2.0", "v3.0"}) files.push_back({folder, "TEGAPR18.dll", old_dll, kDllOld});
  files.push_back({"v3.0A", "TEGAPR18.dll", new_dll, kDllNew});
  return files;
}

}  // namespace sample_product
