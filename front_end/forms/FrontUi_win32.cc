#include "front_end/forms/FrontUi_win32.h"

#include <string>

#include "platform/win32/thread_windows_win32.h"

namespace front_end::forms {
namespace {

constexpr char kApplicationClass[] = "TApplication";
constexpr UINT kActivateForm = WM_APP + 1;

// GetAncestor came with Windows 98 and 2000, so it is looked up at run time,
// once as the program starts: a function's own static would be guarded for
// threads, and newer C++ libraries guard it with condition variables, which
// Windows 95 lacks.
using GetAncestorCall = HWND(WINAPI*)(HWND, UINT);
const GetAncestorCall get_ancestor = reinterpret_cast<GetAncestorCall>(
    reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetAncestor")));

// The top-level window that a window belongs to; without GetAncestor the
// root is found by climbing from parent to parent while the window is a child.
HWND RootWindow(HWND window) {
  if (get_ancestor) return get_ancestor(window, GA_ROOT);
  while (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) {
    HWND parent = GetParent(window);
    if (!parent) break;
    window = parent;
  }
  return window;
}

}  // namespace

// The application window takes the activation when its taskbar button is
// pressed or a box it owns closes; it hands it on to the form in use.
LRESULT CALLBACK Win32FrontUi::ApplicationProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null until the constructor has stored it, after the window's creation.
  auto* ui = reinterpret_cast<Win32FrontUi*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_CLOSE:
      PostQuitMessage(0);
      return 0;
    case WM_SETFOCUS:
      // Posted rather than called, so that the running change of focus is finished before another
      // begins.
      PostMessageA(window, kActivateForm, 0, 0);
      return 0;
    case kActivateForm:
      if (ui) ui->ActivateForm();
      return 0;
    default:
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

void Win32FrontUi::ActivateForm() {
  // The focus may have moved on since the message was posted; then nothing is taken from its new
  // holder.
  if (GetFocus() != application_window_) return;
  // Newest first: during a modal show the older forms are disabled, so the search ends at the
  // modal one.
  for (auto form = forms_.rbegin(); form != forms_.rend(); ++form) {
    HWND window = (*form)->hwnd();
    if (IsWindowVisible(window) && IsWindowEnabled(window)) {
      SetActiveWindow(window);
      return;
    }
  }
}

Win32FrontUi::Win32FrontUi(void* instance) : instance_(static_cast<HINSTANCE>(instance)) {
  WNDCLASSEXA window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = ApplicationProcedure;
  window_class.hInstance = instance_;
  window_class.hIcon = LoadIconA(instance_, "MAINICON");
  window_class.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  window_class.lpszClassName = kApplicationClass;
  RegisterClassExA(&window_class);
  // A window of no size at the screen's centre: it only carries the title
  // on the taskbar and owns the forms.
  application_window_ =
      CreateWindowExA(0, kApplicationClass, "", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS,
                      GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr, nullptr,
                      instance_, nullptr);
  if (application_window_) SetWindowLongPtrA(application_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32FrontUi::~Win32FrontUi() {
  // Forms go before their owner, since destroying the owner would destroy their windows under
  // them.
  forms_.clear();
  if (application_window_) DestroyWindow(application_window_);
}

void Win32FrontUi::SetTitle(platform::TextView title) {
  // Kept as well as shown, because Box uses it as the caption.
  title_ = title;
  SetWindowTextA(application_window_, title_.c_str());
}

platform::WindowHandle Win32FrontUi::CreateForm(const FormDesign& design, std::function<void(int control)> on_click) {
  // Handles count from 1: the first form gets 1 and sits at index 0. Since no form is removed
  // while the program runs, a handle keeps its meaning. It is fixed before the push so that the
  // close callback can carry it.
  platform::WindowHandle handle{forms_.size() + 1};
  forms_.push_back(std::make_unique<Win32FormWindow>(instance_, application_window_, design, std::move(on_click),
                                                     [this, handle] { Close(handle); }));
  return handle;
}

Win32FormWindow& Win32FrontUi::Form(platform::WindowHandle form) { return *forms_.at(form.value - 1); }

void Win32FrontUi::Dispatch(MSG& message) {
  HWND top = message.hwnd ? RootWindow(message.hwnd) : nullptr;
  for (const auto& form : forms_) {
    if (top && top == form->hwnd() && IsDialogMessageA(top, &message)) return;
  }
  TranslateMessage(&message);
  DispatchMessageA(&message);
}

void Win32FrontUi::Run() {
  if (forms_.empty() || terminated_) return;
  ShowWindow(application_window_, SW_SHOWNOACTIVATE);
  forms_.front()->ShowCentred();
  MSG message;
  while (!terminated_ && GetMessageA(&message, nullptr, 0, 0) > 0) Dispatch(message);
  // A quit from the application window's WM_CLOSE arrives without the flag. Setting it here makes
  // a later ShowModal return at once.
  terminated_ = true;
}

// Empties the queue without waiting, for work that runs long inside a handler. False tells the
// caller that the application is ending.
bool Win32FrontUi::ProcessMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Kept for the loops that come after: they end at once on seeing it.
      terminated_ = true;
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    Dispatch(message);
  }
  return !terminated_;
}

void Win32FrontUi::SetCaption(platform::WindowHandle form, platform::TextView text) { Form(form).SetCaption(text); }

void Win32FrontUi::SetText(platform::WindowHandle form, int control, platform::TextView text) {
  Form(form).SetText(control, text);
}

platform::Text Win32FrontUi::GetText(platform::WindowHandle form, int control) { return Form(form).GetText(control); }

void Win32FrontUi::ShowModal(platform::WindowHandle handle) {
  Win32FormWindow& form = Form(handle);
  if (terminated_) return;
  HWND active = GetActiveWindow();
  std::vector<HWND> disabled = platform::DisableThreadWindows(form.hwnd());
  // Cleared for each show, since the last one left it set. Close sets it again, and the loop sees
  // it once the handler has returned.
  form.modal_done = false;
  form.ShowCentred();
  MSG message;
  while (!form.modal_done && !terminated_) {
    if (GetMessageA(&message, nullptr, 0, 0) <= 0) {
      terminated_ = true;
      // The quit message was taken from the queue here, so it is put back for the loop outside
      // this one.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    Dispatch(message);
  }
  // Enabled again before the earlier window is made active, so that it can take input. Hide
  // matters for a show ended by a quit, where Close has not hidden the form.
  platform::EnableWindows(disabled);
  form.Hide();
  if (active) SetActiveWindow(active);
}

void Win32FrontUi::Close(platform::WindowHandle handle) {
  Win32FormWindow& form = Form(handle);
  if (&form == forms_.front().get()) {
    // Closing the main form ends the application once the running handler
    // has returned to the loop.
    if (!terminated_) PostQuitMessage(0);
    // Also ends a modal loop still running, as it tests the same flag. The quit message is posted
    // only the first time.
    terminated_ = true;
    return;
  }
  form.modal_done = true;
  form.Hide();
}

void Win32FrontUi::Box(platform::TextView text, UINT type) {
  // Owned by the active form, so that it is disabled meanwhile.
  HWND owner = GetActiveWindow();
  bool ours = false;
  for (const auto& form : forms_) ours = ours || form->hwnd() == owner;
  // With another program in front there is no active window of this thread, and the application
  // window owns the box instead.
  if (!ours) owner = application_window_;
  ::MessageBoxA(owner, std::string(text).c_str(), title_.c_str(), type);
}

void Win32FrontUi::MessageBox(platform::TextView text) { Box(text, MB_OK); }

void Win32FrontUi::ErrorBox(platform::TextView text) { Box(text, MB_OK | MB_ICONSTOP); }

}  // namespace front_end::forms
