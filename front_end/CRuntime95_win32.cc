// What the 32-bit Update.exe needs beside crtdll.dll, the C run-time that
// every Windows 95 carries: the few names the prebuilt C++ and GCC support
// libraries take from later run-times or from wide-character calls that
// Windows 95 only stubs.
#include <windows.h>

#include <cerrno>

extern "C" {
int _close(int file);
int _read(int file, void* buffer, unsigned int size);

// std::random_device's file-descriptor and rand_s sources: they come with
// libstdc++'s string instances, and no code of the program makes a
// random_device (the front end's random key has its own source).
int close(int file) { return _close(file); }
int read(int file, void* buffer, unsigned int size) { return _read(file, buffer, size); }
}

namespace {

int RandomNumberUnavailable(unsigned int*) { return EINVAL; }

// GCC's thread support makes its unnamed semaphores with CreateSemaphoreW,
// a stub that fails on the Windows 95 family; without a name the ANSI call
// makes the same semaphore everywhere.
HANDLE WINAPI UnnamedSemaphore(SECURITY_ATTRIBUTES* security, LONG initial, LONG maximum, const wchar_t* name) {
  if (name) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  return CreateSemaphoreA(security, initial, maximum, nullptr);
}

}  // namespace

// The import slots the libraries call through, filled here instead of from
// a system library.
extern "C" {
extern int (*const crtdll_rand_s)(unsigned int*) asm("__imp__rand_s");
int (*const crtdll_rand_s)(unsigned int*) = RandomNumberUnavailable;
extern HANDLE(WINAPI* const kernel_create_semaphore_w)(SECURITY_ATTRIBUTES*, LONG, LONG, const wchar_t*) asm(
    "__imp__CreateSemaphoreW@16");
HANDLE(WINAPI* const kernel_create_semaphore_w)(SECURITY_ATTRIBUTES*, LONG, LONG, const wchar_t*) = UnnamedSemaphore;
}
