// The C run-time of the 32-bit Update.exe, built into the program: Windows
// 95 carries only crtdll.dll, which the NT family does not load from its own
// folder only (a crtdll.dll beside a downloaded Update.exe would run as
// administrator), and msvcrt.dll came with later systems. mingw-w64's start-up
// code and the prebuilt C++ and GCC support libraries ask crtdll for these
// few functions and data; each is defined here together with the import slot
// the libraries call it through, so that no C run-time DLL is imported.
//
// The run-time has no streams: what the support libraries write to stderr
// (the terminate handler's message) goes nowhere, as stderr of a Windows GUI
// program does unless it is redirected.
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <csignal>
#include <clocale>

extern "C" {
void* malloc(size_t size);
void* calloc(size_t count, size_t size);
void* realloc(void* block, size_t size);
void free(void* block);
}

namespace {

constexpr UINT kAbortExitCode = 3;  // as abort() reports
constexpr UINT kRunTimeErrorExitCode = 255;
constexpr int kExitFunctionRoom = 64;

using ExitFunction = int(__cdecl*)();
ExitFunction exit_functions[kExitFunctionRoom];
int exit_function_count = 0;

void RunExitFunctions() {
  while (exit_function_count > 0) exit_functions[--exit_function_count]();
}

}  // namespace

#define C_RUNTIME_SLOT(name) extern "C" void* const name##_slot asm("__imp__" #name) = reinterpret_cast<void*>(&name);

extern "C" {
// Start-up and exit. The command line and the arguments are the system's:
// the program reads its command line itself.
char* command_line_text = nullptr;
int file_mode = 0;
int commit_mode = 0;
int most_bytes_per_character = 1;
int errno_value = 0;

void __cdecl __GetMainArgs(int* count, char*** arguments, char*** environment, int) {
  static char* none[] = {nullptr};
  command_line_text = GetCommandLineA();
  CPINFO code_page{};
  if (GetCPInfo(CP_ACP, &code_page)) most_bytes_per_character = static_cast<int>(code_page.MaxCharSize);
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
__p_sig_fn_t __cdecl signal(int, __p_sig_fn_t) { return SIG_DFL; }

// Memory, from the process heap.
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
void __cdecl free(void* block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

// Bytes and texts.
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
  int value = 0;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + (*text - '0');
  return negative ? -value : value;
}
char* __cdecl strerror(int) { return const_cast<char*>("error"); }

// The "C" locale, the only one the program uses.
char* __cdecl setlocale(int, const char* name) {
  static char c_locale[] = "C";
  return !name || !*name || strcmp(name, "C") == 0 ? c_locale : nullptr;
}
lconv* __cdecl localeconv() {
  static char point[] = ".";
  static char empty[] = "";
  static lconv c_conventions = [] {
    lconv conventions{};
    conventions.decimal_point = point;
    conventions.thousands_sep = conventions.grouping = conventions.int_curr_symbol = empty;
    conventions.currency_symbol = conventions.mon_decimal_point = conventions.mon_thousands_sep = empty;
    conventions.mon_grouping = conventions.positive_sign = conventions.negative_sign = empty;
    conventions.int_frac_digits = conventions.frac_digits = conventions.p_cs_precedes = CHAR_MAX;
    conventions.p_sep_by_space = conventions.n_cs_precedes = conventions.n_sep_by_space = CHAR_MAX;
    conventions.p_sign_posn = conventions.n_sign_posn = CHAR_MAX;
    return conventions;
  }();
  return &c_conventions;
}

// Streams that go nowhere; files that cannot be read.
// (The headers define fprintf and vfprintf inline; the libraries call the
// run-time's, named here by their symbols.)
int __cdecl StreamVprintf(FILE*, const char*, va_list) asm("_vfprintf");
int __cdecl StreamVprintf(FILE*, const char*, va_list) { return 0; }
int __cdecl StreamPrintf(FILE*, const char*, ...) asm("_fprintf");
int __cdecl StreamPrintf(FILE*, const char*, ...) { return 0; }
int __cdecl fputs(const char*, FILE*) { return 0; }
int __cdecl fputc(int value, FILE*) { return value; }
size_t __cdecl fwrite(const void*, size_t, size_t count, FILE*) { return count; }
int __cdecl _close(int) { return -1; }
int __cdecl _read(int, void*, unsigned int) { return -1; }
int __cdecl close(int file) { return _close(file); }
int __cdecl read(int file, void* buffer, unsigned int size) { return _read(file, buffer, size); }
// std::random_device's rand_s source; the program makes no random_device
// (its random key has its own source).
int __cdecl rand_s(unsigned int*) { return EINVAL; }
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

extern "C" void* const create_semaphore_w_slot asm("__imp__CreateSemaphoreW@16") =
    reinterpret_cast<void*>(&UnnamedSemaphore);

#define C_RUNTIME_DATA(variable, name) extern "C" void* const variable##_slot asm("__imp_" name) = &variable;
C_RUNTIME_DATA(command_line_text, "__acmdln")
C_RUNTIME_DATA(file_mode, "__fmode")
C_RUNTIME_DATA(commit_mode, "__commode")
C_RUNTIME_DATA(most_bytes_per_character, "___mb_cur_max")
// The three standard streams, never used: the stream functions take none.
#undef _iob
FILE standard_streams[3] = {};
FILE (*_imp___iob)[] = reinterpret_cast<FILE (*)[]>(&standard_streams);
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
extern "C" void* const memchr_slot asm("__imp__memchr") = reinterpret_cast<void*>(static_cast<void* (*)(const void*, int, size_t)>(&memchr));
C_RUNTIME_SLOT(memcmp)
C_RUNTIME_SLOT(memmove)
C_RUNTIME_SLOT(memcpy)
C_RUNTIME_SLOT(memset)
C_RUNTIME_SLOT(strlen)
C_RUNTIME_SLOT(wcslen)
extern "C" void* const strchr_slot asm("__imp__strchr") = reinterpret_cast<void*>(static_cast<char* (*)(const char*, int)>(&strchr));
C_RUNTIME_SLOT(strncmp)
C_RUNTIME_SLOT(strcmp)
C_RUNTIME_SLOT(atoi)
C_RUNTIME_SLOT(strerror)
C_RUNTIME_SLOT(setlocale)
C_RUNTIME_SLOT(localeconv)
extern "C" void* const vfprintf_slot asm("__imp__vfprintf") = reinterpret_cast<void*>(&StreamVprintf);
extern "C" void* const fprintf_slot asm("__imp__fprintf") = reinterpret_cast<void*>(&StreamPrintf);
C_RUNTIME_SLOT(fputs)
C_RUNTIME_SLOT(fputc)
C_RUNTIME_SLOT(fwrite)
C_RUNTIME_SLOT(_close)
C_RUNTIME_SLOT(_read)
C_RUNTIME_SLOT(rand_s)
