#include "tools/patch_maker/progress_line.h"

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace patch_maker {

bool StandardErrorIsTerminal() { return isatty(fileno(stderr)) != 0; }

void ProgressLine::Record(std::size_t index, std::size_t count, const ListedRecord& listed) {
  record_ = "patch_maker: record " + std::to_string(index + 1) + "/" + std::to_string(count) + " (line " +
            std::to_string(listed.line) + ") " + listed.target;
  percent_ = -1;
  Show(record_);
}

void ProgressLine::Within(std::uint64_t done, std::uint64_t total) {
  const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
  if (percent == percent_) return;
  percent_ = percent;
  Show(record_ + ": " + std::to_string(percent) + "%");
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
  shown_ = std::max(shown_, text.size());
}

}  // namespace patch_maker
