// What passes between the update front end and the patch program it starts
// for a run without anyone at the screen: the arguments that ask for it and
// the lines in which the program tells the boxes it would have shown and
// what it did with each record.
#pragma once

#include <cstddef>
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

// A record's line: the mark, the separator, the letter of what the program
// did with the record, the separator, the record's target path, the line
// end. The letters stand in the order of patch::RecordFate.
inline constexpr char kQuietRecordMark[] = "#record";
inline constexpr char kQuietFateLetters[] = "apcdse";
// The letters' places, as the front end reads them.
enum QuietFate : std::size_t { kQuietApplied, kQuietPassedOver, kQuietCreated, kQuietDeleted, kQuietStopped, kQuietEnded };

// One line as the program wrote it, its end taken off: a box, or a record.
struct QuietBoxLine {
  std::optional<TextView> caption;  // none: the line holds no separator
  TextView text;
};
struct QuietRecordLine {
  std::size_t fate;  // an index into kQuietFateLetters
  TextView target;
};
inline std::optional<QuietRecordLine> ReadQuietRecordLine(TextView line) {
  constexpr TextView mark(kQuietRecordMark);
  constexpr std::size_t kLetter = mark.size() + 1;
  if (line.size() < kLetter + 2 || line.substr(0, mark.size()) != mark || line[mark.size()] != kQuietBoxSeparator[0] ||
      line[kLetter + 1] != kQuietBoxSeparator[0]) {
    return std::nullopt;
  }
  const TextView letters(kQuietFateLetters);
  const std::size_t fate = letters.find(line[kLetter]);
  if (fate == TextView::npos) return std::nullopt;
  return QuietRecordLine{fate, line.substr(kLetter + 2)};
}
inline QuietBoxLine ReadQuietBoxLine(TextView line) {
  const auto separator = line.find(kQuietBoxSeparator[0]);
  if (separator == TextView::npos) return {std::nullopt, line};
  return {line.substr(0, separator), line.substr(separator + 1)};
}

}  // namespace platform
