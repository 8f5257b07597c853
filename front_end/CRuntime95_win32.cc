// The C run-time of the 32-bit Update.exe, built into the program: Windows
// 95 carries only crtdll.dll, which the NT family does not load from its own
// folder only (a crtdll.dll beside a downloaded Update.exe would run as
// administrator), and msvcrt.dll came with later systems. mingw-w64's start-up
// code and the prebuilt C++ and GCC support libraries ask crtdll for these
// few functions and data, and this file gives them all, so that no C run-time
// DLL is imported.
//
// Import slots: a library compiled against a DLL reaches a function or a
// variable through a pointer named __imp_<symbol>, which the loader fills in.
// Each function and variable here comes with such a slot of its own (the
// C_RUNTIME_SLOT and C_RUNTIME_DATA lines at the end), pointing at it; the
// linker then takes the slot from here and never imports the DLL's.
//
// What the program never uses is kept to its simplest: one "C" locale, no
// streams (what the support libraries write to stderr, the terminate
// handler's message, goes nowhere, as stderr of a Windows GUI program does
// unless it is redirected), no files and no std::random_device.
#include <windows.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>

namespace {

constexpr UINT kAbortExitCode = 3;  // as abort() reports
constexpr UINT kRunTimeErrorExitCode = 255;
constexpr int kExitFunctionRoom = 64;  // C asks for room for 32

using ExitFunction = int(__cdecl*)();
ExitFunction exit_functions[kExitFunctionRoom];
int exit_function_count = 0;

// Last registered runs first; one registered while they run runs too.
void RunExitFunctions() {
  while (exit_function_count > 0) exit_functions[--exit_function_count]();
}

}  // namespace

extern "C" {
// Start-up and exit. The start-up code reads the command line from
// __acmdln; the program reads its own, so main's arguments stay empty.
char* command_line_text = nullptr;
int file_mode = 0;
int commit_mode = 0;
int most_bytes_per_character = 1;  // the "C" locale's MB_CUR_MAX
// One errno for every thread: the worker threads only inflate and digest
// pieces, which never set or read it.
int errno_value = 0;

void __cdecl __GetMainArgs(int* count, char*** arguments, char*** environment, int) {
  static char* none[] = {nullptr};
  command_line_text = GetCommandLineA();
  *count = 0;
  *arguments = none;
  *environment = none;
}
void __cdecl _initterm(void (**begin)(), void (**end)()) {
  for (; begin < end; ++begin) {
    if (*begin) (*begin)();
  }
}
ExitFunction __cdecl _onexit(ExitFunction function) {
  if (exit_function_count == kExitFunctionRoom) return nullptr;
  exit_functions[exit_function_count++] = function;
  return function;
}
void __cdecl _cexit() { RunExitFunctions(); }
[[noreturn]] void __cdecl exit(int code) {
  RunExitFunctions();
  ExitProcess(static_cast<UINT>(code));
}
[[noreturn]] void __cdecl abort() { ExitProcess(kAbortExitCode); }
[[noreturn]] void __cdecl _amsg_exit(int) { ExitProcess(kRunTimeErrorExitCode); }
int* __cdecl _errno() { return &errno_value; }
// No handler is ever set: the only caller, the start-up code's exception
// filter, sets SIG_DFL to learn the handler before it, which is SIG_DFL.
__p_sig_fn_t __cdecl signal(int, __p_sig_fn_t) { return SIG_DFL; }

// Memory, from the process heap (8-byte aligned, as msvcrt's malloc).
void __cdecl free(void* block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}
void* __cdecl malloc(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size ? size : 1); }
void* __cdecl calloc(size_t count, size_t size) {
  if (size && count > SIZE_MAX / size) return nullptr;
  size_t bytes = count * size;
  return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes ? bytes : 1);
}
void* __cdecl realloc(void* block, size_t size) {
  if (!block) return malloc(size);
  if (!size) {
    free(block);
    return nullptr;
  }
  return HeapReAlloc(GetProcessHeap(), 0, block, size);
}

