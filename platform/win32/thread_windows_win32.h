// The windows of the calling thread, disabled while a modal window or the
// folder browser is up and enabled again afterwards.
#pragma once

#include <windows.h>

#include <vector>

namespace platform {

// Disables every enabled, visible window of the thread but `except`; the
// list of those disabled, for EnableWindows.
std::vector<HWND> DisableThreadWindows(HWND except);
// Enables again those of the windows that still exist.
void EnableWindows(const std::vector<HWND>& windows);

}  // namespace platform
