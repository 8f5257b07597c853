// The update run over the recording fake, called directly: the checks and
// their messages, the whole run in order, the patch module, the errors with
// what they release, and when a run counts as successful. Then the Next
// button of the main window: the folder it hands to the run, and how it
// shows each outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

#include "front_end/DirSel.h"
#include "front_end/DirSel_UpdateRun.h"
#include "front_end/EndDialog.h"
#include "patch_resource/patch_file_pieces.h"
#include "front_end/Update.h"
#include "platform/owned.h"
#include "tests/fake/fake_front_platform.h"
#include "tests/support/sjis.h"

namespace {

using testing_support::Sjis;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::vector<std::string>>;
using front_end::UpdateOutcome;
using Kind = front_end::UpdateOutcome::Kind;

const std::string kFolder = "C:\\ZUZAROD\\TEGA18\\";
const std::string kProgram = kFolder + "TEGA1830Patch.EXE";
const std::string kMarker = kFolder + "TEGA18.OLD";
const std::string kTitle = Sjis("キリナム 集計書・要約書アップデート");
const std::string kFailed =
    Sjis("アップデートに失敗しました。すでにインストールされているシステムのバージョンをご確認ください。");
const Bytes kImage = {'M', 'Z', 0x90, 0, 'D', 'i', 'f', 'f', 1, 4};
const Bytes kModuleImage = {'M', 'Z', 'p', 'a', 't', 'c', 'h'};

// The two forms of the front end: with the patch program built in, or
// taking it from the patch module beside it.
enum class Form { kBuiltIn, kSeparate };

// An installed product and a front end in D:\ (carrying the patch program in
// the built-in form); the patch program is scripted by each test.
struct UpdateRun {
  fake::FakeFrontPlatform p;

  explicit UpdateRun(Form form = Form::kBuiltIn) {
    p.system.module_path = "D:\\Update.exe";
    p.files.AddFolder("D:\\");
    p.files.AddFile(kFolder + "TEGA18.EXE", "version 1.0");
    if (form == Form::kBuiltIn) p.resources.AddOwnResource("PATCHDAT", "PATCH", kImage);
  }
  void AddPatchModule(std::map<std::pair<std::string, std::string>, Bytes> resources) {
    p.files.AddFile("D:\\patch.dll", "MZ");
    p.resources.AddModule("D:\\patch.dll", std::move(resources));
  }
  // What the patch program does: its changes to the files, and its exit code.
  void Patch(std::function<std::uint32_t()> run, int running_polls = 0) {
    p.processes.Script(
        fake::ScriptedProcess::Runs(running_polls, [run](const platform::StartRequest&) { return run(); }));
  }
  UpdateOutcome Run(const std::string& install_folder = kFolder) {
    p.recorder.Clear();
    auto view = p.View();
    return front_end::UpdateInstallFolder(view, install_folder, options);
  }
  front_end::UpdateRunOptions options;
  bool EverythingReleased() const {
    return p.processes.OpenHandles() == 0 && p.files.OpenHandles() == 0 && p.resources.LockedViews() == 0 &&
           p.resources.LoadedModules() == 0 && p.workers.unjoined() == 0 && p.workers.bad_joins() == 0;
  }
};

// The same run behind the main window and the completion window.
struct MainWindow : UpdateRun {
  front_end::TForm1 form1{p.ui, p.View()};
  front_end::TEndForm end_form{p.ui};

