// uidriver: lists the windows on the desktop and acts on them, for the Wine
// tests. One command from the command line:
//   uidriver list
//   uidriver answer 0x10060 ok
// or many from standard input with "uidriver serve": one command per line,
// its words separated by tabs (with \t, \n and \\ escaped inside a word),
// each answered by one line of JSON.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/wine/uidriver/commands.h"
#include "tests/wine/uidriver/text.h"

namespace {

std::vector<std::string> CommandLineWords() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> words;
  for (int i = 1; i < count; ++i) words.push_back(WideToUtf8(argv[i]));
  LocalFree(argv);
  return words;
}

std::vector<std::string> SplitLine(const std::string& line) {
  std::vector<std::string> words(1);
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      words.emplace_back();
    } else if (c == '\\' && i + 1 < line.size()) {
      const char next = line[++i];
      words.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next;
    } else {
      words.back() += c;
    }
  }
  return words;
}

void Answer(const std::string& json) {
  std::fwrite(json.data(), 1, json.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int Serve() {
  std::string line;
  for (int c = std::getchar(); c != EOF; c = std::getchar()) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "quit") break;
    if (!line.empty()) Answer(RunCommand(SplitLine(line)));
    line.clear();
  }
  return 0;
}

}  // namespace

int main() {
  // Window positions and sizes in the screen's own pixels, as the front end
  // (DPI-aware) lays itself out: an unaware driver would read them scaled
  // down to 96 dpi.
  SetProcessDPIAware();
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  const std::vector<std::string> words = CommandLineWords();
  if (words.empty() || words[0] == "help") {
    std::fputs("usage: uidriver COMMAND ARGS... | uidriver serve\n", stderr);
    std::fputs(CommandHelp().c_str(), stderr);
    return words.empty() ? 2 : 0;
  }
  if (words[0] == "serve") return Serve();
  const std::string json = RunCommand(words);
  Answer(json);
  return json.rfind("{\"ok\":true", 0) == 0 ? 0 : 1;
}
