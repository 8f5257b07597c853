// A form described by a table of controls: what the window layer builds and
// what the recording fake keeps. Positions and sizes are client pixels at
// 96 dots per inch; the window layer scales them on a screen of another density.
#pragma once

#include <span>

namespace front_end::forms {

enum class ControlKind {
  kLabel,   // single line, sizes itself to its text, takes no focus
  kEdit,    // one-line edit box
  kButton,  // push button
  kPanel,   // etched horizontal separator (both bevels lowered), no caption
};

// Control settings beyond position and text.
enum ControlFlags : unsigned {
  kNoFlags = 0,
  kHeading = 1u << 0,        // own font: same face, the form's heading height, bold
  kDisabled = 1u << 1,       // cannot be focused or pressed
  kDefaultButton = 1u << 2,  // pressed by Enter
  kCancelButton = 1u << 3,   // pressed by Esc
  kNoTabStop = 1u << 4,      // has a place in the tab order but is skipped by Tab
  kClosesForm = 1u << 5,     // a press also ends the form's modal show (modal result 1)
};

inline constexpr int kNotInTabOrder = -1;
inline constexpr int kNoFocusControl = -1;

struct ControlDesign {
  const char* name;  // the member's name, e.g. "DirEdit"
  ControlKind kind;
  int left;
  int top;
  int width;  // a label's design width; the label sizes itself to its text
  int height;
  const char* text;  // design-time text, CP932; "&X" marks the mnemonic X
  int tab_order = kNotInTabOrder;
  unsigned flags = kNoFlags;
  // A label's mnemonic moves the focus to this control (its index in the table).
  int focus_control = kNoFocusControl;
};

struct FormDesign {
  const char* name;     // e.g. "Form1"
  const char* caption;  // design-time caption, CP932
  int client_width;
  int client_height;
  const char* font_face;    // CP932; the character set is kFontCharacterSet
  int font_height;          // negative: character height in pixels at 96 dpi
  int heading_font_height;  // for controls with kHeading, bold
  std::span<const ControlDesign> controls;
};

}  // namespace front_end::forms
