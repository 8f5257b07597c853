// Key combinations written as text ("Enter", "Esc", "Alt+F4", "Ctrl+Shift+Tab",
// "Alt+S", "a") and their posting to a window as keyboard messages.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string_view>

struct KeyCombo {
  WORD key = 0;  // virtual-key code
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
};

std::optional<KeyCombo> ParseKeyCombo(std::string_view text);

// Posts the key's down and up messages to the window the way the keyboard
// would deliver them (WM_SYSKEYDOWN while Alt is held); the target's message
// loop translates them into characters. Posted messages leave the keyboard
// state alone: a program that asks GetKeyState about Ctrl or Shift sees
// them up.
// Returns how many messages it posted.
size_t PostKeyCombo(HWND target, const KeyCombo& combo);
