#include "front_end/forms/FormWindow_win32.h"

#include <algorithm>
#include <string>

#include "front_end/ConstValue.h"

namespace front_end::forms {
namespace {

constexpr int kDesignDpi = 96;

// Falls back to 96, which leaves the design unscaled, when there is no screen DC or it reports
// nothing usable. The constructor asks once, so a window keeps its scale: at 120 dpi a width of 80
// becomes 100.
int ScreenDpi() {
  platform::ScopedDc screen(nullptr);
  int dpi = screen.get() ? GetDeviceCaps(screen.get(), LOGPIXELSY) : kDesignDpi;
  return dpi > 0 ? dpi : kDesignDpi;
}

// The bsDialog frame: a caption bar with the close box only, not resizable.
constexpr DWORD kFormStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS;
constexpr DWORD kFormExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT;

// Each form has a window class of its own, "T" + the form's name; it keeps
// the dialog manager's extra bytes so that DefDlgProcA runs the form.
std::string ClassName(const FormDesign& design) { return std::string("T") + design.name; }

// Decides both the tab stop and the first focus. It knows only the design, so ShowCentred also
// asks whether the window is enabled.
bool IsFocusable(const ControlDesign& control) {
  return control.tab_order != kNotInTabOrder && (control.flags & kNoTabStop) == 0 &&
         (control.kind == ControlKind::kEdit || control.kind == ControlKind::kButton);
}

// The design's face in the product's character set, `height` pixels high.
platform::ScopedFont DesignFont(int height, int weight, const char* face) {
  return platform::ScopedFont(CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, kFontCharacterSet,
                                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                          DEFAULT_PITCH | FF_DONTCARE, face));
}

}  // namespace

Win32FormWindow::Win32FormWindow(HINSTANCE instance, HWND owner, const FormDesign& design,
                                 std::function<void(int)> on_click, std::function<void()> on_close)
    : design_(design), on_click_(std::move(on_click)), on_close_(std::move(on_close)), dpi_(ScreenDpi()) {
  std::string class_name = ClassName(design);
  WNDCLASSEXA window_class{};
  // A second form of the same design name finds the class there and uses it again; registering the
  // name twice would fail.
  if (!GetClassInfoExA(instance, class_name.c_str(), &window_class)) {
    window_class = WNDCLASSEXA{};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_DBLCLKS;
    window_class.lpfnWndProc = Procedure;
    window_class.cbWndExtra = DLGWINDOWEXTRA;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    // A class brush given as a system colour is the colour's index plus one.
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = class_name.c_str();
    RegisterClassExA(&window_class);
  }

  font_ = DesignFont(Scale(design.font_height), FW_NORMAL, design.font_face);
  heading_font_ = DesignFont(Scale(design.heading_font_height), FW_BOLD, design.font_face);

  // The design gives the client area, so the frame is added around it. The adjusted left and top
  // turn negative, which is why the size below is taken as a difference.
  RECT frame{0, 0, Scale(design.client_width), Scale(design.client_height)};
  AdjustWindowRectEx(&frame, kFormStyle, FALSE, kFormExStyle);
  // `this` reaches Procedure through WM_NCCREATE. hwnd_ stays null until this call returns, so
  // messages sent during creation get the default dialog handling.
  hwnd_ = CreateWindowExA(kFormExStyle, class_name.c_str(), design.caption, kFormStyle, 0, 0,
                          frame.right - frame.left, frame.bottom - frame.top, owner, nullptr, instance, this);
  // Without a window controls_ stays empty, and SetText and GetText then throw std::out_of_range
  // from at().
  if (!hwnd_) return;
  SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  CreateControls(instance);
}

