#include "tests/wine/uidriver/commands.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <cwchar>
#include <functional>
#include <optional>
#include <string_view>

#include "tests/wine/uidriver/keys.h"
#include "tests/wine/uidriver/text.h"
#include "tests/wine/uidriver/window_list.h"

namespace {

using Words = std::vector<std::string>;

std::string Ok(const std::string& fields = "") {
  return fields.empty() ? "{\"ok\":true}" : "{\"ok\":true," + fields + "}";
}

std::string Error(std::string_view message) { return "{\"ok\":false,\"error\":" + JsonString(message) + "}"; }

// A window handle in decimal or 0x-hex; only a live window is accepted.
std::optional<HWND> ParseWindow(const std::string& word) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(word.c_str(), &end, 0);
  if (word.empty() || *end != '\0') return std::nullopt;
  const HWND hwnd = reinterpret_cast<HWND>(static_cast<UINT_PTR>(value));
  if (!IsWindow(hwnd)) return std::nullopt;
  return hwnd;
}

std::optional<long> ParseNumber(const std::string& word) {
  char* end = nullptr;
  const long value = std::strtol(word.c_str(), &end, 0);
  if (word.empty() || *end != '\0') return std::nullopt;
  return value;
}

// A user cannot press or type into a control that is disabled or sits in a
// disabled window (the owner of a modal box, for one); neither can the
// driver. Only settext and command, the direct setters, go around this.
bool UserCanReach(HWND hwnd) {
  for (HWND at = hwnd; at != nullptr; at = GetAncestor(at, GA_PARENT)) {
    if (at == GetDesktopWindow()) break;
    if (!IsWindowEnabled(at)) return false;
  }
  return true;
}

// Returns once the window's thread has taken the messages posted to it so
// far (and those they posted in turn) off its queue, so that the next key
// goes where the earlier ones moved the focus, as it would from a keyboard.
// A thread handles sent messages before each posted one it takes, so each
// answered WM_NULL usually means it has been back to its queue once more;
// but a thread that is itself waiting on a message it sent to another
// thread answers too, so this is a good guess, not a proof (Type does
// better for edit boxes). A thread slow to answer (a loaded machine, an
// emulated one) is asked again: only a window that is gone, or one silent
// for half a minute, ends the wait early.
void WaitUntilHandled(HWND hwnd, size_t posted) {
  const ULONGLONG deadline = GetTickCount64() + 30000;
  size_t answered = 0;
  while (answered < 2 * posted + 4) {
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result)) {
      ++answered;
    } else if (!IsWindow(hwnd) || GetTickCount64() >= deadline) {
      return;
    }
  }
}

// Where the keyboard would deliver a key meant for this window: the focused
// control when it lies inside the window, the window itself otherwise.
HWND KeyTarget(HWND hwnd) {
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  if (GetGUIThreadInfo(GetWindowThreadProcessId(hwnd, nullptr), &gui) && gui.hwndFocus != nullptr &&
      (gui.hwndFocus == hwnd || IsChild(hwnd, gui.hwndFocus))) {
    return gui.hwndFocus;
  }
  return hwnd;
}

std::optional<HWND> ChildWithId(HWND parent, long id) {
  for (const HWND child : ChildWindows(parent)) {
    if (GetDlgCtrlID(child) == id) return child;
  }
  return std::nullopt;
}

struct ButtonName {
  std::string_view name;
  int id;
};
constexpr ButtonName kButtons[] = {
    {"ok", IDOK},       {"cancel", IDCANCEL}, {"abort", IDABORT},       {"retry", IDRETRY},
    {"ignore", IDIGNORE}, {"yes", IDYES},     {"no", IDNO},             {"close", IDCLOSE},
    {"help", IDHELP},   {"tryagain", IDTRYAGAIN}, {"continue", IDCONTINUE},
};

std::optional<long> ButtonId(const std::string& word) {
  for (const ButtonName& button : kButtons) {
    if (button.name == word) return button.id;
  }
  return ParseNumber(word);
}

std::string Press(HWND button) {
  if (!UserCanReach(button)) return Error("window is disabled");
  // Posted, so that a handler that opens a modal box does not hold us up.
  PostMessageW(button, BM_CLICK, 0, 0);
  return Ok();
}

// ---- the commands ----

