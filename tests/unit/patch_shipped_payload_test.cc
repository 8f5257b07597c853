// The shipped payload's shape on small synthetic files: three chained records
// for the main executable (optional, optional, not optional) and an optional
// one for the library. One payload serves every installed version, and the
// backup of the main executable tells the front end that the update happened.
// The fault sweep then fails every platform call in turn, and the kill sweep
// looks at the files as a kill at each instant would leave them.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/unit/patch_test_support.h"

namespace {

using namespace patch_test;
using payload_writer::Record;
using testing_support::Sjis;

struct Versions {
  Bytes v10 = Content(2761, 10), v20 = Content(2768, 20), v30 = Content(2762, 30), v30a = Content(2762, 31);
  Bytes lib_old = Content(479, 40), lib_new = Content(631, 41);
  Bytes unknown = Content(2761, 99);
};

Bytes ShippedPayload(const Versions& v) {
  auto record = [](std::string target, const Bytes& from, const Bytes& to, std::uint8_t flags,
                   payload_writer::TimeStamp time) {
    Record r = payload_writer::PatchRecord(std::move(target), from, to, flags);
    r.description = Sjis("アップデート Ver1.0 → Ver3.0A");
    r.time = time;
    return r;
  };
  return Payload({record("Tega18.exe", v.v10, v.v20, 0x01, {2007, 6, 13, 13, 2, 6}),
                  record("Tega18.exe", v.v20, v.v30, 0x01, {2007, 10, 10, 9, 30, 58}),
                  record("Tega18.exe", v.v30, v.v30a, 0x00, {2007, 10, 24, 14, 48, 26}),
                  record("TEGAPR18.dll", v.lib_old, v.lib_new, 0x01, {2007, 5, 30, 14, 59, 14})});
}

TEST(ShippedPayload, BackupsAndOutcomeForEveryStartingVersion) {
  const Versions v;
  const Box finished{"1", Sjis("正常終了"), Sjis("ファイルアップデート"), "0"};
  const Box mismatch = Warning("0", kFolder + "Tega18.exe", "CRCが一致しません");
  struct Row {
    const char* name;
    Bytes exe_before;
    std::optional<Bytes> lib_before;
    bool succeeds;
    Bytes exe_after;
    std::optional<Bytes> exe_backup;
    std::optional<Bytes> lib_after, lib_backup;
    Box last_box;
  };
  const Row rows[] = {
      {"Ver1.0", v.v10, v.lib_old, true, v.v30a, v.v30, v.lib_new, v.lib_old, finished},
      {"Ver2.0", v.v20, v.lib_old, true, v.v30a, v.v30, v.lib_new, v.lib_old, finished},
      {"Ver3.0", v.v30, v.lib_old, true, v.v30a, v.v30, v.lib_new, v.lib_old, finished},
      {"already updated", v.v30a, v.lib_new, false, v.v30a, std::nullopt, v.lib_new, std::nullopt, mismatch},
      {"unknown content", v.unknown, v.lib_old, false, v.unknown, std::nullopt, v.lib_old, std::nullopt, mismatch},
      {"library of unknown content", v.v10, v.unknown, true, v.v30a, v.v30, v.unknown, std::nullopt, finished},
      {"library missing: the marker is still left", v.v20, std::nullopt, false, v.v30a, v.v30, std::nullopt,
       std::nullopt, Warning("0", kFolder + "TEGAPR18.dll", "ファイルがオープンできません")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Machine m;
    m.InstallProgram(ShippedPayload(v));
    m.AddFile("Tega18.exe", row.exe_before);
    if (row.lib_before) m.AddFile("TEGAPR18.dll", *row.lib_before);

    EXPECT_EQ(m.Run() == 0, row.succeeds);
    EXPECT_EQ(m.File("Tega18.exe"), row.exe_after);
    EXPECT_EQ(m.File("TEGA18.OLD"), row.exe_backup);
    EXPECT_EQ(m.File("TEGAPR18.dll"), row.lib_after);
    EXPECT_EQ(m.File("TEGAPR18.OLD"), row.lib_backup);
    EXPECT_EQ(m.Boxes().back(), row.last_box);
    EXPECT_EQ(m.Count("MessageBox"), 1u);
  }
}

TEST(ShippedPayload, SkippedRecordsShowTheSkipTextAndRunTheBar) {
  const Versions v;
  Machine m;
  m.InstallProgram(ShippedPayload(v));
  m.AddFile("Tega18.exe", v.v30);
  m.AddFile("TEGAPR18.dll", v.lib_old);
  ASSERT_EQ(m.Run(), 0);
  const std::string skipping = Sjis("CRC相違(読み飛ばし中)");
  EXPECT_EQ(m.Texts(902), std::vector<std::string>({skipping, skipping, Sjis("ファイルサイズ : 2762 ﾊﾞｲﾄ"),
                                                    Sjis("ファイルサイズ : 631 ﾊﾞｲﾄ")}));
  EXPECT_EQ(m.Count("StepBar"), 400u);
  EXPECT_EQ(m.Count("CreateNew"), 2u) << "skipped records open nothing";
}

// Fail each platform call of a whole run in turn. Nothing crashes; every
// target keeps its previous or its new version, whole; a run that does not end
// with its success box ends with a warning and a failure code; nothing stays
// open or allocated.
TEST(ShippedPayload, FaultSweepOverEveryPlatformCall) {
  const Versions v;
  const std::vector<Bytes> exe_versions{v.v10, v.v20, v.v30, v.v30a};
  const std::vector<Bytes> lib_versions{v.lib_old, v.lib_new};
  auto is_one_of = [](const std::optional<Bytes>& file, const std::vector<Bytes>& versions) {
    return file && std::find(versions.begin(), versions.end(), *file) != versions.end();
  };
  auto prepare = [&](Machine& m) {
    m.InstallProgram(ShippedPayload(v));
    m.AddFile("Tega18.exe", v.v10);
    m.AddFile("TEGAPR18.dll", v.lib_old);
  };
  Machine clean;
  prepare(clean);
  ASSERT_EQ(clean.Run(), 0);
  const std::size_t calls = clean.fake.recorder.failable_calls();
  ASSERT_GT(calls, 40u);

  const Box finished{"1", Sjis("正常終了"), Sjis("ファイルアップデート"), "0"};
  for (std::size_t k = 1; k <= calls; ++k) {
    SCOPED_TRACE(testing::Message() << "failing call " << k);
    Machine m;
    prepare(m);
    m.fake.recorder.FailCallNumber(m.fake.recorder.failable_calls() + k);
    // A refusal that no other program's hold explains (ERROR_WRITE_PROTECT):
    // an access denied would be waited for as a held file.
    m.fake.files.SetForcedErrorCode(19);
    int code = m.Run();

    auto boxes = m.Boxes();
    ASSERT_FALSE(boxes.empty());
    std::string failed;
    for (const auto& call : m.fake.recorder.calls()) {
      if (call.failed) failed = call.name;
    }
    // A refused time stamp is only reported; a failed search for a backup
    // that is not there anyway changes nothing; where the backup cannot be
    // made a second name of the target (the attributes query or the link
    // fails), the target moves to its backup name instead, and so it does
    // when the one-step replacement after the link is refused. Every other
    // failure stops.
    if (failed == "SetLastWriteTime" || failed == "Attributes" || failed == "Link") {
      EXPECT_EQ(code, 0) << failed;
    } else if (failed != "Find" && failed != "MoveReplacing") {
      EXPECT_NE(code, 0) << failed;
    }
    if (code == 0) {
      EXPECT_EQ(boxes.back(), finished);
      EXPECT_EQ(m.File("Tega18.exe"), v.v30a);
      EXPECT_EQ(m.File("TEGAPR18.dll"), v.lib_new);
    } else {
      EXPECT_EQ(boxes.back().type, "48");
    }
    EXPECT_TRUE(is_one_of(m.File("Tega18.exe"), exe_versions));
    EXPECT_TRUE(is_one_of(m.File("TEGAPR18.dll"), lib_versions));
    if (m.File("Tega18.OLD")) {
      EXPECT_TRUE(is_one_of(m.File("Tega18.OLD"), exe_versions));
    }
    EXPECT_EQ(m.fake.files.OpenHandles(), 0u);
    EXPECT_EQ(m.fake.files.Mappings(), 0u);
    EXPECT_EQ(m.Count("CreateProgressWindow"), m.Count("DestroyWindow"));
  }
}

// Kill the run at any instant, from every installed version: before each
// platform call the files are as a kill at that instant would leave them,
// with no clean-up. Each target then names one of its versions, whole, under
// its own name, and each backup holds a version its target had, with the
// time stamp it had.
TEST(ShippedPayload, KillSweepOverEveryPlatformCall) {
  const Versions v;
  struct Target {
    const char* name;
    const char* backup;
    std::vector<Bytes> versions;
    std::set<std::pair<Bytes, std::uint64_t>> states_seen;  // content and last-write time
  };
  const Bytes starts[] = {v.v10, v.v20, v.v30, v.v30a};
  for (std::size_t start = 0; start < std::size(starts); ++start) {
    SCOPED_TRACE(testing::Message() << "installed version " << start);
    Machine m;
    m.InstallProgram(ShippedPayload(v));
    m.AddFile("Tega18.exe", starts[start]);
    m.AddFile("TEGAPR18.dll", v.lib_old);
    Target targets[] = {{"Tega18.exe", "Tega18.OLD", {v.v10, v.v20, v.v30, v.v30a}, {}},
                        {"TEGAPR18.dll", "TEGAPR18.OLD", {v.lib_old, v.lib_new}, {}}};
    std::size_t instant = 0;
    auto look = [&] {
      ++instant;
      for (auto& target : targets) {
        auto state = [&](const char* name) -> std::optional<std::pair<Bytes, std::uint64_t>> {
          auto bytes = m.File(name);
          if (!bytes) return std::nullopt;
          return std::pair{*bytes, m.fake.files.LastWrite(kFolder + name)->ticks};
        };
        auto now = state(target.name);
        ASSERT_TRUE(now) << target.name << " is missing at instant " << instant;
        EXPECT_NE(std::find(target.versions.begin(), target.versions.end(), now->first), target.versions.end())
            << target.name << " is not a whole version at instant " << instant;
        target.states_seen.insert(*now);
        if (auto backup = state(target.backup)) {
          EXPECT_TRUE(target.states_seen.count(*backup))
              << target.backup << " holds no state of its target at instant " << instant;
        }
      }
    };
    m.fake.recorder.Watch(look);
    m.Run();
    m.fake.recorder.Watch(nullptr);
    look();
    EXPECT_GT(instant, 40u);
  }
}

}  // namespace