Win32FormWindow::~Win32FormWindow() {
  if (hwnd_) {
    // Cut off first, so that the messages of the destruction no longer reach this object. The
    // fonts are members and go after this body, when no control uses them any more.
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

// Controls are made in tab order, since the dialog manager tabs in the order
// of creation; a label whose mnemonic focuses a control comes right before
// it, and the other labels come first.
std::vector<int> Win32FormWindow::CreationOrder() const {
  // Example: label 0 focuses edit 2 (tab 0), label 1 focuses nothing, button 3 has tab 1. The
  // order is 1, 0, 2, 3. A label's focus_control must name a control that has a tab order, or
  // neither loop below picks the label up.
  const auto& controls = design_.controls;
  std::vector<int> ordered;
  for (int i = 0; i < static_cast<int>(controls.size()); ++i) {
    if (controls[i].tab_order != kNotInTabOrder) ordered.push_back(i);
  }
  // Controls with equal tab orders keep their order in the table.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [&](int a, int b) { return controls[a].tab_order < controls[b].tab_order; });
  std::vector<int> order;
  for (int i = 0; i < static_cast<int>(controls.size()); ++i) {
    if (controls[i].tab_order == kNotInTabOrder && controls[i].focus_control == kNoFocusControl) order.push_back(i);
  }
  for (int target : ordered) {
    for (int i = 0; i < static_cast<int>(controls.size()); ++i) {
      if (controls[i].tab_order == kNotInTabOrder && controls[i].focus_control == target) order.push_back(i);
    }
    order.push_back(target);
  }
  return order;
}

void Win32FormWindow::CreateControls(HINSTANCE instance) {
  // Full size from the start, because the controls are created in tab order but stored by design
  // index.
  controls_.assign(design_.controls.size(), nullptr);
  for (int index : CreationOrder()) CreateControl(instance, index);
  for (int i = 0; i < static_cast<int>(controls_.size()); ++i) {
    // Tells the dialog manager which button Enter presses; the button style alone only sets its
    // look. With several flagged, the last one counts.
    if (design_.controls[i].flags & kDefaultButton) SendMessageA(hwnd_, DM_SETDEFID, kFirstControlId + i, 0);
  }
}

void Win32FormWindow::CreateControl(HINSTANCE instance, int index) {
  const ControlDesign& control = design_.controls[index];
  const char* window_class = "Static";
  DWORD style = WS_CHILD | WS_VISIBLE;
  DWORD ex_style = 0;
  switch (control.kind) {
    case ControlKind::kLabel:
      style |= SS_LEFTNOWORDWRAP;
      break;
    case ControlKind::kEdit:
      window_class = "Edit";
      style |= ES_LEFT | ES_AUTOHSCROLL;
      ex_style = WS_EX_CLIENTEDGE;
      break;
    case ControlKind::kButton:
      window_class = "Button";
      style |= (control.flags & kDefaultButton) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
      break;
    case ControlKind::kPanel:
      style |= SS_OWNERDRAW;  // drawn at WM_DRAWITEM, so that it keeps its size
      break;
  }
  // Each of these controls begins a group of its own, so the arrow keys do not walk from one to
  // the next.
  if (IsFocusable(control)) style |= WS_TABSTOP | WS_GROUP;
  if (control.flags & kDisabled) style |= WS_DISABLED;

  // For a child window the menu argument carries its id. Index 3 becomes 103, well clear of IDOK
  // (1) and IDCANCEL (2), and Handle subtracts the 100 again.
  HWND window = CreateWindowExA(ex_style, window_class, control.text, style, Scale(control.left), Scale(control.top),
                                Scale(control.width), Scale(control.height), hwnd_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + index)), instance,
                                nullptr);
  controls_[index] = window;
  if (!window) return;
  SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(index)), FALSE);
  // A limit of 0 means the largest the edit box allows, in place of its smaller default.
  if (control.kind == ControlKind::kEdit) SendMessageA(window, EM_LIMITTEXT, 0, 0);
  if (control.kind == ControlKind::kLabel) FitLabel(index);
}

HFONT Win32FormWindow::FontOf(int index) const {
  return (design_.controls[index].flags & kHeading) ? heading_font_.get() : font_.get();
}

