/*
 * Gathers the thread's top-level windows, disables the eligible ones and returns just those, so
 * that EnableWindows undoes only this change.
 */
#include "platform/win32/thread_windows_win32.h"

namespace platform {
namespace {

BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

}  // namespace

std::vector<HWND> DisableThreadWindows(HWND except) {
  std::vector<HWND> all;
  EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&all));
  std::vector<HWND> disabled;
  for (HWND window : all) {
    // A window that was already disabled stays off the list and so is not enabled afterwards.
    if (window != except && IsWindowVisible(window) && IsWindowEnabled(window)) {
      EnableWindow(window, FALSE);
      disabled.push_back(window);
    }
  }
  return disabled;
}

void EnableWindows(const std::vector<HWND>& windows) {
  for (HWND window : windows) {
    if (IsWindow(window)) EnableWindow(window, TRUE);
  }
}

}  // namespace platform
