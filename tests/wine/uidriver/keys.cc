/*
 * Turns a written combination such as "Ctrl+Shift+Tab" into a KeyCombo and posts it to a window as
 * key messages. ParseKeyCombo splits the text at its plus signs, sets a flag for each modifier and
 * looks the other word up by name, ignoring case. PostKeyCombo then wraps the key's down and up
 * messages in those of the modifiers and counts them, so that its caller can wait until that many
 * have been handled.
 */
#include "tests/wine/uidriver/keys.h"

#include <cctype>
#include <string>

namespace {

struct NamedKey {
  std::string_view name;
  WORD key;
};

constexpr NamedKey kNamedKeys[] = {
    {"enter", VK_RETURN}, {"return", VK_RETURN}, {"esc", VK_ESCAPE},  {"escape", VK_ESCAPE},
    {"tab", VK_TAB},      {"space", VK_SPACE},   {"backspace", VK_BACK}, {"delete", VK_DELETE},
    {"up", VK_UP},        {"down", VK_DOWN},     {"left", VK_LEFT},    {"right", VK_RIGHT},
    {"home", VK_HOME},    {"end", VK_END},       {"f1", VK_F1},        {"f2", VK_F2},
    {"f3", VK_F3},        {"f4", VK_F4},         {"f5", VK_F5},        {"f6", VK_F6},
    {"f7", VK_F7},        {"f8", VK_F8},         {"f9", VK_F9},        {"f10", VK_F10},
    {"f11", VK_F11},      {"f12", VK_F12},
};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::optional<WORD> KeyByName(std::string_view name) {
  const std::string lower = Lower(name);
  for (const NamedKey& named : kNamedKeys) {
    if (named.name == lower) return named.key;
  }
  // Letters and digits have their upper-case ASCII codes as virtual-key codes, so "s" gives 0x53.
  // Other single characters are refused.
  if (lower.size() == 1 && std::isalnum(static_cast<unsigned char>(lower[0]))) {
    return static_cast<WORD>(std::toupper(static_cast<unsigned char>(lower[0])));
  }
  return std::nullopt;
}

LPARAM KeyLParam(WORD key, bool alt, bool up) {
  const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
  // Bits 0-15 hold the repeat count and 16-23 the scan code; bit 29 says Alt is down, and bits 30
  // and 31 mark a release. Enter, with scan code 0x1C, gives 0x001C0001 going down and 0xC01C0001
  // coming up.
  LPARAM lparam = 1 | static_cast<LPARAM>(scan & 0xFF) << 16;
  if (alt) lparam |= LPARAM{1} << 29;
  if (up) lparam |= LPARAM{1} << 30 | LPARAM{1} << 31;
  return lparam;
}

// While Alt is held every key travels as a system key with the context bit
// set; Alt's own release after a combination is a plain key-up, so it does
// not open the window menu.
void PostKey(HWND target, WORD key, bool alt_held, bool up) {
  const UINT message = up ? (alt_held ? WM_SYSKEYUP : WM_KEYUP) : (alt_held ? WM_SYSKEYDOWN : WM_KEYDOWN);
  PostMessageW(target, message, key, KeyLParam(key, alt_held, up));
}

}  // namespace

std::optional<KeyCombo> ParseKeyCombo(std::string_view text) {
  KeyCombo combo;
  bool have_key = false;
  while (!text.empty()) {
    // Searching from index 1 keeps a part from being empty: a leading plus sign belongs to its
    // word, which is then refused as an unknown key.
    const size_t plus = text.find('+', 1);
    const std::string_view part = text.substr(0, plus);
    text = plus == std::string_view::npos ? std::string_view{} : text.substr(plus + 1);
    const std::string lower = Lower(part);
    if (lower == "alt") {
      combo.alt = true;
    } else if (lower == "ctrl" || lower == "control") {
      combo.ctrl = true;
    } else if (lower == "shift") {
      combo.shift = true;
    } else {
      const std::optional<WORD> key = KeyByName(part);
      // A second ordinary key, as in "a+b", makes the whole text invalid.
      if (!key || have_key) return std::nullopt;
      combo.key = *key;
      have_key = true;
    }
  }
  if (!have_key) return std::nullopt;
  return combo;
}

size_t PostKeyCombo(HWND target, const KeyCombo& combo) {
  size_t posted = 0;
  const auto post = [&](WORD key, bool alt_held, bool up) {
    PostKey(target, key, alt_held, up);
    ++posted;
  };
  // Ctrl and Shift go down before Alt and come up after it, so their own messages stay plain ones.
  // Alt+S posts four messages: Alt down, S down and S up as system keys, then Alt up as a plain
  // key.
  if (combo.ctrl) post(VK_CONTROL, false, false);
  if (combo.shift) post(VK_SHIFT, false, false);
  if (combo.alt) post(VK_MENU, true, false);
  post(combo.key, combo.alt, false);
  post(combo.key, combo.alt, true);
  if (combo.alt) post(VK_MENU, false, true);
  if (combo.shift) post(VK_SHIFT, false, true);
  if (combo.ctrl) post(VK_CONTROL, false, true);
  return posted;
}
