/*
 * Cuts the program's name off a raw command line and turns the rest into a CommandLine record.
 * ParseCommandLine splits the text into unquoted arguments, then hands them one by one to
 * TakeArgument, which writes into the shared record or refuses. A refusal does not stop the parse:
 * the first one is kept in `refused`, beside whatever else was understood.
 */
#include "front_end/CommandLine.h"

#include <vector>

#include "front_end/InstallFolder.h"
#include "front_end/PathDelimiters.h"

namespace front_end {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

struct Arguments {
  std::vector<platform::Text> split;
  bool quote_left_open = false;  // in the last argument
};

// Quote and blank bytes are never the second byte of a double-byte
// character, so the bytes are walked one by one.
Arguments SplitArguments(platform::TextView arguments) {
  Arguments split;
  std::size_t i = 0;
  while (true) {
    while (i < arguments.size() && IsBlank(arguments[i])) ++i;
    if (i == arguments.size()) return split;
    platform::Text argument;
    bool quoted = false;
    for (; i < arguments.size() && (quoted || !IsBlank(arguments[i])); ++i) {
      if (arguments[i] == '"') {
        // A quote only switches the state, so /DIR="C:\A B" becomes the one argument /DIR=C:\A B,
        // and a bare "" becomes an empty argument, which TakeArgument refuses.
        quoted = !quoted;
      } else {
        argument += arguments[i];
      }
    }
    split.split.push_back(std::move(argument));
    // Only the last argument can end with its quote open, as an open quote runs to the end of the
    // text.
    split.quote_left_open = quoted;
  }
}

// `expected` must be in capitals: only `name` is folded, and only its ASCII letters.
bool SameName(platform::TextView name, platform::TextView expected) {
  if (name.size() != expected.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != expected[i]) return false;
  }
  return true;
}

// Takes one argument into `line`; false when it is refused.
bool TakeArgument(platform::TextView argument, CommandLine& line) {
  if (argument.empty() || (argument[0] != '/' && argument[0] != '-')) return false;
  auto equals = argument.find('=');
  // The first character is a slash or dash, so `equals` is at least 1 here. For /DIR=C:\X it is 4,
  // the name is the 3 characters from 1, and the value starts at 5; a later "=" stays in the
  // value.
  platform::TextView name = argument.substr(1, equals == platform::TextView::npos ? platform::TextView::npos : equals - 1);
  std::optional<platform::TextView> value;
  if (equals != platform::TextView::npos) value = argument.substr(equals + 1);

  if (SameName(name, "SILENT") && !value) {
    // Raised only from kWindows, so that /VERYSILENT wins in either order.
    if (line.mode == CommandLine::Mode::kWindows) line.mode = CommandLine::Mode::kSilent;
  } else if (SameName(name, "VERYSILENT") && !value) {
    line.mode = CommandLine::Mode::kVerySilent;
  } else if (SameName(name, "?") && !value) {
    line.usage = true;
  } else if (SameName(name, "DIR") && value && IsAbsoluteFolder(*value)) {
    line.folder = IncludeTrailingDelimiter(*value);
  } else if (SameName(name, "LOG") && value && !value->empty()) {
    line.log = platform::Text(*value);
  } else {
    return false;
  }
  return true;
}

}  // namespace

platform::TextView ArgumentsOf(platform::TextView command_line) {
  std::size_t i = 0;
  if (!command_line.empty() && command_line[0] == '"') {
    i = command_line.find('"', 1);
    // A name whose quote is never closed takes the whole line, leaving no arguments.
    i = i == platform::TextView::npos ? command_line.size() : i + 1;
  }
  while (i < command_line.size() && !IsBlank(command_line[i])) ++i;
  return command_line.substr(i);
}

CommandLine ParseCommandLine(platform::TextView arguments) {
  CommandLine line;
  auto [split, quote_left_open] = SplitArguments(arguments);
  line.empty = split.empty();
  // An argument whose quote is left open is refused, whatever it holds.
  if (quote_left_open) split.back().insert(0, 1, '"');
  // An unclosed argument now starts with a quote, so TakeArgument's first test turns it down.
  for (const auto& argument : split) {
    if (!TakeArgument(argument, line) && !line.refused) line.refused = argument;
  }
  // The windows take neither a folder nor a log.
  if (!line.refused && !line.Unattended() && (line.folder || line.log)) {
    // Rebuilt from the stored value, so a folder shows its added trailing backslash; the folder is
    // named first when both were given.
    line.refused = line.folder ? "/DIR=" + *line.folder : "/LOG=" + *line.log;
  }
  return line;
}

}  // namespace front_end
