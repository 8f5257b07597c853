// The little run-time the Windows patch program needs in place of the C
// run-time's start-up (about 10 KB) and the C++ library's exception support
// (over 100 KB, pulled in by std::string): the image must end before offset
// 20000, where its payload may begin.
//
// The program is built without exceptions, so the library's "throw" helpers
// (reached only when a container's size limit is passed or memory runs out)
// end the process instead. Memory comes from the process heap.
#include <windows.h>

#include <cstddef>

#if defined(__i386__)
#define PATCH_ALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define PATCH_ALIGN_STACK
#endif

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show);

// The static constructors, as the linker gathers them between these two
// symbols (entry_win32_sections.ld). They run last first, as the C run-time
// runs them.
extern "C" void (*__patch_constructors_start[])();
extern "C" void (*__patch_constructors_end[])();

namespace {

constexpr UINT kExitLibraryFailure = 3;  // as abort() reports

[[noreturn]] void EndOnLibraryFailure() { ExitProcess(kExitLibraryFailure); }

void RunStaticConstructors() {
  for (auto* constructor = __patch_constructors_end; constructor != __patch_constructors_start;) (*--constructor)();
}

}  // namespace

// The image's entry point (the linker is told its name). Arguments and the
// start-up information are not used by the program. On x86, Windows starts
// it with a 4-byte aligned stack, and the compiler's code expects 16.
extern "C" [[noreturn]] PATCH_ALIGN_STACK void PatchProgramStart() {
  RunStaticConstructors();
  ExitProcess(static_cast<UINT>(WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOWDEFAULT)));
}

void* operator new(std::size_t size) {
  void* block = HeapAlloc(GetProcessHeap(), 0, size == 0 ? 1 : size);
  if (block == nullptr) EndOnLibraryFailure();
  return block;
}

void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }

extern "C" [[noreturn]] void __cxa_pure_virtual() { EndOnLibraryFailure(); }

// The compiler calls strlen for the length of a zero-ended text. The C
// run-time's would be imported from msvcrt.dll, which not every Windows takes
// from its own folder only.
extern "C" std::size_t strlen(const char* text) {
  const char* end = text;
  while (*end != '\0') ++end;
  return static_cast<std::size_t>(end - text);
}

namespace std {
[[noreturn]] void __throw_bad_alloc() { EndOnLibraryFailure(); }
[[noreturn]] void __throw_bad_array_new_length() { EndOnLibraryFailure(); }
[[noreturn]] void __throw_bad_optional_access() { EndOnLibraryFailure(); }
[[noreturn]] void __throw_length_error(const char*) { EndOnLibraryFailure(); }
[[noreturn]] void __throw_logic_error(const char*) { EndOnLibraryFailure(); }
[[noreturn]] void __throw_out_of_range(const char*) { EndOnLibraryFailure(); }
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { EndOnLibraryFailure(); }
[[noreturn]] void __throw_invalid_argument(const char*) { EndOnLibraryFailure(); }
}  // namespace std
