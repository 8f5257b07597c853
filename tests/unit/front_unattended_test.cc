// Update.exe /SILENT and /VERYSILENT over the recording fake: the update run
// of the main window without windows, the exit code of each way it ends, and
// the log's lines.
#include <gtest/gtest.h>

#include <algorithm>

#include "front_end/Unattended.h"
#include "tests/fake/fake_front_platform.h"
#include "tests/support/sjis.h"

namespace {

using testing_support::Sjis;
using Lines = std::vector<std::string>;

const std::string kFolder = "C:\\ZUZAROD\\TEGA18\\";
const std::string kProgram = kFolder + "TEGA1830Patch.EXE";
const std::string kLogPath = "C:\\logs\\update.log";

// The log's file: its lines as given, without the time (which is fixed).
class FakeLogFile : public front_end::LogFile {
 public:
  bool openable = true;
  std::vector<std::string> opened;
  Lines lines;

  bool Open(platform::TextView path) override {
    opened.emplace_back(path);
    return openable;
  }
  void Append(platform::TextView line) override {
    const std::string kStamp = "2026-04-01 09:05:07 ";
    ASSERT_EQ(line.substr(0, kStamp.size()), kStamp);
    lines.emplace_back(line.substr(kStamp.size()));
  }
  platform::SystemTime LocalTime() override { return {2026, 4, 3, 1, 9, 5, 7, 250}; }
};

// An installed product and a front end carrying the patch program.
struct Unattended {
  fake::FakeFrontPlatform p;
  FakeLogFile log;