// A label is as wide as its text and one line high, its top-left corner fixed.
void Win32FormWindow::FitLabel(int index) {
  HWND label = controls_[index];
  std::string text = GetText(index);
  platform::ScopedDc label_dc(label);
  HDC dc = label_dc.get();
  if (!dc) return;
  // A fresh DC holds the system's default font, so the label's own is selected for both
  // measurements and the old one put back before the DC is released.
  HGDIOBJ previous = SelectObject(dc, FontOf(index));
  RECT extent{0, 0, 0, 0};
  // DT_CALCRECT measures without drawing. An "&" counts as the mnemonic mark and adds no width,
  // just as the label shows it. The height comes from the font, so an empty label still is one
  // line high.
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &extent, DT_CALCRECT | DT_SINGLELINE | DT_LEFT);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  SelectObject(dc, previous);
  SetWindowPos(label, nullptr, 0, 0, extent.right - extent.left, metrics.tmHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32FormWindow::SetCaption(platform::TextView text) { SetWindowTextA(hwnd_, std::string(text).c_str()); }

void Win32FormWindow::SetText(int control, platform::TextView text) {
  HWND window = controls_.at(control);
  SetWindowTextA(window, std::string(text).c_str());
  if (design_.controls[control].kind == ControlKind::kLabel) {
    FitLabel(control);
    // The whole form is redrawn with its background erased, including the strip that a label now
    // shorter has given up.
    InvalidateRect(hwnd_, nullptr, TRUE);
  }
}

platform::Text Win32FormWindow::GetText(int control) const {
  HWND window = controls_.at(control);
  int length = GetWindowTextLengthA(window);
  // One byte more for the closing zero. The reported length may exceed the real one with
  // double-byte text, so the string is cut to what was copied: 5 reported and 4 copied gives 4
  // bytes.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  int copied = GetWindowTextA(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return text;
}

void Win32FormWindow::ShowCentred() {
  RECT frame{};
  GetWindowRect(hwnd_, &frame);
  // A frame 400 wide on a 1024 screen starts at 312. The measure is the primary screen.
  int width = frame.right - frame.left;
  int height = frame.bottom - frame.top;
  int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  SetForegroundWindow(hwnd_);
  // The creation order is also the tab order, so the first match is where Tab would start;
  // disabled controls are passed over.
  for (int index : CreationOrder()) {
    if (IsFocusable(design_.controls[index]) && IsWindowEnabled(controls_[index])) {
      // The dialog manager's way of moving the focus selects an edit box's text.
      SendMessageA(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(controls_[index]), TRUE);
      break;
    }
  }
}

void Win32FormWindow::Hide() { ShowWindow(hwnd_, SW_HIDE); }

void Win32FormWindow::Press(int index) {
  // The handler runs before the form closes. Form wraps its handler in Guarded, so after an
  // exception was shown a closing button still closes the form.
  on_click_(index);
  if (design_.controls[index].flags & kClosesForm) on_close_();
}

LRESULT CALLBACK Win32FormWindow::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The first chance to store the object; messages that come before it find a null pointer and
  // take the default path.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* form = reinterpret_cast<Win32FormWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (form && form->hwnd_ == window) return form->Handle(message, wparam, lparam);
  return DefDlgProcA(window, message, wparam, lparam);
}

LRESULT Win32FormWindow::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND: {
      int id = LOWORD(wparam);
      // Edit boxes report changes by WM_COMMAND too, and those go on to the default. Esc and Enter
      // arrive from IsDialogMessageA with a zero high word, the same as a click.
      if (HIWORD(wparam) != BN_CLICKED) break;
      int count = static_cast<int>(controls_.size());
      if (id == IDCANCEL) {
        // Esc: the cancel button's press, if the form has an enabled one.
        for (int i = 0; i < count; ++i) {
          if ((design_.controls[i].flags & kCancelButton) && IsWindowEnabled(controls_[i])) {
            Press(i);
            break;
          }
        }
        return 0;
      }
      int index = id - kFirstControlId;
      // Enter without a default button sends IDOK, which gives 1 - 100 = -99 and is dropped here.
      if (index >= 0 && index < count && design_.controls[index].kind == ControlKind::kButton &&
          IsWindowEnabled(controls_[index])) {
        Press(index);
      }
      return 0;
    }
    case WM_CLOSE:
      // The default would turn this into IDCANCEL. The window is not destroyed, so the form can be
      // shown again.
      on_close_();
      return 0;
    case WM_DRAWITEM: {
      // A panel: outer and inner bevel both lowered.
      auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lparam);
      if (item->CtlType != ODT_STATIC) break;
      // The system paints nothing in an owner-drawn control, so the background is filled before
      // the edge.
      FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
      DrawEdge(item->hDC, &item->rcItem, EDGE_SUNKEN, BF_RECT);
      return TRUE;
    }
    default:
      break;
  }
  return DefDlgProcA(hwnd_, message, wparam, lparam);
}

}  // namespace front_end::forms
