/*
 * Writes each text over the last on one terminal line: a carriage return goes in front and no
 * newline follows, so Clear is needed before other output.
 */
#include "tools/patch_maker/progress_line.h"

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace patch_maker {

bool StandardErrorIsTerminal() { return isatty(fileno(stderr)) != 0; }

void ProgressLine::Made(std::size_t made, std::size_t count) {
  Show("patch_maker: " + std::to_string(made) + " of " + std::to_string(count) + " records made");
}

void ProgressLine::Checking() { Show("patch_maker: checking the payload: every record rebuilt in memory"); }

void ProgressLine::Clear() {
  if (shown_ == 0) return;
  out_ << '\r' << std::string(shown_, ' ') << '\r' << std::flush;
  shown_ = 0;
}

// Spaces cover what is left of a longer text shown before.
void ProgressLine::Show(const std::string& text) {
  out_ << '\r' << text;
  if (text.size() < shown_) out_ << std::string(shown_ - text.size(), ' ');
  out_ << std::flush;
  // Keeps the longest length since the last Clear: after texts of 40 and 30 characters, Clear
  // still blanks 40.
  shown_ = std::max(shown_, text.size());
}

}  // namespace patch_maker
