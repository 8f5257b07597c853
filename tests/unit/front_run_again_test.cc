// An update stopped part-way, then run again: the front end and the patch
// program's own engine over one fake machine. Whatever stopped the first
// run (another program holding a file, a kill at any instant, a full disk),
// the second run, once the cause is gone, ends as a run never stopped: the
// same outcome, the same files, the success marker deleted.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "front_end/DirSel_UpdateRun.h"
#include "patch_program/main.h"
#include "platform/error_codes.h"
#include "tests/fake/fake_front_platform.h"
#include "tests/fake/fake_patch_ui.h"
#include "tests/fake/fake_system.h"
#include "tools/payload_writer/payload_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using front_end::UpdateOutcome;
using Kind = front_end::UpdateOutcome::Kind;
using Files = std::map<std::string, Bytes>;

const std::string kFolder = "C:\\ZUZAROD\\TEGA18\\";

Bytes Of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Versions of the product's files, and the payload that takes the old ones
// to the new: an optional library, a new data file, the main executable
// last (required, its backup the success marker).
struct Product {
  Bytes exe_old = Of("Tega18 version 3.0, the program itself");
  Bytes exe_new = Of("Tega18 version 3.0A, the program itself, improved");
  Bytes lib_old = Of("TEGAPR18 library 3.0");
  Bytes lib_new = Of("TEGAPR18 library 3.0A with more in it");
  Bytes data = Of("tables of 3.0A");

  Bytes PatchProgramFile() const {
    namespace pw = payload_writer;
    Bytes payload;
    for (const pw::Record& record : {pw::PatchRecord("TEGAPR18.DLL", lib_old, lib_new, patch::format::kOptionalFlag),
                                     pw::NewFileRecord("TABLES.DAT", data),
                                     pw::PatchRecord("Tega18.exe", exe_old, exe_new, 0)}) {
      Bytes encoded = pw::EncodeRecord(record);
      payload.insert(payload.end(), encoded.begin(), encoded.end());
    }
    Bytes file;
    pw::Assemble(Of("MZ stand-in image"), payload, file);
    return file;
  }
};

// A front end in D:\ carrying the patch program, and an installed product;
// the patch program it starts is the real one, over the same files.
struct Machine {
  fake::FakeFrontPlatform p;
  fake::FakeSystem patch_system{p.recorder};
  fake::FakeClock patch_clock{p.recorder};
  fake::FakePatchUi patch_ui{p.recorder};
  // Called as each call of the patch program's run begins.
  std::function<void()> during_patch;
  // Another program's handle of a file, opened without delete sharing.
  std::optional<platform::FileHandle> holder;

  explicit Machine(const Product& product) {
    p.system.module_path = "D:\\Update.exe";
    p.files.AddFolder("D:\\");
    p.files.AddFile(kFolder + "Tega18.exe", product.exe_old);
    p.files.AddFile(kFolder + "TEGAPR18.DLL", product.lib_old);
    p.resources.AddOwnResource("PATCHDAT", "PATCH", product.PatchProgramFile());
  }

  UpdateOutcome Run() {
    p.processes.Script(fake::ScriptedProcess::Runs(0, [this](const platform::StartRequest&) {
      platform::PatchPlatform view{p.files, patch_clock, patch_system, patch_ui};
      p.recorder.Watch(during_patch);
      const int code = patch::RunPatchProgram(view);
      p.recorder.Watch(nullptr);
      p.recorder.Heal();  // a kill ends with the patch program; the front end goes on
      return static_cast<std::uint32_t>(code);
    }));
    auto view = p.View();
    UpdateOutcome outcome = front_end::UpdateInstallFolder(view, kFolder);
    EXPECT_EQ(p.files.OpenHandles(), holder ? 1u : 0u);
    EXPECT_EQ(p.files.Mappings(), 0u);
    return outcome;
  }

  Files Folder() const {
    Files files;
    for (auto& [name, bytes] : p.files.Snapshot()) {
      if (name.rfind(kFolder, 0) == 0) files[name.substr(kFolder.size())] = bytes;
    }
    return files;
  }
};

