// A tiny program of ours for the harness's own test: one message box with a
// Japanese text and caption (code page 932, the way our programs show their
// texts), and the pressed button as the exit code.
#include <windows.h>

#include "tests/wine/smoke_box_texts.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  return MessageBoxA(nullptr, kSmokeBoxText, kSmokeBoxCaption, MB_OKCANCEL | MB_ICONINFORMATION);
}