std::string List(const Words& args) {
  ForgetUnresponsiveThreads();
  const bool all = args.size() > 1 && args[1] == "all";
  std::string json = "\"windows\":[";
  bool first = true;
  for (const HWND hwnd : TopLevelWindows(all)) {
    if (!first) json += ',';
    json += WindowJson(hwnd, true);
    first = false;
  }
  return Ok(json + "]");
}

std::string Show(const Words& args) {
  const auto hwnd = ParseWindow(args[1]);
  if (!hwnd) return Error("no such window");
  ForgetUnresponsiveThreads();
  return Ok("\"window\":" + WindowJson(*hwnd, true));
}

std::string Click(const Words& args) {
  const auto hwnd = ParseWindow(args[1]);
  if (!hwnd) return Error("no such window");
  return Press(*hwnd);
}

std::string ClickId(const Words& args) {
  const auto hwnd = ParseWindow(args[1]);
  const auto id = ParseNumber(args[2]);
  if (!hwnd) return Error("no such window");
  if (!id) return Error("bad control id");
  const auto button = ChildWithId(*hwnd, *id);
  if (!button) return Error("no control with that id");
  return Press(*button);
}

std::string Answer(const Words& args) {
  const auto hwnd = ParseWindow(args[1]);
  const auto id = ButtonId(args[2]);
  if (!hwnd) return Error("no such window");
  if (!id) return Error("unknown button");
  const auto button = ChildWithId(*hwnd, *id);
  if (!button) return Error("the box has no such button");
  return Press(*button);
}

std::string Command(const Words& args) {
  const auto hwnd = ParseWindow(args[1]);
  const auto id = ParseNumber(args[2]);
  if (!hwnd) return Error("no such window");
  if (!id) return Error("bad command id");
  const auto control = ChildWithId(*hwnd, *id);
  PostMessageW(*hwnd, WM_COMMAND, MAKEWPARAM(*id, BN_CLICKED),
               reinterpret_cast<LPARAM>(control.value_or(nullptr)));
  return Ok();
}

std::string SetText(const Words& args) {
  const auto hwnd = ParseWindow(args[1]);
  if (!hwnd) return Error("no such window");
  const std::wstring text = Utf8ToWide(args[2]);
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(*hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL,
                           5000, &result)) {
    return Error("the window did not answer");
  }
  return Ok();
}

// A progress bar's position, as the bar answers PBM_GETPOS: its window's
// thread must be taking its messages.
std::string BarPosition(const Words& args) {
  const auto hwnd = ParseWindow(args[1]);
  if (!hwnd) return Error("no such window");
  DWORD_PTR position = 0;
  if (!SendMessageTimeoutW(*hwnd, PBM_GETPOS, 0, 0, SMTO_NORMAL, 5000, &position)) {
    return Error("the window did not answer");
  }
  return Ok("\"position\":" + std::to_string(static_cast<long>(position)));
}

std::string Type(const Words& args) {
  const auto hwnd = ParseWindow(args[1]);
  if (!hwnd) return Error("no such window");
  if (!UserCanReach(*hwnd)) return Error("window is disabled");
  const HWND target = KeyTarget(*hwnd);
  const std::wstring text = Utf8ToWide(args[2]);
  if (_wcsicmp(ClassName(target).c_str(), L"Edit") != 0) {
    for (const wchar_t c : text) PostMessageW(target, WM_CHAR, c, 1);
    WaitUntilHandled(*hwnd, text.size());
    return Ok();
  }
  // An edit box takes its characters as the message loop would hand them
  // on (a dialog passes them through: edit boxes ask for them), each one
  // sent and so handled when the call returns, after the keys before it.
  WaitUntilHandled(*hwnd, 0);
  for (const wchar_t c : text) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(target, WM_CHAR, c, 1, SMTO_NORMAL, 30000, &result)) {
      return Error("the edit box did not take the character");
    }
  }
  return Ok();
}

std::string Key(const Words& args) {
  const auto hwnd = ParseWindow(args[1]);
  const auto combo = ParseKeyCombo(args[2]);
  if (!hwnd) return Error("no such window");
  if (!combo) return Error("unknown key: " + args[2]);
  if (!UserCanReach(*hwnd)) return Error("window is disabled");
  WaitUntilHandled(*hwnd, PostKeyCombo(KeyTarget(*hwnd), *combo));
  return Ok();
}

