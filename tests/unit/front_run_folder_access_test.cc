// Folder access preparation over the recording fake: the commands started
// for each kind of folder, the hidden-start record, the 50 ms waits, and the
// clean-up on every way out.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "front_end/DirSel_FolderAccess.h"
#include "front_end/Exception.h"
#include "front_end/forms/ExceptionDisplay.h"
#include "tests/fake/fake_front_platform.h"
#include "tests/support/sjis.h"

namespace {

using testing_support::Sjis;

// The fake's system folder, and the programs in it that the commands start.
const std::string kSystem = "C:\\WINDOWS\\system32";
const std::string kCmd = kSystem + "\\cmd.exe";
const std::string kCacls = kSystem + "\\cacls.exe";

struct Started {
  std::string application;
  std::string command_line;
  std::string standard_input;
  std::string current_folder = kSystem;
  friend bool operator==(const Started&, const Started&) = default;
};

std::vector<Started> StartedCommands(const fake::FakeProcesses& processes) {
  std::vector<Started> started;
  for (const auto& request : processes.started()) {
    started.push_back({request.application.value_or("(null)"), request.command_line.value_or("(null)"),
                       request.standard_input.value_or("(null)"), request.current_folder.value_or("(null)")});
  }
  return started;
}

// The front end in D:\ and the install folder C:\ZUZAROD\TEGA18.
void SetUpFrontEndAndFolder(fake::FakeFrontPlatform& p) {
  p.system.module_path = "D:\\Update.exe";
  p.files.AddFolder("C:\\ZUZAROD\\TEGA18");
  p.files.AddFolder("D:\\");
}

// The preparation for C:\ZUZAROD\TEGA18\, and the message of the exception
// it threw (empty when none).
std::string ErrorOfThePreparation(fake::FakeFrontPlatform& p) {
  auto view = p.View();
  try {
    front_end::PrepareFolderAccess(view, "C:\\ZUZAROD\\TEGA18\\");
  } catch (const front_end::Exception& error) {
    return error.Message();
  }
  return "";
}

TEST(PrepareFolderAccess, CommandsForEachKindOfFolder) {
  const std::string kSo = Sjis("ソ");  // 0x83 0x5C: its second byte is no backslash
  struct Row {
    std::string name;
    std::uint32_t platform_id;
    std::string module_path;
    std::string folder;
    std::vector<Started> expected;
  };
  const std::vector<Row> rows = {
      {"the two command lines, byte for byte, to the system's cmd.exe run in the system folder",
       2,
       "D:\\Update.exe",
       "C:\\ZUZAROD\\TEGA18\\",
       {{kCmd, "cmd.exe /c echo Y> \"D:\\yes.txt\"", "(null)"},
        {kCmd, "cmd.exe /c cacls \"C:\\ZUZAROD\\TEGA18\" /T /E /G \"Authenticated Users\":F < \"D:\\yes.txt\"",
         "(null)"}}},
      {"a platform identifier other than 1 goes on",
       0,
       "D:\\Update.exe",
       "C:\\ZUZAROD\\TEGA18\\",
       {{kCmd, "cmd.exe /c echo Y> \"D:\\yes.txt\"", "(null)"},
        {kCmd, "cmd.exe /c cacls \"C:\\ZUZAROD\\TEGA18\" /T /E /G \"Authenticated Users\":F < \"D:\\yes.txt\"",
         "(null)"}}},
      {"a trail byte 0x5C is kept whole; the front end in a folder",
       2,
       "E:\\" + kSo + "\\Update.exe",
       "C:\\A" + kSo + "\\",
       {{kCmd, "cmd.exe /c echo Y> \"E:\\" + kSo + "\\yes.txt\"", "(null)"},
        {kCmd,
         "cmd.exe /c cacls \"C:\\A" + kSo + "\" /T /E /G \"Authenticated Users\":F < \"E:\\" + kSo + "\\yes.txt\"",
         "(null)"}}},
      {"a folder the command processor would expand: cacls started directly",
       2,
       "D:\\Update.exe",
       "C:\\100%PATH%\\",
       {{kCacls, "cacls \"C:\\100%PATH%\" /T /E /G \"Authenticated Users\":F",
         "Y\r\n"}}},
      {"a front end folder the command processor would expand",
       2,
       "D:\\%TEMP%\\Update.exe",
       "C:\\ZUZAROD\\TEGA18\\",
       {{kCacls, "cacls \"C:\\ZUZAROD\\TEGA18\" /T /E /G \"Authenticated Users\":F",
         "Y\r\n"}}},
      {"delayed expansion marks count too",
       2,
       "D:\\Update.exe",
       "C:\\A!B!\\",
       {{kCacls, "cacls \"C:\\A!B!\" /T /E /G \"Authenticated Users\":F", "Y\r\n"}}},
      {"Windows 95 family: nothing", 1, "D:\\Update.exe", "C:\\ZUZAROD\\TEGA18\\", {}},
      {"a folder that does not exist: nothing", 2, "D:\\Update.exe", "C:\\NOPE\\", {}},
      {"a drive root is never opened to everyone", 2, "D:\\Update.exe", "C:\\", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fake::FakeFrontPlatform p;
    p.system.platform_id = row.platform_id;
    p.system.module_path = row.module_path;
    p.files.AddFolder("C:\\ZUZAROD\\TEGA18");
    p.files.AddFolder(row.folder != "C:\\NOPE\\" ? row.folder : "C:\\");
    p.files.AddFolder(platform::Text(row.module_path.substr(0, row.module_path.rfind("\\Update.exe"))) + "\\");
    std::string answer_file = row.module_path.substr(0, row.module_path.rfind("Update.exe")) + "yes.txt";
    auto view = p.View();

    front_end::PrepareFolderAccess(view, row.folder);

    EXPECT_EQ(StartedCommands(p.processes), row.expected);
    EXPECT_FALSE(p.files.Exists(answer_file));
    EXPECT_EQ(p.processes.OpenHandles(), 0u);
    EXPECT_EQ(p.files.OpenHandles(), 0u);
    // Without the command processor there is no answer file to write or delete.
    if (row.expected.empty() || row.expected[0].application != kCmd) {
      EXPECT_EQ(p.recorder.Count("Delete") + p.recorder.Count("CreateNew"), 0u);
    }
  }
}

TEST(PrepareFolderAccess, HiddenStartRecordWaitsAndReleaseOrder) {
  fake::FakeFrontPlatform p;
  p.system.module_path = "D:\\Update.exe";
  p.files.AddFolder("C:\\ZUZAROD\\TEGA18");
  p.files.AddFolder("D:\\");
  p.processes.Script(fake::ScriptedProcess::Runs(2));
  p.processes.Script(fake::ScriptedProcess::Runs(0));
  auto view = p.View();

  front_end::PrepareFolderAccess(view, "C:\\ZUZAROD\\TEGA18\\");

  platform::StartupInfo hidden = fake::FakeProcesses::SampleStartupInfo();
  hidden.cb = 68;
  hidden.reserved = hidden.desktop = hidden.title = 0;
  hidden.x = hidden.y = hidden.x_size = hidden.y_size = 0;
  hidden.x_count_chars = hidden.y_count_chars = hidden.fill_attribute = 0;
  hidden.flags = 1;        // STARTF_USESHOWWINDOW only
  hidden.show_window = 0;  // SW_HIDE
  // cbReserved2, lpReserved2 and the standard handles stay as they were.
  ASSERT_EQ(p.processes.started().size(), 2u);
  for (const auto& request : p.processes.started()) {
    EXPECT_EQ(request.startup, hidden);
    EXPECT_EQ(request.creation_flags, 0x04000000u);
  }

  std::vector<std::vector<std::string>> sequence;
  for (const auto& call :
       p.recorder.Only({"Start", "Wait", "ProcessMessages", "CloseProcess", "CloseThread", "Delete"})) {
    std::vector<std::string> line{call.name};
    if (call.name != "Start") line.insert(line.end(), call.args.begin(), call.args.end());
    sequence.push_back(line);
  }
  const std::vector<std::vector<std::string>> expected = {
      {"Start"},           {"Wait", "1", "50"},    {"ProcessMessages"},   {"Wait", "1", "50"},
      {"ProcessMessages"}, {"Wait", "1", "50"},    {"Start"},             {"Wait", "3", "50"},
      {"CloseProcess", "1"}, {"CloseThread", "2"}, {"CloseProcess", "3"}, {"CloseThread", "4"},
      {"Delete", "D:\\yes.txt"},
  };
  EXPECT_EQ(sequence, expected);
}

TEST(PrepareFolderAccess, StartFailureCleansUpAndNamesTheCommand) {
  struct Row {
    std::string name;
    std::size_t failing_start;  // 1 or 2
    std::uint32_t error;
    std::string message;
    std::vector<std::string> clean_up;
  };
  const std::vector<Row> rows = {
      {"cmd.exe cannot be started: command 2 is not run",
       1,
       2,
       "Exec Error2\r\ncmd.exe /c echo Y> \"D:\\yes.txt\"",
       {"Delete"}},
      {"command 2 cannot be started: command 1 is released first",
       2,
       193,
       "Exec Error193\r\ncmd.exe /c cacls \"C:\\ZUZAROD\\TEGA18\" /T /E /G \"Authenticated Users\":F < \"D:\\yes.txt\"",
       {"CloseProcess", "CloseThread", "Delete"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fake::FakeFrontPlatform p;
    SetUpFrontEndAndFolder(p);
    if (row.failing_start == 2) p.processes.Script({});
    p.processes.Script(fake::ScriptedProcess::StartFails(row.error));

    const std::string message = ErrorOfThePreparation(p);

    EXPECT_EQ(message, row.message);
    // The message ends in a double quote: the exception display adds no full stop.
    EXPECT_EQ(front_end::forms::WithFullStop(message), message);
    EXPECT_EQ(p.processes.started().size(), row.failing_start);
    // What follows the failed start: the clean-up, in order.
    auto calls = p.recorder.calls();
    auto last_start = std::find_if(calls.rbegin(), calls.rend(), [](const fake::Call& c) { return c.name == "Start"; });
    std::vector<std::string> tail;
    for (auto it = last_start.base(); it != calls.end(); ++it) tail.push_back(it->name);
    EXPECT_EQ(tail, row.clean_up);
    EXPECT_EQ(p.processes.OpenHandles(), 0u);
  }
}

// The tree is walked for a link that would carry the grant outside it; the
// walk starts and makes nothing. A file's identity is asked only where its
// count of names is more than one or could not be had.
TEST(LinkInFolderToOpen, FindsTheLinkThatWouldCarryTheGrantOutside) {
  const std::string kTree = "C:\\ZUZAROD\\TEGA18";
  const std::string kOutside = "C:\\WINDOWS\\system32";
  struct Row {
    std::string name;
    std::function<void(fake::FakeFiles&)> plant;
    std::optional<std::string> link;  // none: the commands run
    std::size_t identities = 0;       // files asked for their identity
    bool counts_fail = false;         // every LinkCount fails
  };
  const std::vector<Row> rows = {
      {"no link", [](fake::FakeFiles&) {}, std::nullopt},
      {"a subfolder as a link to a folder outside",
       [&](fake::FakeFiles& files) { files.AddSymbolicLink(kTree + "\\HELP", kOutside); }, kTree + "\\HELP"},
      {"a link deeper down", [&](fake::FakeFiles& files) { files.AddSymbolicLink(kTree + "\\A\\B\\C", kOutside); },
       kTree + "\\A\\B\\C"},
      {"the folder itself as a link", [&](fake::FakeFiles& files) { files.AddSymbolicLink(kTree, kOutside); },
       kTree},
      {"a symbolic link to a file that shows as one",
       [&](fake::FakeFiles& files) { files.AddSymbolicLink(kTree + "\\A\\x.dll", kOutside + "\\x.dll"); },
       std::nullopt},
      {"a file with a second name outside",
       [&](fake::FakeFiles& files) { files.AddHardLink(kTree + "\\A\\x.dll", kOutside + "\\x.dll"); },
       kTree + "\\A\\x.dll", 1},
      {"a file with both its names in the tree",
       [&](fake::FakeFiles& files) {
         files.AddFile(kTree + "\\A\\one.dat", "1");
         files.AddHardLink(kTree + "\\two.dat", kTree + "\\A\\one.dat");
       },
       std::nullopt, 2},
      {"a second name outside, no count of names to be had",
       [&](fake::FakeFiles& files) { files.AddHardLink(kTree + "\\A\\x.dll", kOutside + "\\x.dll"); },
       kTree + "\\A\\x.dll", 2, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fake::FakeFrontPlatform p;
    p.system.module_path = "D:\\Update.exe";
    p.files.AddFolder("D:\\");
    p.files.AddFile(kOutside + "\\x.dll", "system");
    p.files.AddFile(kTree + "\\TEGA18.EXE", "1.0");
    p.files.AddFolder(kTree + "\\A\\B");
    row.plant(p.files);
    if (row.counts_fail) p.recorder.FailAll("LinkCount");
    auto view = p.View();

    EXPECT_EQ(front_end::LinkInFolderToOpen(view, kTree + "\\"), row.link);

    EXPECT_EQ(p.recorder.Count("Identity"), row.identities);
    EXPECT_EQ(p.recorder.Count("CreateNew"), 0u);
    EXPECT_TRUE(p.processes.started().empty());
    EXPECT_FALSE(p.files.Exists("D:\\yes.txt"));
    EXPECT_EQ(p.files.OpenHandles(), 0u);
  }
}

// The answer file is made new: what had its name before loses it, and
// nothing reaches what that led to.
TEST(PrepareFolderAccess, TheAnswerFileIsMadeNew) {
  struct Row {
    std::string name;
    std::function<void(fake::FakeFiles&)> plant;
    std::string message;  // empty: the commands run
  };
  const std::vector<Row> rows = {
      {"a second name of a file elsewhere",
       [](fake::FakeFiles& files) { files.AddHardLink("D:\\yes.txt", "C:\\WINDOWS\\win.ini"); }, ""},
      {"a symbolic link to a file elsewhere",
       [](fake::FakeFiles& files) { files.AddSymbolicLink("D:\\yes.txt", "C:\\WINDOWS\\win.ini"); }, ""},
      {"a folder of the name: the creation's error",
       [](fake::FakeFiles& files) { files.AddFolder("D:\\yes.txt"); },
       "Cannot create file \"D:\\yes.txt\" (error 5)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fake::FakeFrontPlatform p;
    SetUpFrontEndAndFolder(p);
    p.files.AddFile("C:\\WINDOWS\\win.ini", "system");
    row.plant(p.files);

    const std::string message = ErrorOfThePreparation(p);

    EXPECT_EQ(message, row.message);
    EXPECT_EQ(p.processes.started().size(), row.message.empty() ? 2u : 0u);
    EXPECT_EQ(p.files.Content("C:\\WINDOWS\\win.ini"), (std::vector<std::uint8_t>{'s', 'y', 's', 't', 'e', 'm'}));
    EXPECT_EQ(p.files.Exists("D:\\yes.txt"), !row.message.empty()) << "deleted after the commands";
    EXPECT_EQ(p.files.OpenHandles(), 0u);
  }
}

}  // namespace
