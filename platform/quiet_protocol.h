// What passes between the update front end and the patch program it starts
// for a run without anyone at the screen: the arguments that ask for it and
// the lines in which the program tells the boxes it would have shown.
#pragma once

#include <optional>

#include "platform/types.h"

namespace platform {

// The last argument on the program's command line: no window and no box,
// each box a line on the standard output instead; with the second, the
// progress window shows all the same. The exit codes stay.
inline constexpr char kQuietArgument[] = "/FRONTENDQUIET";
inline constexpr char kQuietWithWindowArgument[] = "/FRONTENDQUIET=WINDOW";  // begins with the first

// A box's line: its caption, the separator, its text and the line end, as
// the code page 932 bytes they are.
inline constexpr char kQuietBoxSeparator[] = "\t";
inline constexpr char kQuietLineEnd[] = "\r\n";

// One line as the program wrote it, its end taken off.
struct QuietBoxLine {
  std::optional<TextView> caption;  // none: the line holds no separator
  TextView text;
};
inline QuietBoxLine ReadQuietBoxLine(TextView line) {
  const auto separator = line.find(kQuietBoxSeparator[0]);
  if (separator == TextView::npos) return {std::nullopt, line};
  return {line.substr(0, separator), line.substr(separator + 1)};
}

}  // namespace platform