std::string Close(const Words& args) {
  const auto hwnd = ParseWindow(args[1]);
  if (!hwnd) return Error("no such window");
  PostMessageW(*hwnd, WM_CLOSE, 0, 0);
  return Ok();
}

std::string SysClose(const Words& args) {
  const auto hwnd = ParseWindow(args[1]);
  if (!hwnd) return Error("no such window");
  PostMessageW(*hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  return Ok();
}

std::optional<HWND> VisibleWindowWithCaption(const std::wstring& caption) {
  ForgetUnresponsiveThreads();
  for (const HWND hwnd : TopLevelWindows(false)) {
    if (WindowText(hwnd) == caption) return hwnd;
  }
  return std::nullopt;
}

std::string WaitWindow(const Words& args) {
  const std::wstring caption = Utf8ToWide(args[1]);
  const auto timeout = ParseNumber(args[2]);
  if (!timeout) return Error("bad time-out");
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(*timeout);
  for (;;) {
    if (const auto hwnd = VisibleWindowWithCaption(caption)) {
      return Ok("\"window\":" + WindowJson(*hwnd, true));
    }
    if (GetTickCount64() >= deadline) return Error("timed out");
    Sleep(50);
  }
}

std::string WaitGone(const Words& args) {
  const std::wstring caption = Utf8ToWide(args[1]);
  const auto timeout = ParseNumber(args[2]);
  if (!timeout) return Error("bad time-out");
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(*timeout);
  while (VisibleWindowWithCaption(caption)) {
    if (GetTickCount64() >= deadline) return Error("timed out");
    Sleep(50);
  }
  return Ok();
}

std::string MutexExists(const Words& args) {
  const HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, Utf8ToWide(args[1]).c_str());
  if (mutex != nullptr) CloseHandle(mutex);
  return Ok(std::string("\"exists\":") + (mutex != nullptr ? "true" : "false"));
}

struct CommandSpec {
  std::string_view name;
  size_t arguments;
  std::string_view usage;
  std::function<std::string(const Words&)> run;
};

const CommandSpec kCommands[] = {
    {"list", 0, "list [all]            visible top-level windows (all: hidden too) with their controls", List},
    {"show", 1, "show HWND             one window with its controls", Show},
    {"click", 1, "click HWND            press a button (BM_CLICK)", Click},
    {"click-id", 2, "click-id HWND ID      press the button with this control id", ClickId},
    {"answer", 2, "answer HWND BUTTON    press a message box's ok|cancel|yes|no|retry|... button", Answer},
    {"command", 2, "command HWND ID       post WM_COMMAND (BN_CLICKED) for this id to the window", Command},
    {"settext", 2, "settext HWND TEXT     set a window's text (WM_SETTEXT)", SetText},
    {"bar-position", 1, "bar-position HWND     a progress bar's position (PBM_GETPOS)", BarPosition},
    {"type", 2, "type HWND TEXT        the text's characters (WM_CHAR) to the focused control", Type},
    {"key", 2, "key HWND COMBO        post a key: Enter, Esc, Tab, Alt+F4, Alt+S, Ctrl+A, ...", Key},
    {"close", 1, "close HWND            post WM_CLOSE", Close},
    {"sysclose", 1, "sysclose HWND         post WM_SYSCOMMAND SC_CLOSE", SysClose},
    {"wait-window", 2, "wait-window CAPTION MS  wait for a visible top-level window with this caption", WaitWindow},
    {"wait-gone", 2, "wait-gone CAPTION MS  wait until no visible window has this caption", WaitGone},
    {"mutex-exists", 1, "mutex-exists NAME     whether a named mutex can be opened", MutexExists},
};

}  // namespace

std::string CommandHelp() {
  std::string help;
  for (const CommandSpec& spec : kCommands) {
    help += spec.usage;
    help += '\n';
  }
  return help;
}

std::string RunCommand(const Words& words) {
  if (words.empty()) return Error("no command");
  for (const CommandSpec& spec : kCommands) {
    if (spec.name != words[0]) continue;
    if (words.size() < spec.arguments + 1) return Error("usage: " + std::string(spec.usage));
    return spec.run(words);
  }
  return Error("unknown command: " + words[0]);
}