// Bytes and texts (compiled with -fno-builtin and
// -fno-tree-loop-distribute-patterns, or these loops become calls of
// themselves).
void* __cdecl memchr(const void* bytes, int value, size_t size) {
  for (auto* at = static_cast<const unsigned char*>(bytes); size--; ++at) {
    if (*at == static_cast<unsigned char>(value)) return const_cast<unsigned char*>(at);
  }
  return nullptr;
}
int __cdecl memcmp(const void* left, const void* right, size_t size) {
  auto* a = static_cast<const unsigned char*>(left);
  auto* b = static_cast<const unsigned char*>(right);
  for (; size--; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
  }
  return 0;
}
void* __cdecl memmove(void* target, const void* source, size_t size) {
  auto* to = static_cast<unsigned char*>(target);
  auto* from = static_cast<const unsigned char*>(source);
  if (to < from) {
    while (size--) *to++ = *from++;
  } else {
    while (size--) to[size] = from[size];
  }
  return target;
}
void* __cdecl memcpy(void* target, const void* source, size_t size) { return memmove(target, source, size); }
void* __cdecl memset(void* target, int value, size_t size) {
  for (auto* to = static_cast<unsigned char*>(target); size--;) *to++ = static_cast<unsigned char>(value);
  return target;
}
size_t __cdecl strlen(const char* text) {
  size_t length = 0;
  while (text[length]) ++length;
  return length;
}
size_t __cdecl wcslen(const wchar_t* text) {
  size_t length = 0;
  while (text[length]) ++length;
  return length;
}
char* __cdecl strchr(const char* text, int value) {
  for (;; ++text) {
    if (*text == static_cast<char>(value)) return const_cast<char*>(text);
    if (!*text) return nullptr;
  }
}
int __cdecl strncmp(const char* left, const char* right, size_t size) {
  for (; size--; ++left, ++right) {
    if (*left != *right) return static_cast<unsigned char>(*left) < static_cast<unsigned char>(*right) ? -1 : 1;
    if (!*left) return 0;
  }
  return 0;
}
int __cdecl strcmp(const char* left, const char* right) { return strncmp(left, right, SIZE_MAX); }
int __cdecl atoi(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  int value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + (*text - '0');
  return negative ? -value : value;
}
// The program reads no environment variable; the C++ library asks for its
// tunables (GLIBCXX_TUNABLES) and keeps its defaults without them.
char* __cdecl getenv(const char*) { return nullptr; }
// Only the C++ library asks, to read the tunables getenv never gives: it
// converts nothing, as for a text without digits.
unsigned long __cdecl strtoul(const char* text, char** end, int) {
  if (end) *end = const_cast<char*>(text);
  return 0;
}
// The start-up code passes over the program's name in the command line; a
// name in Shift-JIS holds two-byte characters of the system's code page.
int __cdecl _ismbblead(unsigned int value) { return IsDBCSLeadByte(static_cast<BYTE>(value)) ? 1 : 0; }
// Only the formatting of %m asks (the program formats numbers and texts).
char* __cdecl strerror(int) { return const_cast<char*>("error"); }

// The "C" locale, the only one: asked for by name, by "" (the system's own,
// which is then "C") or queried with no name.
char* __cdecl setlocale(int, const char* name) {
  static char c_locale[] = "C";
  return !name || !*name || strcmp(name, "C") == 0 ? c_locale : nullptr;
}
lconv* __cdecl localeconv() {
  static char point[] = ".";
  static char none[] = "";
  static wchar_t wide_point[] = L".";
  static wchar_t wide_none[] = L"";
  static lconv c_conventions{
      .decimal_point = point, .thousands_sep = none, .grouping = none, .int_curr_symbol = none,
      .currency_symbol = none, .mon_decimal_point = none, .mon_thousands_sep = none, .mon_grouping = none,
      .positive_sign = none, .negative_sign = none, .int_frac_digits = CHAR_MAX, .frac_digits = CHAR_MAX,
      .p_cs_precedes = CHAR_MAX, .p_sep_by_space = CHAR_MAX, .n_cs_precedes = CHAR_MAX,
      .n_sep_by_space = CHAR_MAX, .p_sign_posn = CHAR_MAX, .n_sign_posn = CHAR_MAX,
      ._W_decimal_point = wide_point, ._W_thousands_sep = wide_none, ._W_int_curr_symbol = wide_none,
      ._W_currency_symbol = wide_none, ._W_mon_decimal_point = wide_none, ._W_mon_thousands_sep = wide_none,
      ._W_positive_sign = wide_none, ._W_negative_sign = wide_none};
  return &c_conventions;
}

// Streams that take everything and keep nothing. (The headers define
// fprintf and vfprintf inline; the libraries call the run-time's, named here
// by their symbols.)
int __cdecl StreamVprintf(FILE*, const char*, va_list) asm("_vfprintf");
int __cdecl StreamVprintf(FILE*, const char*, va_list) { return 0; }
int __cdecl StreamPrintf(FILE*, const char*, ...) asm("_fprintf");
int __cdecl StreamPrintf(FILE*, const char*, ...) { return 0; }
int __cdecl fputs(const char*, FILE*) { return 0; }
int __cdecl fputc(int value, FILE*) { return value; }
size_t __cdecl fwrite(const void*, size_t, size_t count, FILE*) { return count; }
FILE standard_streams[3] = {};

