// Every text of this file is stored in the program as code page 932 bytes
// (the build compiles it with that execution character set).
#include "patch_program/progress_window.h"

namespace patch {
namespace {

constexpr char kSizePrefix[] = "ファイルサイズ : ";
constexpr char kSizeSuffix[] = " ﾊﾞｲﾄ";
constexpr char kSkipping[] = "CRC相違(読み飛ばし中)";

}  // namespace

void ProgressWindow::ShowSize(std::uint32_t new_length) {
  char line[kLineCapacity];
  std::size_t length = AppendText(line, sizeof line, 0, kSizePrefix);
  length = AppendDecimal(line, sizeof line, length, new_length);
  length = AppendText(line, sizeof line, length, kSizeSuffix);
  ui_.SetItemText(window_, kSizeLineId, std::string_view(line, length));
}

void ProgressWindow::ShowSkipping() { ui_.SetItemText(window_, kSizeLineId, kSkipping); }

void ProgressWindow::ShowPercent(unsigned percent) {
  char line[kLineCapacity];
  std::size_t length = AppendDecimal(line, sizeof line, 0, percent);
  length = AppendText(line, sizeof line, length, "%");
  ui_.SetItemText(window_, kPercentTextId, std::string_view(line, length));
}

}  // namespace patch