  Unattended() {
    p.system.module_path = "D:\\Update.exe";
    p.files.AddFolder("D:\\");
    p.files.AddFile(kFolder + "TEGA18.EXE", "version 1.0");
    p.resources.AddOwnResource("PATCHDAT", "PATCH", {'M', 'Z'});
  }
  // The patch program: the boxes it writes, one per poll, its changes and
  // its exit code.
  void Patch(std::vector<std::string> boxes, std::function<std::uint32_t(fake::FakeFiles&)> run) {
    auto process = fake::ScriptedProcess::Runs(2, [this, run](const platform::StartRequest&) { return run(p.files); });
    process.output = std::move(boxes);
    p.processes.Script(std::move(process));
  }
  int Run(const std::string& arguments) {
    auto line = front_end::ParseCommandLine(arguments);
    EXPECT_FALSE(line.refused);
    return front_end::RunUnattended(line, arguments, p.View(), log);
  }
};

std::uint32_t Update(fake::FakeFiles& files) {
  files.Move(kFolder + "TEGA18.EXE", kFolder + "Tega18.OLD");
  files.AddFile(kFolder + "Tega18.exe", "version 3.0A");
  return 0;
}

TEST(Unattended, UpdatedRunLogsEveryStep) {
  Unattended run;
  // A line may reach the pipe in pieces.
  run.Patch({Sjis("ファイルアップデート\t正常"), Sjis("終了\r\n")}, Update);

  EXPECT_EQ(run.Run(" /VERYSILENT /LOG=" + kLogPath), 0);

  EXPECT_EQ(run.log.opened, Lines{kLogPath});
  Lines expected = {
      "Update.exe /VERYSILENT /LOG=" + kLogPath,
      "install folder: " + kFolder,
      "check: the install folder exists: yes",
      "check: TEGA18.EXE is in the install folder: yes",
      "check: the product is not running: yes",
      "check: the patch program is at hand: yes",
      "check: no link in the install folder tree: yes",
      "start: \"" + kProgram + "\" /FRONTENDQUIET",
      Sjis("patch program box: ファイルアップデート | 正常終了"),
      "ended: exit code 0",
      "check: the update took place (exit code 0 and TEGA18.OLD there after the run): yes",
      "completion window: the update took place",
      "Update.exe exit code 0",
  };
  EXPECT_EQ(run.log.lines, expected);
  // The patch program was started quietly, its output to the pipe; nothing
  // of the front end's windows was touched.
  ASSERT_EQ(run.p.processes.started().size(), 1u);
  EXPECT_TRUE(run.p.processes.started()[0].read_output);
  EXPECT_EQ(run.p.recorder.Only({"MessageBox", "ErrorBox", "CreateForm", "ShowModal"}).size(), 0u);
  EXPECT_FALSE(run.p.files.Exists(kProgram));
  EXPECT_EQ(run.p.processes.OpenHandles(), 0u);
}

TEST(Unattended, ExitCodeAndLogOfEachEnd) {
  const std::string kCrc = Sjis("CRCが一致しません");
  struct Row {
    std::string name;
    std::string arguments;
    std::function<void(Unattended&)> set_up;
    int exit_code;
    Lines lines;  // lines the log holds, in this order among others
  };
  const std::vector<Row> rows = {
      {"already updated", " /VERYSILENT /LOG=x",
       [&](Unattended& run) { run.Patch({kCrc + "\t" + kFolder + "Tega18.exe\r\n"}, [](auto&) { return 1u; }); }, 1,
       {"patch program box: " + kCrc + " | " + kFolder + "Tega18.exe", "ended: exit code 1",
        "check: the update took place (exit code 0 and TEGA18.OLD there after the run): no",
        "box: " + Sjis("アップデートに失敗しました。すでにインストールされているシステムのバージョンをご確認ください。"),
        "Update.exe exit code 1"}},
      {"records passed over named, then how many met each fate", " /VERYSILENT /LOG=x",
       [&](Unattended& run) {
         run.Patch({"#record\ta\t" + kFolder + "TEGAPR18.dll\r\n#record\tp\t" + kFolder + "DATA.DAT\r\n",
                    "#record\tc\t" + kFolder + "NEW.DAT\r\n#rec", "ord\td\t" + kFolder + "OLD.DAT\r\n",
                    "#record\ta\t" + kFolder + "Tega18.exe\r\n" + Sjis("ファイルアップデート\t正常終了\r\n")},
                   Update);
       },
       0,
       {"patch program passed over: " + kFolder + "DATA.DAT", Sjis("patch program box: ファイルアップデート | 正常終了"),
        "patch program records: 2 applied, 1 passed over, 1 created, 1 deleted", "ended: exit code 0",
        "Update.exe exit code 0"}},
      {"a line like a record's that is none is a box", " /VERYSILENT /LOG=x",
       [&](Unattended& run) { run.Patch({"#record\tz\tx\r\n"}, [](auto&) { return 1u; }); }, 1,
       {"patch program box: #record | z\tx", "ended: exit code 1"}},
      {"a last line without its end", " /SILENT /LOG=x",
       [&](Unattended& run) { run.Patch({kCrc + "\tx"}, [](auto&) { return 1u; }); }, 1,
       {"start: \"" + kProgram + "\" /FRONTENDQUIET=WINDOW", "patch program box: " + kCrc + " | x",
        "ended: exit code 1"}},
      {"product running", " /VERYSILENT /LOG=x",
       [](Unattended& run) { run.p.processes.AddMutex("KIRI_TEGA18_WIN"); }, 3,
       {"check: the product is not running: no",
        "box: " + Sjis("アプリケーションが起動されています。 終了してからインストールしてください。"),
        "Update.exe exit code 3"}},
      {"missing folder", " /VERYSILENT /DIR=E:\\missing /LOG=x", [](Unattended&) {}, 3,
       {"install folder: E:\\missing\\", "check: the install folder exists: no", "Update.exe exit code 3"}},
      {"patch program does not start", " /VERYSILENT /LOG=x",
       [](Unattended& run) { run.p.processes.Script(fake::ScriptedProcess::StartFails(5)); }, 4,
       {"start: \"" + kProgram + "\" /FRONTENDQUIET", "start failed: error 5", "error box: Exec Error5",
        "Update.exe exit code 4"}},
      {"default folder from the registry's proposal", " /VERYSILENT /LOG=x", [](Unattended& run) {
         run.p.registry.SetString(
             "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{3D7B91E4-52AC-4F08-B6E3-19F4A0C2D857}",
             "DisplayIcon", "D:\\TEGA\\TEGA18.EXE,0");
         run.p.files.AddFolder("D:\\TEGA\\");
       }, 3,
       {"install folder: D:\\TEGA\\", "check: TEGA18.EXE is in the install folder: no"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Unattended run;
    row.set_up(run);
    EXPECT_EQ(run.Run(row.arguments), row.exit_code);
    auto at = run.log.lines.begin();
    for (const auto& line : row.lines) {
      at = std::find(at, run.log.lines.end(), line);
      EXPECT_NE(at, run.log.lines.end()) << testing_support::Utf8(line);
    }
    EXPECT_EQ(run.p.recorder.Only({"MessageBox", "ErrorBox"}).size(), 0u);
  }
}

// A log that cannot be opened ends the run before anything is looked at or
// changed; without /LOG there is no file at all.
TEST(Unattended, LogThatCannotBeOpenedChangesNothing) {
  Unattended run;
  run.log.openable = false;
  EXPECT_EQ(run.Run(" /VERYSILENT /LOG=" + kLogPath), 2);
  EXPECT_TRUE(run.p.recorder.calls().empty());

  Unattended without_log;
  without_log.Patch({}, Update);
  EXPECT_EQ(without_log.Run(" /VERYSILENT"), 0);
  EXPECT_TRUE(without_log.log.opened.empty());
  EXPECT_TRUE(without_log.log.lines.empty());
}

}  // namespace