  MainWindow() {
    p.ui.SetTitle(kTitle);
    form1.SetEndForm(end_form);
    form1.DirEdit.SetText(kFolder);
  }
  void PressNext() {
    p.recorder.Clear();
    p.ui.Click("Form1", "NextButton");
  }
  // What the user sees of the run's end, in order.
  Lines Shown() const {
    Lines shown;
    for (const auto& call : p.recorder.Only({"MessageBox", "ShowModal", "Close"})) {
      if (call.name == "Close" && call.args[0] != "Form1" && call.args[0] != "EndForm") continue;  // file handles
      std::vector<std::string> line{call.name};
      line.insert(line.end(), call.args.begin(), call.args.end());
      shown.push_back(line);
    }
    return shown;
  }
};

// The updated product: the patch program moves the executable it found to
// the marker and writes the new one.
std::uint32_t Update(fake::FakeFiles& files) {
  if (files.Exists(kMarker)) files.Delete(kMarker);
  files.Move(kFolder + "TEGA18.EXE", kFolder + "Tega18.OLD");
  files.AddFile(kFolder + "Tega18.exe", "version 3.0A");
  return 0;
}

TEST(UpdateRunChecks, StopWithTheirMessage) {
  const std::string kSo = Sjis("ソ");  // second byte 0x5C
  struct Row {
    std::string name;
    std::string folder;
    std::function<void(UpdateRun&)> set_up;
    std::string message;  // empty: the run goes on to the folder access preparation
  };
  const std::vector<Row> rows = {
      {"a lone backslash", "\\", [](UpdateRun&) {},
       Sjis("フォルダ \\ が存在しません。フォルダを指定しなおしてください。")},
      {"missing folder quoted with its backslash", "C:\\NOPE\\", [](UpdateRun&) {},
       Sjis("フォルダ C:\\NOPE\\ が存在しません。フォルダを指定しなおしてください。")},
      {"a file is no folder", "C:\\ZUZAROD\\TEGA18\\TEGA18.EXE\\", [](UpdateRun&) {},
       Sjis("フォルダ C:\\ZUZAROD\\TEGA18\\TEGA18.EXE\\ が存在しません。フォルダを指定しなおしてください。")},
      {"a relative folder, as a relative DisplayIcon gives it, is refused unresolved", "ZUZAROD\\TEGA18\\",
       [](UpdateRun& run) { run.p.files.AddFile("ZUZAROD\\TEGA18\\TEGA18.EXE", "1.0"); },
       Sjis("フォルダ ZUZAROD\\TEGA18\\ が存在しません。フォルダを指定しなおしてください。")},
      {"a folder named with %s is quoted as it is", "C:\\%s\\", [](UpdateRun&) {},
       Sjis("フォルダ C:\\%s\\ が存在しません。フォルダを指定しなおしてください。")},
      {"no product", "C:\\ZUZAROD\\", [](UpdateRun&) {},
       Sjis("集計書・要約書 三訂版のシステムが存在しません。フォルダを指定しなおしてください。")},
      {"TEGA18.EXE as a folder is no product", "C:\\OTHER\\",
       [](UpdateRun& run) { run.p.files.AddFolder("C:\\OTHER\\TEGA18.EXE"); },
       Sjis("集計書・要約書 三訂版のシステムが存在しません。フォルダを指定しなおしてください。")},
      {"product running", kFolder, [](UpdateRun& run) { run.p.processes.AddMutex("KIRI_TEGA18_WIN"); },
       Sjis("アプリケーションが起動されています。\r終了してからインストールしてください。")},
      {"mutex there but access refused: not running", kFolder,
       [](UpdateRun& run) { run.p.processes.AddMutex("KIRI_TEGA18_WIN", false); }, ""},
      {"a trail byte 0x5C before the backslash", "C:\\" + kSo + "\\",
       [&](UpdateRun& run) { run.p.files.AddFile("C:\\" + kSo + "\\TEGA18.EXE", "1.0"); }, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    UpdateRun run;
    row.set_up(run);

    UpdateOutcome outcome = run.Run(row.folder);

    if (row.message.empty()) {
      EXPECT_EQ(run.p.processes.started().size(), 1u);
      continue;
    }
    EXPECT_EQ(outcome, (UpdateOutcome{Kind::kStopped, row.message}));
    EXPECT_FALSE(outcome.Completed());
    EXPECT_TRUE(run.p.processes.started().empty());
    EXPECT_TRUE(run.EverythingReleased());
  }
}

// A product that holds any of its mutexes runs; one without mutexes never
// shows as running.
TEST(UpdateRun, TheProductRunsWhileItHoldsAnyOfItsMutexes) {
  const char* const none[] = {nullptr};
  const char* const two[] = {"FIRST", "SECOND", nullptr};
  struct Row {
    const char* name;
    const char* const* mutexes;
    std::vector<std::pair<const char*, bool>> held;  // name, accessible
    bool running;
  };
  const Row rows[] = {
      {"no mutexes", none, {{"FIRST", true}}, false},
      {"the first held", two, {{"FIRST", true}}, true},
      {"only the second held", two, {{"SECOND", true}}, true},
      {"neither held", two, {{"OTHER", true}}, false},
      {"the second refused to us, as one not held", two, {{"SECOND", false}}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fake::Recorder recorder;
    fake::FakeProcesses processes(recorder);
    for (const auto& [name, accessible] : row.held) processes.AddMutex(name, accessible);
    EXPECT_EQ(front_end::ProductRunning(processes, row.mutexes), row.running);
    EXPECT_EQ(recorder.Count("CloseMutex"), row.running ? 1u : 0u) << "the mutex that was opened is let go";
  }
}

TEST(UpdateRun, TypicalRunInOrder) {
  UpdateRun run;
  run.p.files.AddFile(kProgram, "left by an earlier run");
  run.Patch([&] { return Update(run.p.files); }, 2);

  UpdateOutcome outcome = run.Run();

  EXPECT_EQ(outcome, (UpdateOutcome{Kind::kUpdated, ""}));
  Lines sequence;
  for (const auto& call : run.p.recorder.Only(
           {"HoldFolder", "OpenMutex", "LoadDataModule", "LockResource", "CreateNew", "OpenForReading", "Close", "Start", "Wait",
            "WaitWithInput", "ProcessMessages", "ExitCode", "CloseProcess", "CloseThread", "ReleaseResource", "FreeModule", "Sleep",
            "Delete"})) {
    std::vector<std::string> line{call.name};
    line.insert(line.end(), call.args.begin(), call.args.end());
    if (call.name == "Start") line.resize(2);  // the application; its arguments are checked elsewhere
    sequence.push_back(line);
  }
  // The install folder is held from its first check to the run's end.
  const Lines expected = {
      {"HoldFolder", "C:\\ZUZAROD\\TEGA18"},
      {"OpenMutex", "KIRI_TEGA18_WIN"},
      {"LockResource", "0", "PATCHDAT", "PATCH"},
      {"CreateNew", kProgram},
      {"Close", "2"},
      {"OpenForReading", kProgram},
      {"Start", kProgram},
      {"WaitWithInput", "1", "100"},
      {"ProcessMessages"},
      {"WaitWithInput", "1", "100"},
      {"ProcessMessages"},
      {"WaitWithInput", "1", "100"},
      {"ExitCode", "1"},
      {"CloseProcess", "1"},
      {"CloseThread", "2"},
      {"ReleaseResource", "1"},
      {"Sleep", "500"},
      {"Close", "3"},
      {"Delete", kProgram},
      {"Delete", kMarker},
      {"Close", "1"},
  };
  EXPECT_EQ(sequence, expected);

  const auto& start = run.p.processes.started().back();
  EXPECT_FALSE(start.command_line);
  EXPECT_FALSE(start.current_folder);
  EXPECT_EQ(start.creation_flags, 0x04000000u);
  EXPECT_EQ(start.startup, fake::FakeProcesses::SampleStartupInfo());  // the front end's own, unchanged
  EXPECT_FALSE(start.standard_input);
  EXPECT_FALSE(run.p.files.Exists(kProgram));
  EXPECT_FALSE(run.p.files.Exists(kMarker));
  EXPECT_TRUE(run.EverythingReleased());
}

// Another user renames the install folder, to put a link to a folder
// outside in its place, at a step of the run: the folder is held from the
// first check to the run's end, so the rename is refused and the run
// completes in the folder it checked.
TEST(UpdateRun, TheInstallFolderCannotBeSwappedWhileTheRunWorksInIt) {
  const std::string folder = kFolder.substr(0, kFolder.size() - 1);
  struct Row {
    const char* name;
    const char* call;
    std::size_t nth;
  };
  const Row rows[] = {
      {"as the product is looked for", "Find", 1},
      {"as the patch program file is made", "CreateNew", 1},
      {"as the written file is held", "OpenForReading", 1},
      {"as the patch program file is removed", "Delete", 1},
      {"as the success marker is removed", "Delete", 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    UpdateRun run;
    run.p.files.AddFolder("C:\\OUTSIDE");
    run.p.files.RaceAt(row.call, row.nth, folder, "C:\\OUTSIDE");
    run.Patch([&] { return Update(run.p.files); });

    EXPECT_EQ(run.Run(), (UpdateOutcome{Kind::kUpdated, ""}));
    EXPECT_EQ(run.p.files.RaceResult(), 32u);
    EXPECT_EQ(run.p.files.Content(kFolder + "Tega18.exe"), Bytes(std::string_view("version 3.0A").begin(),
                                                                  std::string_view("version 3.0A").end()));
    EXPECT_FALSE(run.p.files.Exists(kProgram));
    EXPECT_TRUE(run.EverythingReleased());
    EXPECT_TRUE(run.p.files.Move(folder, folder + "~")) << "let go at the end";
  }
}

// A folder another program holds (a scanner, an indexer) is waited for as a
// held file is; one held past the wait ends the run as an error before
// anything is changed. An install folder that is a link holds nothing: the
// link check stops the run.
TEST(UpdateRun, AHeldInstallFolderIsWaitedForAndALinkIsLeftToTheLinkCheck) {
  const std::string folder = kFolder.substr(0, kFolder.size() - 1);
  struct Row {
    const char* name;
    int held_calls;
    bool link;
    Kind kind;
    std::size_t pauses;
  };
  const Row rows[] = {
      {"held a while", 3, false, Kind::kUpdated, 3},
      {"held past the wait", 1000, false, Kind::kError, 50},
      {"a link to the product's folder", 0, true, Kind::kStopped, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    UpdateRun run;
    if (row.link) {
      run.p.files.AddFile("C:\\REAL\\TEGA18.EXE", "version 1.0");
      run.p.files.AddSymbolicLink("C:\\LINKED", "C:\\REAL");
    }
    run.p.files.Hold(folder, row.held_calls);
    run.Patch([&] { return Update(run.p.files); });

    const UpdateOutcome outcome = run.Run(row.link ? "C:\\LINKED\\" : kFolder);
    EXPECT_EQ(outcome.kind, row.kind);
    if (row.kind == Kind::kError) {
      EXPECT_EQ(outcome.message, "Cannot open file \"" + folder + "\" (error 32)");
    }
    if (row.kind != Kind::kUpdated) {
      EXPECT_TRUE(run.p.processes.started().empty());
    }
    // The sleeps of the waits; an updated run pauses once more after the patch program.
    EXPECT_EQ(run.p.recorder.Count("Sleep"), row.pauses + (row.kind == Kind::kUpdated ? 1 : 0));
    EXPECT_TRUE(run.EverythingReleased());
  }
}

TEST(UpdateRun, RunsTheImageItWroteAndHoldsItUntilThePauseIsOver) {
  UpdateRun run;
  Bytes written;
  std::vector<std::string> changed;
  run.Patch([&] {
    auto& files = run.p.files;
    written = *files.Content(kProgram);
    // Another program tries to replace or change the running program's file.
    if (files.Move(kProgram, kFolder + "moved.EXE")) changed.push_back("moved");
    if (files.MoveReplacing(kFolder + "TEGA18.EXE", kProgram)) changed.push_back("replaced");
    if (files.Delete(kProgram)) changed.push_back("deleted");
    if (platform::OwnedFile writing(files, files.OpenForWritingInPlace(kProgram)); writing) changed.push_back("opened");
    return Update(files);
  });

  run.Run();

  EXPECT_EQ(written, kImage);
  EXPECT_EQ(changed, std::vector<std::string>{});
  // Written and closed, opened again without write or delete sharing and
  // read back, then held through the run and the pause: closed only just
  // before its deletion. (The middle Delete is the other program's; the last
  // Close lets the install folder go.)
  std::vector<std::string> names;
  for (const auto& call : run.p.recorder.Only({"CreateNew", "Write", "Close", "OpenForReading", "Read", "Start",
                                               "Sleep", "Delete"})) {
    bool of_the_program = call.name == "Close" || call.name == "Write" || call.name == "Read" ||
                          call.name == "Sleep" || call.args.at(0) == kProgram;
    if (of_the_program) names.push_back(call.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"CreateNew", "Write", "Close", "OpenForReading", "Read",
                                             "Start", "Delete", "Sleep", "Close", "Delete", "Close"}));
  EXPECT_FALSE(run.p.files.Exists(kProgram));
  EXPECT_TRUE(run.EverythingReleased());
}

// A user who may write in the install folder plants a link before the run:
// the patch program file is made new whatever had its name, and a link in
// the tree stops the run before the access grant, with nothing changed.
TEST(UpdateRun, NoLinkPlantedInTheFolderReachesAFileOutsideIt) {
  const std::string kOutside = "C:\\WINDOWS\\system32";
  const std::string kOutsideFile = kOutside + "\\kernel.dll";
  const std::string kIsALink =
      Sjis(" はほかの場所へのリンクです。アップデートを中止しました。リンクを取り除いてから、もう一度実行してください。");
  struct Row {
    std::string name;
    std::function<void(fake::FakeFiles&)> plant;
    std::optional<UpdateOutcome> stop;  // none: the update takes place
  };
  const std::vector<Row> rows = {
      // A file with a name outside the tree would take the access grant
      // there: the walk before it stops the run.
      {"the patch program file as a second name of a file outside",
       [&](fake::FakeFiles& files) { files.AddHardLink(kProgram, kOutsideFile); },
       UpdateOutcome{Kind::kStopped, kProgram + kIsALink}},
      {"the patch program file as a symbolic link to a file outside",
       [&](fake::FakeFiles& files) { files.AddSymbolicLink(kProgram, kOutsideFile); },
       UpdateOutcome{Kind::kStopped, kProgram + kIsALink}},
      {"a subfolder as a link to a folder outside",
       [&](fake::FakeFiles& files) { files.AddSymbolicLink(kFolder + "HELP", kOutside); },
       UpdateOutcome{Kind::kStopped, kFolder + "HELP" + kIsALink}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    UpdateRun run;
    run.p.files.AddFile(kOutsideFile, "system");
    row.plant(run.p.files);
    run.Patch([&] { return Update(run.p.files); });

    UpdateOutcome outcome = run.Run();

    EXPECT_EQ(run.p.files.Content(kOutsideFile), (Bytes{'s', 'y', 's', 't', 'e', 'm'}));
    EXPECT_EQ(outcome, row.stop.value_or(UpdateOutcome{Kind::kUpdated, ""}));
    EXPECT_EQ(run.p.processes.started().size(), row.stop ? 0u : 1u);
    EXPECT_EQ(run.p.grant.granted.empty(), row.stop.has_value());
    EXPECT_EQ(run.p.files.Exists(kProgram), row.stop && row.name.find("patch program") != std::string::npos);
    EXPECT_FALSE(run.p.files.Exists("D:\\yes.txt"));
    EXPECT_TRUE(run.EverythingReleased());
  }
}

TEST(UpdateRun, PatchProgramOfEachFormOfTheFrontEnd) {
  const std::string kMissing =
      Sjis("差分データ D:\\patch.dll が存在しません。アップデートプログラムと同じフォルダに置いてください。");
  enum class Module { kNone, kWithResource, kWithoutResource, kUnloadable };
  struct Row {
    std::string name;
    Form form;
    Module module;  // what stands beside the front end as patch.dll
    Bytes expected_written;
    UpdateOutcome stopped;  // kind kStopped with no message: the run completes
  };
  const std::vector<Row> rows = {
      {"built in: its own image", Form::kBuiltIn, Module::kNone, kImage, {}},
      {"built in: a patch.dll beside it is never looked at", Form::kBuiltIn, Module::kWithResource, kImage, {}},
      {"separate: the image in patch.dll", Form::kSeparate, Module::kWithResource, kModuleImage, {}},
      {"separate: no patch.dll stops before anything is changed", Form::kSeparate, Module::kNone, {},
       {Kind::kStopped, kMissing}},
      {"separate: patch.dll without the resource", Form::kSeparate, Module::kWithoutResource, {},
       {Kind::kError, "Resource PATCH of type PATCHDAT not found (error 1813)"}},
      {"separate: a patch.dll that cannot be loaded", Form::kSeparate, Module::kUnloadable, {},
       {Kind::kError, "Cannot load module \"D:\\patch.dll\" (error 126)"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    UpdateRun run(row.form);
    if (row.module == Module::kWithResource) run.AddPatchModule({{{"PATCHDAT", "PATCH"}, kModuleImage}});
    if (row.module == Module::kWithoutResource) run.AddPatchModule({{{"OTHER", "PATCH"}, kModuleImage}});
    if (row.module == Module::kUnloadable) run.p.files.AddFile("D:\\patch.dll", "not a module");
    Bytes written;
    run.Patch([&] {
      written = *run.p.files.Content(kProgram);
      return Update(run.p.files);
    });

    UpdateOutcome outcome = run.Run();

    EXPECT_EQ(written, row.expected_written);
    if (row.stopped.message.empty()) {
      EXPECT_EQ(outcome, (UpdateOutcome{Kind::kUpdated, ""}));
    } else {
      EXPECT_EQ(outcome, row.stopped);
      EXPECT_TRUE(run.p.processes.started().empty());
    }
    auto loads = run.p.recorder.Only({"LoadDataModule"});
    if (row.form == Form::kBuiltIn) {
      EXPECT_TRUE(loads.empty());
    } else {
      ASSERT_EQ(loads.size(), 1u);
      EXPECT_EQ(loads[0].args, std::vector<std::string>{"D:\\patch.dll"});
    }
    if (loads.size() == 1 && row.module != Module::kNone && row.module != Module::kUnloadable) {
      auto order = run.p.recorder.Only({"ReleaseResource", "FreeModule"});
      ASSERT_FALSE(order.empty());
      EXPECT_EQ(order.back().name, "FreeModule");
    }
    EXPECT_TRUE(run.EverythingReleased());
  }
}

// Every error ends the run as an error (a box, exit code 4), releases what
// was acquired in reverse order, and removes the patch program file this
// run made.
TEST(UpdateRun, ErrorsReleaseInReverseOrderAndRemoveTheWrittenFile) {
  struct Row {
    std::string name;
    std::function<void(UpdateRun&)> set_up;
    std::string message;
    std::vector<std::string> releases;  // after the failing call; the install folder's hold last
  };
  auto patch_throws = [](auto error) {
    return [error](UpdateRun& run) { run.Patch([error]() -> std::uint32_t { throw error; }); };
  };
  const std::vector<Row> rows = {
      {"the patch program file cannot be created",
       [](UpdateRun& run) { run.p.recorder.FailNth("CreateNew", 1); },
       "Cannot create file \"" + kProgram + "\" (error 5)", {"ReleaseResource", "FreeModule", "Close"}},
      {"the patch program file cannot be written",
       [](UpdateRun& run) { run.p.recorder.FailAll("Write"); },
       "Cannot write file \"" + kProgram + "\" (error 5)", {"Close", "ReleaseResource", "FreeModule", "Delete", "Close"}},
      {"the written file cannot be held",
       [](UpdateRun& run) { run.p.recorder.FailAll("OpenForReading"); },
       "Cannot open file \"" + kProgram + "\" (error 5)", {"ReleaseResource", "FreeModule", "Delete", "Close"}},
      {"the written file cannot be read back",
       [](UpdateRun& run) { run.p.recorder.FailAll("Read"); },
       "The file \"" + kProgram + "\" does not hold the patch program that was written",
       {"Close", "ReleaseResource", "FreeModule", "Delete", "Close"}},
      {"the patch program does not start",
       [](UpdateRun& run) { run.p.processes.Script(fake::ScriptedProcess::StartFails(2)); },
       "Exec Error2", {"Close", "ReleaseResource", "FreeModule", "Delete", "Close"}},
      {"an allocation fails while the run waits", patch_throws(std::bad_alloc()),
       "Not enough memory for the update run",
       {"CloseProcess", "CloseThread", "Close", "ReleaseResource", "FreeModule", "Delete", "Close"}},
      {"an error from outside the front end", patch_throws(std::length_error("vector")),
       "The update was stopped by an error: vector",
       {"CloseProcess", "CloseThread", "Close", "ReleaseResource", "FreeModule", "Delete", "Close"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    UpdateRun run(Form::kSeparate);  // so that the module's release shows too
    run.AddPatchModule({{{"PATCHDAT", "PATCH"}, kImage}});
    row.set_up(run);

    UpdateOutcome outcome = run.Run();

    EXPECT_EQ(outcome, (UpdateOutcome{Kind::kError, row.message}));
    EXPECT_FALSE(outcome.Completed());
    auto calls = run.p.recorder.calls();
    auto failed = std::find_if(calls.begin(), calls.end(), [](const fake::Call& c) {
      return c.failed || (c.name == "Start" && c.args[0] == kProgram);
    });
    ASSERT_NE(failed, calls.end());
    std::vector<std::string> releases;
    for (auto it = failed + 1; it != calls.end(); ++it) {
      // Attributes: whether a file that could not be made is held by another program.
      if (it->name != "Wait" && it->name != "WaitWithInput" && it->name != "ProcessMessages" &&
          it->name != "ExitCode" && it->name != "Attributes") {
        releases.push_back(it->name);
      }
    }
    EXPECT_EQ(releases, row.releases);
    EXPECT_FALSE(run.p.files.Exists(kProgram));
    EXPECT_EQ(run.p.recorder.Count("Sleep"), 0u);
    EXPECT_TRUE(run.EverythingReleased());
  }
}

// Another program (a virus scanner) that opens the patch program file as
// soon as its writer has closed it, keeping others from reading it beside
// (it opens it for writing), and lets it go at the run's `pauses`-th pause.
class Scanner {
 public:
  Scanner(UpdateRun& run, int pauses) : files_(run.p.files), pauses_(pauses) {
    run.p.recorder.Watch([this, &run] { Look(run.p.recorder.calls()); });
  }
  void Release() {
    if (handle_) files_.Close(*std::exchange(handle_, std::nullopt));
  }

 private:
  void Look(const std::vector<fake::Call>& calls) {
    if (busy_ || calls.empty()) return;
    busy_ = true;
    if (!opened_ && calls.back().name == "Close" && files_.Exists(kProgram)) {
      handle_ = files_.OpenForWritingInPlace(kProgram);
      opened_ = true;
    } else if (handle_ && calls.back().name == "Sleep" && ++seen_ == pauses_) {
      Release();
    }
    busy_ = false;
  }
  fake::FakeFiles& files_;
  int pauses_;
  int seen_ = 0;
  bool busy_ = false;
  bool opened_ = false;
  std::optional<platform::FileHandle> handle_;
};

// A file another program holds for a moment is waited for, in pauses of
// 100 ms each followed by the dispatch of pending messages, at most 50:
// where the making of the patch program file meets an earlier one held, its
// held re-opening a scanner, and its deletion a hold. A file held past the
// wait ends as it always did; a read-only file or a folder in the way is no
// hold and ends at once.
TEST(UpdateRun, AFileHeldByAnotherProgramIsWaitedFor) {
  constexpr int kNever = 1000;
  const std::string kCannotCreate = "Cannot create file \"" + kProgram + "\" (error ";
  const std::string kCannotOpen = "Cannot open file \"" + kProgram + "\" (error ";
  struct Row {
    std::string name;
    std::function<void(fake::FakeFiles&)> set_up;
    int scanner_pauses;  // 0: no scanner
    UpdateOutcome outcome;
    std::size_t pauses;
    bool left;  // the patch program file stays
  };
  auto earlier_held = [](int calls, std::uint32_t code) {
    return [=](fake::FakeFiles& files) {
      files.AddFile(kProgram, "left by an earlier run");
      files.Hold(kProgram, calls, code);
    };
  };
  auto deletion_held = [](int calls, std::uint32_t code) {
    return [=](fake::FakeFiles& files) { files.Hold(kProgram, calls, code); };  // a new file meets no hold
  };
  const UpdateOutcome updated{Kind::kUpdated, ""};
  const std::vector<Row> rows = {
      {"earlier file, sharing violation", earlier_held(3, 32), 0, updated, 3, false},
      {"earlier file, lock violation", earlier_held(1, 33), 0, updated, 1, false},
      {"earlier file, access denied", earlier_held(2, 5), 0, updated, 2, false},
      {"earlier file, free at the last try", earlier_held(50, 32), 0, updated, 50, false},
      {"earlier file, held past the wait", earlier_held(51, 32), 0, {Kind::kError, kCannotCreate + "32)"}, 50, true},
      {"earlier file read-only",
       [](fake::FakeFiles& files) {
         files.AddFile(kProgram, "left by an earlier run");
         files.SetAttributes(kProgram, 0x01);
       },
       0, {Kind::kError, kCannotCreate + "5)"}, 0, true},
      {"a folder of the name", [](fake::FakeFiles& files) { files.AddFolder(kProgram); }, 0,
       {Kind::kError, kCannotCreate + "5)"}, 0, true},
      {"new file scanned", nullptr, 4, updated, 4, false},
      // Its removal after the error waits too, and leaves it to the scanner.
      {"new file scanned past the wait", nullptr, kNever, {Kind::kError, kCannotOpen + "32)"}, 100, true},
      {"deletion, access denied", deletion_held(4, 5), 0, updated, 4, false},
      {"deletion, held past the wait", deletion_held(51, 32), 0, updated, 50, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    UpdateRun run;
    if (row.set_up) row.set_up(run.p.files);
    std::optional<Scanner> scanner;
    if (row.scanner_pauses) scanner.emplace(run, row.scanner_pauses);
    run.Patch([&] { return Update(run.p.files); });

    UpdateOutcome outcome = run.Run();
    if (scanner) scanner->Release();

    EXPECT_EQ(outcome, row.outcome);
    Lines waits;
    for (const auto& call : run.p.recorder.Only({"Sleep", "ProcessMessages"})) {
      if (call.name == "Sleep" && call.args[0] != "100") continue;  // the pause after the patch program
      waits.push_back(call.args.empty() ? Lines::value_type{call.name} : Lines::value_type{call.name, call.args[0]});
    }
    Lines expected;
    for (std::size_t i = 0; i < row.pauses; ++i) {
      expected.push_back({"Sleep", "100"});
      expected.push_back({"ProcessMessages"});
    }
    EXPECT_EQ(waits, expected);
    EXPECT_EQ(run.p.files.Exists(kProgram), row.left);
    EXPECT_TRUE(run.EverythingReleased());
  }
}

// The patch program file as either form of the resource holds it, written
// and checked piece by piece, never through a buffer of the file's size (a
// packed one unpacked by the workers a few pieces ahead); a packed resource
// that does not give the file it announces is an error, one of a form this
// build does not read is refused before the folder is opened, and every
// piece of work begun is joined on every way out.
TEST(UpdateRun, WritesAndChecksThePatchProgramFileInPieces) {
  constexpr std::size_t kPiece = patch_resource::kStoredPieceSize;  // the same count of pieces for both forms
  Bytes large(2 * kPiece + 12345);
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>((i * 7919) >> 5);
  auto packed = [](const Bytes& file) { return patch_resource::PackPatchFile(file, kPiece); };
  const Bytes packed_large = packed(large);
  // Where piece `index` of a packed resource begins: its length's bytes.
  auto piece_at = [](const Bytes& r, std::size_t index) {
    std::size_t at = patch_resource::kPackedHeaderSize;
    for (; index > 0; --index) at += 4 + (r[at] | r[at + 1] << 8 | r[at + 2] << 16 | std::size_t{r[at + 3]} << 24);
    return at;
  };
  auto damaged = [&](std::function<void(Bytes&)> damage) {
    Bytes resource = packed_large;
    damage(resource);
    return resource;
  };
  const std::string kDamaged = "The update was stopped by an error: The patch program resource is damaged: ";
  struct Row {
    std::string name;
    Bytes resource;
    Bytes file;            // what is written; empty: the run stops at an error
    std::string message;   // for an error
    std::size_t pieces;    // the writes and the reads
    std::size_t commands;  // for an error: the objects granted before it
  };
  const std::vector<Row> rows = {
      {"stored, small", kImage, kImage, "", 1, 0},
      {"stored, in three pieces", large, large, "", 3, 0},
      {"packed, small", packed(kImage), kImage, "", 1, 0},
      {"packed, in three pieces", packed_large, large, "", 3, 0},
      {"packed, empty file", packed({}), {}, "", 0, 0},
      // the form, refused before the folder is opened
      {"packed, header cut short", damaged([](Bytes& r) { r.resize(12); }), {}, kDamaged + "its header is cut short",
       0, 0},
      {"packed, of an unknown form", damaged([](Bytes& r) { r[7] = '1'; }), {},
       kDamaged + "it is of a form this program does not know", 0, 0},
      {"deflated pieces of an earlier build", damaged([](Bytes& r) { r[5] = 'Z', r[7] = '2'; }), {},
       kDamaged + "it holds the deflated pieces of an earlier build, which this program does not read", 0, 0},
      {"packed, pieces of no length", damaged([](Bytes& r) { std::fill(r.begin() + 16, r.begin() + 20, 0); }), {},
       kDamaged + "its piece length is out of range", 0, 0},
      {"packed, pieces longer than a reader unpacks", damaged([](Bytes& r) { r[19] = 0x10; }), {},
       kDamaged + "its piece length is out of range", 0, 0},
      // the pieces, found as they are unpacked
      {"packed, data cut short", damaged([](Bytes& r) { r.resize(r.size() - 100); }), {},
       kDamaged + "a piece runs past its end", 0, 2},
      {"packed, a byte of the last piece's CRC64 changed", damaged([](Bytes& r) { r[r.size() - 25] ^= 0xff; }), {},
       kDamaged + "a piece is damaged", 0, 2},
      {"packed, a piece that is no .xz stream", damaged([](Bytes& r) { r[24] ^= 0xff; }), {},
       kDamaged + "a piece is not an .xz stream with a CRC64 check", 0, 2},
      {"packed, announces less than it gives", damaged([](Bytes& r) { r[8] = 0x30; }), {},
       kDamaged + "a piece does not give its length", 0, 2},
      {"packed, announces more than it gives", damaged([](Bytes& r) { r[8] = 0xff; }), {},
       kDamaged + "a piece does not give its length", 0, 2},
      {"packed, its last piece missing", damaged([&](Bytes& r) { r.resize(piece_at(r, 2)); }), {},
       kDamaged + "it ends before its last piece", 0, 2},
      {"packed, announces far more than it holds", damaged([](Bytes& r) { r[13] = 1; }), {},
       kDamaged + "it is shorter than its pieces", 0, 2},
      {"packed, announces the largest length", damaged([](Bytes& r) { std::fill(r.begin() + 8, r.begin() + 16, 0xff); }),
       {}, kDamaged + "it is shorter than its pieces", 0, 2},
      {"packed, empty file with a piece", damaged([](Bytes& r) { std::fill(r.begin() + 8, r.begin() + 16, 0); }), {},
       kDamaged + "data after its last piece", 0, 2},
      {"packed, data after its last piece", damaged([](Bytes& r) { r.push_back(0); }), {},
       kDamaged + "data after its last piece", 0, 2},
      {"packed, its middle piece damaged", damaged([&](Bytes& r) { r[piece_at(r, 2) - 1] ^= 1; }), {},
       kDamaged + "a piece is damaged", 0, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    UpdateRun run(Form::kSeparate);
    run.AddPatchModule({{{"PATCHDAT", "PATCH"}, row.resource}});
    Bytes written;
    run.Patch([&] {
      written = *run.p.files.Content(kProgram);
      return Update(run.p.files);
    });

    UpdateOutcome outcome = run.Run();

    if (row.message.empty()) {
      EXPECT_EQ(outcome, (UpdateOutcome{Kind::kUpdated, ""}));
      EXPECT_EQ(written, row.file);
      EXPECT_EQ(run.p.recorder.Count("Write"), row.pieces);
      EXPECT_EQ(run.p.recorder.Count("Read"), row.pieces);
    } else {
      EXPECT_EQ(outcome, (UpdateOutcome{Kind::kError, row.message}));
      EXPECT_EQ(run.p.grant.granted.size(), row.commands);  // the folder and TEGA18.EXE, or nothing
      EXPECT_TRUE(run.p.processes.started().empty());
    }
    EXPECT_LE(run.p.workers.most_at_once(), run.p.workers.count + 1u) << "a piece for each worker, and one more";
    EXPECT_FALSE(run.p.files.Exists(kProgram));
    EXPECT_TRUE(run.EverythingReleased());
  }
}

// A packed resource is unpacked while the folder is looked at and prepared:
// the first pieces are in flight (one for each worker and one more) before
// the folder access is granted, and no more are started until the file is
// written. A check that fails meanwhile, or the file that cannot be made,
// ends the run with the box it always showed, no patch program file made, and every piece
// joined and freed; a run that goes on writes the file from those pieces.
TEST(UpdateRun, PiecesUnpackedWhileTheFolderIsPreparedAreLetGoWhenItFails) {
  constexpr std::size_t kPiece = 1024;
  Bytes file(6 * kPiece - 100);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>((i * 7919) >> 3);
  const std::string kIsALink =
      Sjis(" はほかの場所へのリンクです。アップデートを中止しました。リンクを取り除いてから、もう一度実行してください。");
  struct Row {
    std::string name;
    std::function<void(UpdateRun&)> fail;
    UpdateOutcome outcome;
  };
  const std::vector<Row> rows = {
      {"a link in the folder",
       [](UpdateRun& run) {
         run.p.files.AddFolder("C:\\WINDOWS");
         run.p.files.AddSymbolicLink(kFolder + "HELP", "C:\\WINDOWS");
       },
       {Kind::kStopped, kFolder + "HELP" + kIsALink}},
      {"the patch program file cannot be made", [](UpdateRun& run) { run.p.recorder.FailNth("CreateNew", 1); },
       {Kind::kError, "Cannot create file \"" + kProgram + "\" (error 5)"}},
      {"nothing fails", [](UpdateRun&) {}, {Kind::kUpdated, ""}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    UpdateRun run;
    run.p.resources.OwnResource("PATCHDAT", "PATCH") = patch_resource::PackPatchFile(file, kPiece);
    row.fail(run);
    Bytes written;
    run.Patch([&] {
      written = *run.p.files.Content(kProgram);
      return Update(run.p.files);
    });
    std::optional<std::size_t> started_before_the_grant;
    run.p.recorder.Watch([&] {
      const auto& calls = run.p.recorder.calls();
      if (!started_before_the_grant && !calls.empty() && calls.back().name == "OpenForGrant") {
        started_before_the_grant = run.p.workers.started();
      }
    });

    EXPECT_EQ(run.Run(), row.outcome);

    const std::size_t slots = run.p.workers.count + 1;
    ASSERT_TRUE(started_before_the_grant) << "the walk opened the folder";
    EXPECT_EQ(*started_before_the_grant, slots);
    if (row.outcome.kind == Kind::kUpdated) {
      EXPECT_EQ(written, file);
      EXPECT_EQ(run.p.workers.started(), 6u + 6u) << "each piece unpacked, then read back for the check";
    } else {
      EXPECT_EQ(run.p.workers.started(), slots) << "no piece started once the run stopped";
      EXPECT_EQ(run.p.recorder.Only({"CreateNew"}).size(), row.name == "a link in the folder" ? 0u : 1u);
    }
    EXPECT_FALSE(run.p.files.Exists(kProgram));
    EXPECT_TRUE(run.EverythingReleased()) << "every piece joined";
  }
}

// The written file is checked in every piece, against a stored resource
// itself, and for a packed one with a key from the random source (its
// digest) and without one (the resource unpacked again): a file changed in
// its last piece or made longer between the writing and the holding is
// refused.
TEST(UpdateRun, AWrittenFileChangedBeforeItIsHeldIsRefused) {
  Bytes large(2 * patch_resource::kStoredPieceSize + 10, 'x');
  const struct {
    std::string name;
    std::function<void(Bytes&)> change;
  } changes[] = {
      {"first byte (of the first megabyte the piece is digested in)", [](Bytes& file) { file.front() = 'y'; }},
      {"last byte", [](Bytes& file) { file.back() = 'y'; }},
      {"a byte more", [](Bytes& file) { file.push_back('x'); }},
  };
  const Bytes packed = patch_resource::PackPatchFile(large);
  for (bool key : {true, false}) {
    for (bool pack : {false, true}) {
      for (const auto& change : changes) {
        SCOPED_TRACE(std::string(key ? "key, " : "no key, ") + (pack ? "packed, " : "stored, ") + change.name);
        UpdateRun run(Form::kSeparate);
        if (!key) run.p.random.key.reset();
        run.AddPatchModule({{{"PATCHDAT", "PATCH"}, pack ? packed : large}});
        run.p.recorder.Watch([&] {
          const auto& calls = run.p.recorder.calls();
          if (calls.empty() || calls.back().name != "Close" || !run.p.files.Exists(kProgram)) return;
          Bytes changed = *run.p.files.Content(kProgram);
          if (changed != large) return;
          change.change(changed);
          run.p.files.AddFile(kProgram, changed);
        });

        UpdateOutcome outcome = run.Run();

        EXPECT_EQ(outcome, (UpdateOutcome{Kind::kError, "The file \"" + kProgram +
                                                            "\" does not hold the patch program that was written"}));
        EXPECT_FALSE(run.p.files.Exists(kProgram));
        EXPECT_EQ(run.p.recorder.Count("Random"), pack ? 1u : 0u) << "a key only for a packed resource";
      }
    }
  }
}

// A stored resource is compared with itself, and no key is asked for. For a
// packed one, with a key the held file is compared with the digest of what
// was written, without reading the resource again; without one, with the
// resource unpacked a second time. Changing the resource once the file is
// written (a stored one as the file may be changed too; a packed one in its
// trailing footer, which only a second unpacking reads) tells which was
// compared.
TEST(UpdateRun, HeldFileComparedWithTheResourceOrTheWrittenDigest) {
  const Bytes kChanged = {'M', 'Z', 0x90, 0, 'D', 'i', 'f', 'f', 1, 5};
  const std::string kNotAsWritten =
      "The file \"" + kProgram + "\" does not hold the patch program that was written";
  const std::string kDamaged =
      "The update was stopped by an error: The patch program resource is damaged: a piece is damaged";
  const struct {
    std::string name;
    bool packed;
    bool key;
    bool file_too;  // stored: the file is changed as the resource is
    UpdateOutcome outcome;
    std::size_t random;  // how often a key is asked for
  } rows[] = {
      {"stored, resource changed", false, true, false, {Kind::kError, kNotAsWritten}, 0},
      {"stored, file changed as the resource", false, true, true, {Kind::kUpdated, ""}, 0},
      {"packed, key, resource changed", true, true, false, {Kind::kUpdated, ""}, 1},
      {"packed, no key, unpacked again, resource changed", true, false, false, {Kind::kError, kDamaged}, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    UpdateRun run;
    if (row.packed) run.p.resources.OwnResource("PATCHDAT", "PATCH") = patch_resource::PackPatchFile(kImage);
    if (!row.key) run.p.random.key.reset();
    run.Patch([&] { return Update(run.p.files); });
    run.p.recorder.Watch([&] {
      const auto& calls = run.p.recorder.calls();
      if (calls.empty() || calls.back().name != "Close" || run.p.files.Content(kProgram) != kImage) return;
      Bytes& resource = run.p.resources.OwnResource("PATCHDAT", "PATCH");  // changed in place, same size
      if (row.packed) {
        resource.back() ^= 1;  // the footer's magic bytes
      } else {
        resource = kChanged;
        if (row.file_too) run.p.files.AddFile(kProgram, kChanged);
      }
    });

    EXPECT_EQ(run.Run(), row.outcome);
    EXPECT_EQ(run.p.recorder.Count("Random"), row.random);
    EXPECT_TRUE(run.EverythingReleased());
  }
}

TEST(UpdateRun, SuccessOnlyWhenThePatchProgramSucceededAndTheMarkerStands) {
  struct Row {
    std::string name;
    bool marker_before;
    std::function<std::uint32_t(fake::FakeFiles&)> patch;
    bool success;
    bool marker_after;
  };
  auto nothing = [](std::uint32_t code) { return [code](fake::FakeFiles&) { return code; }; };
  const std::vector<Row> rows = {
      {"updated: marker made and deleted", false, Update, true, false},
      {"the backup's name in another case is the marker", false,
       [](fake::FakeFiles& files) {
         files.Move(kFolder + "TEGA18.EXE", kFolder + "tega18.old");
         return 0u;
       },
       true, false},
      {"no marker", false, nothing(0), false, false},
      {"stopped after the main executable: marker kept", false,
       [](fake::FakeFiles& files) {
         Update(files);
         return 1u;
       },
       false, true},
      {"already updated: a marker from before is no success and stays", true, nothing(1), false, true},
      // A run again after one that stopped past the main executable.
      {"exit 0 with the marker from before untouched", true, nothing(0), true, false},
      {"a marker from before replaced by this run", true, Update, true, false},
      {"stopped, its backup only a second name of the main executable: removed", false,
       [](fake::FakeFiles& files) {
         files.Link(kFolder + "Tega18.exe", kFolder + "Tega18.OLD");
         return 1u;
       },
       false, false},
      {"stopped, its backup a file of its own: kept", false,
       [](fake::FakeFiles& files) {
         files.AddFile(kFolder + "Tega18.OLD", "version 1.0");
         return 1u;
       },
       false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    UpdateRun run;
    if (row.marker_before) run.p.files.AddFile(kMarker, "an older backup");
    auto& files = run.p.files;
    run.Patch([&] { return row.patch(files); });

    UpdateOutcome outcome = run.Run();

    if (row.success) {
      EXPECT_EQ(outcome, (UpdateOutcome{Kind::kUpdated, ""}));
    } else {
      EXPECT_EQ(outcome, (UpdateOutcome{Kind::kNotUpdated, kFailed}));
    }
    EXPECT_EQ(files.Exists(kMarker), row.marker_after);
    if (row.marker_before && !row.success) {
      auto kept = files.Content(kMarker);
      ASSERT_TRUE(kept);
      EXPECT_EQ(std::string(kept->begin(), kept->end()), "an older backup");
    }
    EXPECT_TRUE(outcome.Completed());
    EXPECT_FALSE(files.Exists(kProgram));
    EXPECT_TRUE(run.EverythingReleased());
  }
}

TEST(UpdateRun, UnknownOutcomesAreNoSuccess) {
  struct Row {
    std::string name;
    const char* failing;  // the call that fails
    std::size_t nth;      // its failing call
    bool marker_before;
  };
  const std::vector<Row> rows = {
      {"exit code cannot be read", "ExitCode", 1, false},
      {"exit code cannot be read, a marker from before", "ExitCode", 1, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    UpdateRun run;
    if (row.marker_before) run.p.files.AddFile(kMarker, "an older backup");
    run.Patch([&] { return Update(run.p.files); });
    run.p.recorder.FailNth(row.failing, row.nth);

    UpdateOutcome outcome = run.Run();

    EXPECT_EQ(outcome, (UpdateOutcome{Kind::kNotUpdated, kFailed}));
    EXPECT_TRUE(run.p.files.Exists(kMarker));
  }
}

TEST(NextButtonClick, HandsTheRunTheFolderWithItsBackslash) {
  const std::string kSo = Sjis("ソ");  // second byte 0x5C
  struct Row {
    std::string name;
    std::string typed;
    std::string normalised;
    bool asked = true;  // a folder that is not absolute is refused unasked
  };
  const std::vector<Row> rows = {
      {"empty text becomes a lone backslash", "", "\\", false},
      {"a backslash is added", "C:\\NOPE", "C:\\NOPE\\"},
      {"a text ending in a backslash is left as it is", kFolder, kFolder},
      {"a trail byte 0x5C gets a backslash", "C:\\" + kSo, "C:\\" + kSo + "\\"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MainWindow window;
    window.Patch([&] { return Update(window.p.files); });
    window.form1.DirEdit.SetText(row.typed);

    window.PressNext();

    EXPECT_EQ(window.p.ui.Text("Form1", "DirEdit"), row.normalised);
    auto looked_at = window.p.recorder.Only({"Attributes"});
    if (!row.asked) {
      EXPECT_TRUE(looked_at.empty());
      continue;
    }
    ASSERT_FALSE(looked_at.empty());
    EXPECT_EQ(looked_at[0].args, std::vector<std::string>{row.normalised});
  }
}

TEST(NextButtonClick, ShowsTheOutcome) {
  struct Row {
    std::string name;
    std::function<void(MainWindow&)> set_up;
    Kind kind;
    Lines shown;
  };
  const std::vector<Row> rows = {
      {"stopped at a check: a plain box, the window stays",
       [](MainWindow& window) { window.form1.DirEdit.SetText("C:\\NOPE"); }, Kind::kStopped,
       {{"MessageBox", Sjis("フォルダ C:\\NOPE\\ が存在しません。フォルダを指定しなおしてください。"), kTitle, "0"}}},
      {"an error: the exception display with its full stop, the window stays",
       [](MainWindow& window) { window.p.processes.Script(fake::ScriptedProcess::StartFails(2)); }, Kind::kError,
       {{"MessageBox", "Exec Error2.", kTitle, "16"}}},
      {"updated: the completion window, then the end",
       [](MainWindow& window) { window.Patch([&files = window.p.files] { return Update(files); }); }, Kind::kUpdated,
       {{"ShowModal", "EndForm"}, {"Close", "Form1"}}},
      {"not updated: the failure message, then the end",
       [](MainWindow& window) { window.Patch([] { return 0u; }); }, Kind::kNotUpdated,
       {{"MessageBox", kFailed, kTitle, "0"}, {"Close", "Form1"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MainWindow window;
    row.set_up(window);

    window.PressNext();

    EXPECT_EQ(window.Shown(), row.shown);
    ASSERT_TRUE(window.form1.LastOutcome());
    EXPECT_EQ(window.form1.LastOutcome()->kind, row.kind);
    EXPECT_EQ(window.p.ui.Closed("Form1"), window.form1.LastOutcome()->Completed());
    EXPECT_TRUE(window.EverythingReleased());
  }
}

TEST(NextButtonClick, CloseDuringTheWaitDoesNotStopTheRun) {
  MainWindow window;
  window.Patch([&] { return Update(window.p.files); }, 3);
  window.p.ui.on_process_messages = [&] { window.p.ui.Click("Form1", "CancelButton"); };

  window.PressNext();

  // Once the close is seen, no wait is woken by it again: the rest of the
  // wait is on the process alone.
  EXPECT_EQ(window.p.recorder.Count("ProcessMessages"), 1u);
  EXPECT_EQ(window.p.recorder.Count("WaitWithInput"), 1u);

  EXPECT_FALSE(window.p.files.Exists(kProgram));
  EXPECT_FALSE(window.p.files.Exists(kMarker));
  EXPECT_EQ(window.p.recorder.Count("ShowModal"), 1u);  // returns at once: the application is ending
  EXPECT_TRUE(window.p.ui.Terminated());
}

// Update.exe's exit code, which scripts read: by how the last update run
// ended, 0 only when the update took place.
TEST(UpdateExe, ExitCodeTellsHowItEnded) {
  using Press = std::vector<std::string>;  // the buttons pressed, in order, while the main window is open
  struct Row {
    std::string name;
    std::function<void(UpdateRun&)> set_up;
    Press presses;
    int exit_code;
  };
  auto start_fails = [](UpdateRun& run) { run.p.processes.Script(fake::ScriptedProcess::StartFails(2)); };
  const std::vector<Row> rows = {
      {"updated", [](UpdateRun& run) { run.Patch([&files = run.p.files] { return Update(files); }); },
       {"NextButton"}, 0},
      {"the patch program ran without success", [](UpdateRun& run) { run.Patch([] { return 0u; }); },
       {"NextButton"}, 1},
      {"cancelled before any run", [](UpdateRun&) {}, {"CancelButton"}, 2},
      {"a run stopped at a check, then cancelled",
       [](UpdateRun& run) { run.p.processes.AddMutex("KIRI_TEGA18_WIN"); }, {"NextButton", "CancelButton"}, 3},
      {"a run stopped at an error, then cancelled", start_fails, {"NextButton", "CancelButton"}, 4},
      {"a run stopped by an allocation failure, then cancelled",
       [](UpdateRun& run) { run.Patch([]() -> std::uint32_t { throw std::bad_alloc(); }); },
       {"NextButton", "CancelButton"}, 4},
      {"an error, then an update: the last run counts",
       [&](UpdateRun& run) {
         start_fails(run);
         run.Patch([&files = run.p.files] { return Update(files); });
       },
       {"NextButton", "NextButton"}, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    UpdateRun run;
    run.p.registry.SetString(
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{3D7B91E4-52AC-4F08-B6E3-19F4A0C2D857}",
        "DisplayIcon", kFolder + "TEGA18.EXE,0");
    row.set_up(run);
    run.p.ui.on_run = [&] {
      for (const auto& button : row.presses) run.p.ui.Click("Form1", button);
    };

    EXPECT_EQ(front_end::RunUpdate(run.p.ui, run.p.View()), row.exit_code);
    EXPECT_TRUE(run.p.ui.Terminated());
  }
}

}  // namespace
