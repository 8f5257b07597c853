// Every text of this file is stored in the program as code page 932 bytes
// (the build compiles it with that execution character set).
#include "patch_program/message_catalogue.h"

namespace patch {
namespace {

// Every text of the catalogue in one block, each ended by its 0: the program
// then holds the texts without a pointer for each.
constexpr char kTexts[] =
    "ファイルがオープンできません\0"
    "ファイルサイズが取得できません\0"
    "ファイルが読めません\0"
    "差分データが確認できません\0"
    "この差分データは使用できません\0"
    "Error\0"
    "CRCが一致しません\0"
    "ファイルに書き込みできません\0"
    "差分情報に問題があります\0"
    "異常終了\0"
    "ファイル時刻変更不能\0"
    "ファイルが削除できません\0"
    "ファイル名が変更できません\0"
    "正常終了\0"
    "ファイルアップデート\0"
    "ドキュメントを表示します";

// The texts of kTexts, in their order.
enum Text : std::uint8_t {
  kCannotOpen,
  kCannotGetSize,
  kCannotRead,
  kNoPatchData,
  kUnusablePatchData,
  kError,
  kCrcMismatch,
  kCannotWrite,
  kPatchInfoProblem,
  kAbnormalEnd,
  kCannotSetFileTime,
  kCannotDelete,
  kCannotRename,
  kNormalEnd,
  kFileUpdate,
  kShowingDocumentText,
  kTextCount,
  kBodyGiven = 0xFF,  // the body is the path or line the caller gives
};

struct TextOffsets {
  std::uint16_t at[kTextCount];
};

constexpr TextOffsets FindTextOffsets() {
  TextOffsets offsets{};
  std::size_t text = 1;
  for (std::size_t i = 0; i + 1 < sizeof kTexts && text < kTextCount; ++i) {
    if (kTexts[i] == 0) offsets.at[text++] = static_cast<std::uint16_t>(i + 1);
  }
  return offsets;
}
constexpr TextOffsets kTextOffsets = FindTextOffsets();

const char* TextOf(std::uint8_t text) { return kTexts + kTextOffsets.at[text]; }

constexpr std::uint8_t kOwned = 0x80;  // owned by the progress window
constexpr std::uint8_t kWarning = platform::kBoxWarning;
constexpr std::uint8_t kPlain = platform::kBoxPlain;

struct CatalogueEntry {
  std::uint8_t body;
  std::uint8_t caption;
  std::uint8_t owner_and_type;
};

// In the order of enum Box.
constexpr CatalogueEntry kCatalogue[] = {
    {kBodyGiven, kCannotOpen, kWarning},
    {kBodyGiven, kCannotGetSize, kWarning},
    {kBodyGiven, kCannotRead, kWarning},
    {kBodyGiven, kNoPatchData, kWarning},
    {kUnusablePatchData, kError, kWarning},
    {kBodyGiven, kCrcMismatch, kWarning},
    {kBodyGiven, kCannotOpen, kWarning},
    {kBodyGiven, kCannotOpen, kWarning},
    {kBodyGiven, kCannotWrite, kWarning},
    {kPatchInfoProblem, kAbnormalEnd, kOwned | kWarning},
    {kBodyGiven, kCannotSetFileTime, kOwned | kPlain},
    {kBodyGiven, kCrcMismatch, kOwned | kWarning},
    {kBodyGiven, kCannotDelete, kOwned | kWarning},
    {kBodyGiven, kCannotDelete, kOwned | kWarning},
    {kBodyGiven, kCannotRename, kOwned | kWarning},
    {kBodyGiven, kCannotRename, kOwned | kWarning},
    {kNormalEnd, kFileUpdate, kOwned | kPlain},
    {kShowingDocumentText, kNormalEnd, kPlain},
};
static_assert(sizeof(kCatalogue) / sizeof(kCatalogue[0]) == static_cast<std::size_t>(Box::kShowingDocument) + 1);

}  // namespace

std::size_t AppendText(char* out, std::size_t capacity, std::size_t length, const char* text) {
  while (*text != 0 && length + 1 < capacity) out[length++] = *text++;
  out[length] = 0;
  return length;
}

std::size_t AppendDecimal(char* out, std::size_t capacity, std::size_t length, std::int64_t value) {
  char digits[24];
  std::size_t count = 0;
  bool negative = value < 0;
  // 32 bits hold every magnitude shown, and divide without a library call.
  std::uint32_t magnitude = negative ? 0 - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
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
  platform::WindowHandle owner = (entry.owner_and_type & kOwned) != 0 ? progress_window : platform::WindowHandle{};
  ui.MessageBox(owner, entry.body != kBodyGiven ? std::string_view(TextOf(entry.body)) : body, TextOf(entry.caption),
                entry.owner_and_type & ~kOwned & 0xFFu);
}

void ShowTimeStampFailure(platform::PatchUi& ui, platform::WindowHandle progress_window, std::uint32_t error_code) {
  char line[kLineCapacity];
  std::size_t length = AppendText(line, sizeof line, 0, "[");
  // Shown as a signed number, as %d shows it.
  length = AppendDecimal(line, sizeof line, length, static_cast<std::int32_t>(error_code));
  length = AppendText(line, sizeof line, length, "]");
  ShowBox(ui, progress_window, Box::kTimeStampFailed, std::string_view(line, length));
}

}  // namespace patch
