// Every message box of the patch program: its texts, captions, icons and
// owners in one catalogue, and the few texts the program formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/patch_ui.h"

namespace patch {

// Every message box the program shows, in catalogue order.
enum class Box : std::uint8_t {
  kOpenFailed,            // body: the file's path
  kSizeFailed,            // body: the file's path
  kReadFailed,            // body: the file's path
  kNoPayload,             // body: the module path
  kVersionRefused,        // fixed body
  kSourceCrcMismatch,     // body: the target path
  kTargetOpenFailed,      // body: the target path (time-stamp-only record)
  kTempOpenFailed,        // body: the temporary file path
  kWriteFailed,           // body: the temporary file path
  kPayloadDamaged,        // fixed body; owned by the progress window
  kTimeStampFailed,       // body: "[code]"; owned
  kResultCrcMismatch,     // body: the target path; owned
  kTargetDeleteFailed,    // body: the target path; owned
  kBackupDeleteFailed,    // body: the backup file path; owned
  kTargetRenameFailed,    // body: the target path; owned
  kBackupRenameFailed,    // body: the backup file path; owned
  kFinished,              // fixed body; owned
  kShowingDocument,       // fixed body
};

// Shows a message box with its catalogue caption, icon and owner. `body` is
// used where the catalogue has no fixed body.
void ShowBox(platform::PatchUi& ui, platform::WindowHandle progress_window, Box box, std::string_view body = {});

// The body of the time-stamp failure: the error code in square brackets.
void ShowTimeStampFailure(platform::PatchUi& ui, platform::WindowHandle progress_window, std::uint32_t error_code);

// Room for every line the program formats (at most 63 bytes of text).
inline constexpr std::size_t kLineCapacity = 64;

// Appends the decimal form of `value` to `out`, which holds `capacity` bytes
// and `length` of them in use; keeps a terminating 0. Gives the new length.
// `value` is a 32-bit number, signed or not (from -2^31 to 2^32 - 1).
std::size_t AppendDecimal(char* out, std::size_t capacity, std::size_t length, std::int64_t value);

// Appends `text` up to its 0 the same way.
std::size_t AppendText(char* out, std::size_t capacity, std::size_t length, const char* text);

}  // namespace patch