// Every call of the patch program that could change a file fails from the
// chosen instant on: nothing changes after it, as after a kill, and the
// system closes what the program held.
void KillAt(fake::Recorder& recorder, std::size_t instant, std::size_t& count) {
  if (++count != instant) return;
  for (const char* name : {"OpenForReading", "OpenForWritingInPlace", "CreateNew", "Read", "Write", "Flush",
                           "SetLastWriteTime", "Delete", "Move", "MoveReplacing", "Link", "MapForReading", "Size"}) {
    recorder.FailAll(name);
  }
}

TEST(UpdateRunAgain, AStoppedUpdateRunAgainEndsAsOneNeverStopped) {
  const Product product;
  Machine never_stopped(product);
  ASSERT_EQ(never_stopped.Run(), (UpdateOutcome{Kind::kUpdated, ""}));
  const Files updated = never_stopped.Folder();
  ASSERT_EQ(updated.at("Tega18.exe"), product.exe_new);
  ASSERT_EQ(updated.at("TEGAPR18.DLL"), product.lib_new);
  ASSERT_EQ(updated.at("TABLES.DAT"), product.data);
  ASSERT_FALSE(updated.count("TEGA18.OLD") || updated.count("Tega18.OLD"));
  const std::size_t patch_calls = [&] {
    Machine counted(product);
    std::size_t count = 0;
    counted.during_patch = [&count] { ++count; };
    counted.Run();
    return count;
  }();
  ASSERT_GT(patch_calls, 20u);

  struct Row {
    std::string name;
    std::function<void(Machine&, std::size_t& count)> stop;  // set before the first run
    std::function<void(Machine&)> heal;                      // before the second
  };
  std::vector<Row> rows;
  for (const char* held : {"TEGAPR18.DLL", "TABLES.DAT", "Tega18.exe"}) {
    rows.push_back({std::string("held by another program: ") + held,
                    [held](Machine& m, std::size_t&) { m.p.files.Hold(kFolder + held, 1000); },
                    [held](Machine& m) { m.p.files.Hold(kFolder + held, 0); }});
  }
  for (const char* opened : {"TEGAPR18.DLL", "Tega18.exe"}) {
    rows.push_back({std::string("open in another program: ") + opened,
                    [opened](Machine& m, std::size_t&) { m.holder = m.p.files.OpenForReading(kFolder + opened); },
                    [](Machine& m) {
                      m.p.files.Close(*m.holder);
                      m.holder.reset();
                    }});
  }
  for (std::size_t instant = 1; instant <= patch_calls; ++instant) {
    rows.push_back({"killed at the patch program's call " + std::to_string(instant),
                    [instant](Machine& m, std::size_t& count) {
                      m.during_patch = [&m, &count, instant] { KillAt(m.p.recorder, instant, count); };
                    },
                    [](Machine& m) { m.during_patch = nullptr; }});
  }
  for (std::size_t write = 1; write <= 3; ++write) {
    rows.push_back({"disk full at the patch program's write " + std::to_string(write),
                    [write](Machine& m, std::size_t&) {
                      m.p.files.SetErrorCode(platform::error_codes::kErrorDiskFull);
                      m.during_patch = [&m, write] { m.p.recorder.FailNth("Write", write); };
                    },
                    [](Machine& m) {
                      m.during_patch = nullptr;
                      m.p.files.SetErrorCode(0);
                    }});
  }

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Machine m(product);
    std::size_t count = 0;
    row.stop(m, count);
    const UpdateOutcome first = m.Run();
    if (first.kind == Kind::kUpdated) {
      // Stopped only once the update had taken place.
      EXPECT_EQ(m.Folder(), updated);
      continue;
    }
    EXPECT_EQ(first.kind, Kind::kNotUpdated);
    row.heal(m);
    EXPECT_EQ(m.Run(), (UpdateOutcome{Kind::kUpdated, ""}));
    EXPECT_EQ(m.Folder(), updated);
  }
}

}  // namespace
