/*
 * Enumerates windows and describes them as JSON objects. WindowJson gathers a window's properties
 * and, when asked, calls itself for the windows below it. Captions come from WindowText, which
 * asks the window's thread with a time-out and notes a thread that does not answer in a set shared
 * by all calls. That set must be emptied with ForgetUnresponsiveThreads before a new listing, or a
 * thread that was slow once keeps being passed over.
 */
#include "tests/wine/uidriver/window_list.h"

#include "tests/wine/uidriver/text.h"

#include <set>

namespace {

BOOL CALLBACK CollectTopLevel(HWND hwnd, LPARAM list) {
  // The list is the caller's own vector, passed through the LPARAM; it outlives the callbacks
  // because the enumeration finishes before the call returns. TRUE keeps the enumeration going.
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
  return TRUE;
}

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
  return TRUE;
}

std::string Number(long long value) { return std::to_string(value); }
std::string Handle(HWND hwnd) { return Number(reinterpret_cast<INT_PTR>(hwnd)); }
std::string Bool(bool value) { return value ? "true" : "false"; }

std::string RectJson(const RECT& rect) {
  return "{\"x\":" + Number(rect.left) + ",\"y\":" + Number(rect.top) +
         ",\"width\":" + Number(rect.right - rect.left) +
         ",\"height\":" + Number(rect.bottom - rect.top) + "}";
}

// The client area in screen coordinates.
RECT ClientOnScreen(HWND hwnd) {
  RECT client{};
  GetClientRect(hwnd, &client);
  // A count of 2 maps the RECT as two points, its top-left and bottom-right corners; the null
  // target stands for the screen.
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
  return client;
}

// The window's rectangle in its parent's client coordinates (for a
// top-level window: the screen).
RECT RectInParent(HWND hwnd) {
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  const HWND parent = GetAncestor(hwnd, GA_PARENT);
  if (parent != nullptr && parent != GetDesktopWindow()) {
    // With the parent's client area starting at (100, 200) on the screen, a control at (130, 250)
    // comes out at (30, 50).
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  }
  return rect;
}

}  // namespace

std::wstring ClassName(HWND hwnd) {
  wchar_t name[256] = {};
  const int length = GetClassNameW(hwnd, name, 256);
  return std::wstring(name, static_cast<size_t>(length > 0 ? length : 0));
}

std::vector<HWND> TopLevelWindows(bool include_hidden) {
  std::vector<HWND> all;
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&all));
  if (include_hidden) return all;
  std::vector<HWND> visible;
  for (const HWND hwnd : all) {
    if (IsWindowVisible(hwnd)) visible.push_back(hwnd);
  }
  return visible;
}

std::vector<HWND> ChildWindows(HWND parent) {
  std::vector<HWND> children;
  // EnumChildWindows goes down through children of children too, so the result is a flat list of
  // all descendants.
  EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

namespace {
// Threads that did not answer WM_GETTEXT during the current listing: their
// other windows give their stored captions at once instead of each waiting.
std::set<DWORD> g_unresponsive_threads;
}  // namespace

void ForgetUnresponsiveThreads() { g_unresponsive_threads.clear(); }

std::wstring WindowText(HWND hwnd) {
  // WM_GETTEXT reaches into other processes (an edit box keeps its content
  // there); a window that does not answer in time gets its stored caption.
  const DWORD thread = GetWindowThreadProcessId(hwnd, nullptr);
  DWORD_PTR length = 0;
  // For a thread already in the set the message is not sent at all, which saves up to a second per
  // window.
  if (g_unresponsive_threads.count(thread) != 0 ||
      !SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 1000, &length)) {
    g_unresponsive_threads.insert(thread);
    wchar_t caption[1024] = {};
    // This reads the caption stored by the system without sending a message, so a hung thread
    // cannot block it.
    const int copied = InternalGetWindowText(hwnd, caption, 1024);
    return std::wstring(caption, static_cast<size_t>(copied > 0 ? copied : 0));
  }
  // The text may grow between the two questions: a full buffer is asked for
  // again, bigger.
  std::wstring text;
  DWORD_PTR copied = 0;
  // The count returned leaves out the terminating null, so a full buffer of 164 reports 163 and is
  // doubled to 328. The doubling ends once a buffer of more than 1048576 characters has been
  // tried.
  for (size_t size = length + 64;; size *= 2) {
    text.assign(size, L'\0');
    // Reset on each round, so that a request that times out ends the loop with empty text instead
    // of reusing the previous count.
    copied = 0;
    SendMessageTimeoutW(hwnd, WM_GETTEXT, size, reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL, 1000,
                        &copied);
    if (copied + 1 < size || size > (1u << 20)) break;
  }
  text.resize(copied < text.size() ? copied : text.size());
  return text;
}

std::string WindowJson(HWND hwnd, bool with_children) {
  DWORD pid = 0;
  const DWORD thread = GetWindowThreadProcessId(hwnd, &pid);
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  // Focus and activation are asked of the window's own thread, so they do not tell whether it is
  // in the foreground, and windows of different threads can each be reported as focused.
  const bool has_gui = GetGUIThreadInfo(thread, &gui) != FALSE;
  RECT window{};
  GetWindowRect(hwnd, &window);
  const HWND parent = GetAncestor(hwnd, GA_PARENT);

  std::string json = "{\"hwnd\":" + Handle(hwnd);
  json += ",\"parent\":" + Handle(parent == GetDesktopWindow() ? nullptr : parent);
  json += ",\"owner\":" + Handle(GetWindow(hwnd, GW_OWNER));
  json += ",\"class\":" + JsonString(WideToUtf8(ClassName(hwnd)));
  json += ",\"id\":" + Number(GetDlgCtrlID(hwnd));
  json += ",\"text\":" + JsonString(WideToUtf8(WindowText(hwnd)));
  json += ",\"rect\":" + RectJson(window);
  json += ",\"client\":" + RectJson(ClientOnScreen(hwnd));
  json += ",\"in_parent\":" + RectJson(RectInParent(hwnd));
  // Without the cast to DWORD a style with the top bit set, such as WS_POPUP, would print as a
  // negative number; it prints as 2147483648.
  json += ",\"style\":" + Number(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)));
  json += ",\"exstyle\":" + Number(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)));
  json += ",\"enabled\":" + Bool(IsWindowEnabled(hwnd));
  json += ",\"visible\":" + Bool(IsWindowVisible(hwnd));
  json += ",\"focused\":" + Bool(has_gui && gui.hwndFocus == hwnd);
  json += ",\"active\":" + Bool(has_gui && gui.hwndActive == hwnd);
  json += ",\"pid\":" + Number(pid);
  if (with_children) {
    json += ",\"children\":[";
    bool first = true;
    for (const HWND child : ChildWindows(hwnd)) {
      if (!first) json += ',';
      // The list already holds the deeper descendants, so passing true here would repeat them;
      // their "parent" fields tell the nesting.
      json += WindowJson(child, false);
      first = false;
    }
    json += ']';
  }
  json += '}';
  return json;
}
