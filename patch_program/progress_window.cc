// Every text of this file is stored in the program as code page 932 bytes
// (the build compiles it with that execution character set).
#include "patch_program/progress_window.h"

namespace patch {
namespace {

struct CatalogueEntry {
  const char* fixed_body;  // nullptr: the caller gives the body
  const char* caption;
  bool owned_by_window;
  unsigned type;
};

constexpr unsigned kWarning = platform::kBoxWarning;
constexpr unsigned kPlain = platform::kBoxPlain;

// In the order of enum Box.
constexpr CatalogueEntry kCatalogue[] = {
    {nullptr, "ファイルがオープンできません", false, kWarning},
    {nullptr, "ファイルサイズが取得できません", false, kWarning},
    {nullptr, "メモリが確保できません", false, kWarning},
    {nullptr, "メモリが取得できません", false, kWarning},
    {nullptr, "ファイルが読めません", false, kWarning},
    {nullptr, "差分データが確認できません", false, kWarning},
    {"この差分データは使用できません", "Error", false, kWarning},
    {nullptr, "CRCが一致しません", false, kWarning},
    {nullptr, "ファイルがオープンできません", false, kWarning},
    {nullptr, "ファイルがオープンできません", false, kWarning},
    {nullptr, "ファイルに書き込みできません", false, kWarning},
    {"差分情報に問題があります", "異常終了", true, kWarning},
    {nullptr, "ファイル時刻変更不能", true, kPlain},
    {nullptr, "CRCが一致しません", true, kWarning},
    {nullptr, "ファイルが削除できません", true, kWarning},
    {nullptr, "ファイルが削除できません", true, kWarning},
    {nullptr, "ファイル名が変更できません", true, kWarning},
    {nullptr, "ファイル名が変更できません", true, kWarning},
    {"正常終了", "ファイルアップデート", true, kPlain},
    {"ドキュメントを表示します", "正常終了", false, kPlain},
};
static_assert(sizeof(kCatalogue) / sizeof(kCatalogue[0]) == static_cast<std::size_t>(Box::kShowingDocument) + 1);

constexpr char kSizePrefix[] = "ファイルサイズ : ";
constexpr char kSizeSuffix[] = " ﾊﾞｲﾄ";
constexpr char kSkipping[] = "CRC相違(読み飛ばし中)";

// Room for every line the program formats (at most 63 bytes of text).
constexpr std::size_t kLineCapacity = 64;

std::size_t AppendText(char* out, std::size_t capacity, std::size_t length, const char* text) {
  while (*text != 0 && length + 1 < capacity) out[length++] = *text++;
  out[length] = 0;
  return length;
}

}  // namespace

std::size_t AppendDecimal(char* out, std::size_t capacity, std::size_t length, std::int64_t value) {
  char digits[24];
  std::size_t count = 0;
  bool negative = value < 0;
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) digits[count++] = '-';
  while (count != 0 && length + 1 < capacity) out[length++] = digits[--count];
  out[length] = 0;
  return length;
}

void ShowBox(platform::PatchUi& ui, platform::WindowHandle progress_window, Box box, std::string_view body) {
  const CatalogueEntry& entry = kCatalogue[static_cast<std::size_t>(box)];
  platform::WindowHandle owner = entry.owned_by_window ? progress_window : platform::WindowHandle{};
  ui.MessageBox(owner, entry.fixed_body != nullptr ? std::string_view(entry.fixed_body) : body, entry.caption,
                entry.type);
}

void ShowTimeStampFailure(platform::PatchUi& ui, platform::WindowHandle progress_window, std::uint32_t error_code) {
  char line[kLineCapacity];
  std::size_t length = AppendText(line, sizeof line, 0, "[");
  // Shown as a signed number, as %d shows it.
  length = AppendDecimal(line, sizeof line, length, static_cast<std::int32_t>(error_code));
  length = AppendText(line, sizeof line, length, "]");
  ShowBox(ui, progress_window, Box::kTimeStampFailed, std::string_view(line, length));
}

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