// std::random_device's sources (a file, or rand_s), linked with the C++
// library's strings; the program makes no random_device (its random key has
// its own source), so each only fails.
int __cdecl close(int) { return -1; }
int __cdecl read(int, void*, unsigned int) { return -1; }
int __cdecl rand_s(unsigned int*) { return EINVAL; }

#if __GNUC__ >= 13
// GCC's thread support from version 13 keeps a mutex as a critical section,
// and the C++ library's pool for exceptions locks one. Its own mutex
// functions come in one object with those of threads and condition
// variables, which import what Windows 95 lacks (GetThreadId,
// TryEnterCriticalSection); these are the same calls without them.
void __gthr_win32_mutex_init_function(CRITICAL_SECTION* mutex) { InitializeCriticalSection(mutex); }
void __gthr_win32_mutex_destroy(CRITICAL_SECTION* mutex) { DeleteCriticalSection(mutex); }
int __gthr_win32_mutex_lock(CRITICAL_SECTION* mutex) {
  EnterCriticalSection(mutex);
  return 0;
}
int __gthr_win32_mutex_unlock(CRITICAL_SECTION* mutex) {
  LeaveCriticalSection(mutex);
  return 0;
}
#endif
}

namespace {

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

#define C_RUNTIME_SLOT(name) extern "C" void* const name##_slot asm("__imp__" #name) = reinterpret_cast<void*>(&name);
#define C_RUNTIME_DATA(variable, name) extern "C" void* const variable##_slot asm("__imp_" name) = &variable;
extern "C" void* const create_semaphore_w_slot asm("__imp__CreateSemaphoreW@16") =
    reinterpret_cast<void*>(&UnnamedSemaphore);
C_RUNTIME_DATA(command_line_text, "__acmdln")
C_RUNTIME_DATA(file_mode, "__fmode")
C_RUNTIME_DATA(commit_mode, "__commode")
C_RUNTIME_DATA(most_bytes_per_character, "___mb_cur_max")
C_RUNTIME_DATA(standard_streams, "__iob")
C_RUNTIME_SLOT(__GetMainArgs)
C_RUNTIME_SLOT(_initterm)
C_RUNTIME_SLOT(_onexit)
C_RUNTIME_SLOT(_cexit)
C_RUNTIME_SLOT(exit)
C_RUNTIME_SLOT(abort)
C_RUNTIME_SLOT(_amsg_exit)
C_RUNTIME_SLOT(_errno)
C_RUNTIME_SLOT(signal)
C_RUNTIME_SLOT(malloc)
C_RUNTIME_SLOT(calloc)
C_RUNTIME_SLOT(realloc)
C_RUNTIME_SLOT(free)
// (memchr and strchr have C++ overloads: the cast picks the C function.)
extern "C" void* const memchr_slot asm("__imp__memchr") =
    reinterpret_cast<void*>(static_cast<void* (*)(const void*, int, size_t)>(&memchr));
C_RUNTIME_SLOT(memcmp)
C_RUNTIME_SLOT(memmove)
C_RUNTIME_SLOT(memcpy)
C_RUNTIME_SLOT(memset)
C_RUNTIME_SLOT(strlen)
C_RUNTIME_SLOT(wcslen)
extern "C" void* const strchr_slot asm("__imp__strchr") =
    reinterpret_cast<void*>(static_cast<char* (*)(const char*, int)>(&strchr));
C_RUNTIME_SLOT(strncmp)
C_RUNTIME_SLOT(strcmp)
C_RUNTIME_SLOT(atoi)
C_RUNTIME_SLOT(strtoul)
C_RUNTIME_SLOT(getenv)
C_RUNTIME_SLOT(_ismbblead)
C_RUNTIME_SLOT(strerror)
C_RUNTIME_SLOT(setlocale)
C_RUNTIME_SLOT(localeconv)
extern "C" void* const vfprintf_slot asm("__imp__vfprintf") = reinterpret_cast<void*>(&StreamVprintf);
extern "C" void* const fprintf_slot asm("__imp__fprintf") = reinterpret_cast<void*>(&StreamPrintf);
C_RUNTIME_SLOT(fputs)
C_RUNTIME_SLOT(fputc)
C_RUNTIME_SLOT(fwrite)
C_RUNTIME_SLOT(close)
C_RUNTIME_SLOT(read)
C_RUNTIME_SLOT(rand_s)
