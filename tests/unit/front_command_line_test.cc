// Update.exe's command line: the arguments behind the program's name, the
// options and their values, and what is refused.
#include <gtest/gtest.h>

#include "front_end/CommandLine.h"
#include "tests/support/sjis.h"

namespace {

using front_end::CommandLine;
using Mode = CommandLine::Mode;
using testing_support::Sjis;

// Texts as the table writes them: empty stands for none.
std::optional<std::string> Given(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

TEST(CommandLine, Table) {
  constexpr Mode kW = Mode::kWindows, kS = Mode::kSilent, kV = Mode::kVerySilent;
  struct Row {
    std::string command_line;  // as GetCommandLineA gives it
    Mode mode;
    std::string folder;
    std::string log;
    std::string refused;
  };
  const std::vector<Row> rows = {
      // Modes, in any case, with "/" or "-".
      {"Update.exe /VERYSILENT", kV, "", "", ""},
      {"Update.exe -verysilent", kV, "", "", ""},
      {"\"C:\\Program Files\\Update.exe\" /Silent", kS, "", "", ""},
      {"Update.exe /SILENT /VERYSILENT", kV, "", "", ""},
      {"Update.exe /VERYSILENT -SILENT", kV, "", "", ""},
      // Values, quoted whole, in part or not, the folder with a trailing backslash.
      {"Update.exe /VERYSILENT /DIR=\"C:\\Program Files\\TEGA18\"", kV, "C:\\Program Files\\TEGA18\\", "", ""},
      {"Update.exe \"/dir=C:\\ZUZAROD\\TEGA18\\\" /SILENT", kS, "C:\\ZUZAROD\\TEGA18\\", "", ""},
      {"Update.exe /VERYSILENT -Dir=\\\\server\\share\\TEGA18", kV, "\\\\server\\share\\TEGA18\\", "", ""},
      {"Update.exe /VERYSILENT /DIR=" + Sjis("D:\\ソ"), kV, Sjis("D:\\ソ\\"), "", ""},
      {"Update.exe /VERYSILENT /DIR=C:\\old /DIR=C:\\new", kV, "C:\\new\\", "", ""},
      {"Update.exe /VERYSILENT /LOG=\"C:\\logs\\update 1.log\"", kV, "", "C:\\logs\\update 1.log", ""},
      {"Update.exe /VERYSILENT /log=update.log", kV, "", "update.log", ""},
      // Refused: the first argument that is not understood.
      {"Update.exe /QUIET", kW, "", "", "/QUIET"},
      {"Update.exe VERYSILENT", kW, "", "", "VERYSILENT"},
      {"Update.exe /VERYSILENT /VERYSILENT=1", kV, "", "", "/VERYSILENT=1"},
      {"Update.exe /SILENT /DIR", kS, "", "", "/DIR"},
      {"Update.exe /SILENT /DIR=", kS, "", "", "/DIR="},
      {"Update.exe /SILENT /DIR=ZUZAROD\\TEGA18", kS, "", "", "/DIR=ZUZAROD\\TEGA18"},
      {"Update.exe /SILENT /DIR=C:TEGA18", kS, "", "", "/DIR=C:TEGA18"},
      {"Update.exe /SILENT /LOG=\"\"", kS, "", "", "/LOG="},
      {"Update.exe /SILENT /X /Y", kS, "", "", "/X"},
      {"Update.exe /VERYSILENT /DIR=\"C:\\TEGA18", kV, "", "", "\"/DIR=C:\\TEGA18"},
      // The windows take neither a folder nor a log.
      {"Update.exe /DIR=C:\\TEGA18", kW, "C:\\TEGA18\\", "", "/DIR=C:\\TEGA18\\"},
      {"Update.exe /LOG=C:\\update.log", kW, "", "C:\\update.log", "/LOG=C:\\update.log"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command_line);
    CommandLine line = front_end::ParseCommandLine(front_end::ArgumentsOf(row.command_line));
    EXPECT_EQ(line.mode, row.mode);
    EXPECT_EQ(line.folder, Given(row.folder));
    EXPECT_EQ(line.log, Given(row.log));
    EXPECT_EQ(line.refused, Given(row.refused));
    EXPECT_FALSE(line.usage);
    EXPECT_FALSE(line.empty);
  }
}

// No arguments: the program as it always was. /? asks for the usage box.
TEST(CommandLine, NoArgumentsAndUsage) {
  for (std::string command_line :
       {"Update.exe", "\"C:\\Program Files\\Update.exe\"", "\"C:\\Program Files\\Update.exe\"   "}) {
    SCOPED_TRACE(command_line);
    CommandLine line = front_end::ParseCommandLine(front_end::ArgumentsOf(command_line));
    EXPECT_TRUE(line.empty);
    EXPECT_FALSE(line.refused || line.usage || line.Unattended());
  }
  CommandLine usage = front_end::ParseCommandLine(" -? /VERYSILENT");
  EXPECT_TRUE(usage.usage && !usage.refused && usage.mode == Mode::kVerySilent);
}

}  // namespace
