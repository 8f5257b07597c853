// Started as the patch program is, without the C run-time's start-up
// (patch_runtime_win32): static constructors must have run, and the
// library's containers must work over the heap. Exit code 0 when they do.
#include <windows.h>

#include <string>
#include <vector>

namespace {

struct Constructed {
  int value = 0;
  Constructed() : value(42) {}
};

Constructed constructed;

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  std::string text(600, 'x');
  text += "\\Tega18.exe";
  std::vector<std::string> texts(100, text);
  bool ok = constructed.value == 42 && texts.back().size() == 611 && texts[50].substr(600) == "\\Tega18.exe";
  return ok ? 0 : 1;
}
