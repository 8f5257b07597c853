"""What the libraries of the first Windows 95 (4.00.950) export, as the
system's documentation of the time gives it (the Win32 SDK's reference, whose
QuickInfo says "Windows: Requires Windows 95 or later", and its list of
Windows 95 limitations): only the functions a program of this kind may
import, not whole export tables. A function not named here is taken as one
Windows 95 lacks: the list grows by looking a function up, not by trust."""

# Functions Windows 95 carries and implements.
IMPLEMENTED = {
    "KERNEL32.DLL": {
        # handles, processes, threads, waiting
        "CloseHandle", "CreateEventA", "CreateMutexA", "CreatePipe", "CreateProcessA", "CreateSemaphoreA",
        "CreateThread", "DuplicateHandle", "ExitProcess", "ExitThread", "GetCurrentProcess", "GetCurrentProcessId",
        "GetCurrentThread", "GetCurrentThreadId", "GetExitCodeProcess", "GetExitCodeThread", "GetStartupInfoA",
        "GetStdHandle", "OpenMutexA", "PeekNamedPipe", "ReleaseMutex", "ReleaseSemaphore", "ResetEvent",
        "SetEvent", "Sleep", "TerminateProcess", "WaitForMultipleObjects", "WaitForSingleObject",
        # critical sections and thread-local slots
        "DeleteCriticalSection", "EnterCriticalSection", "InitializeCriticalSection", "LeaveCriticalSection",
        "TlsAlloc", "TlsFree", "TlsGetValue", "TlsSetValue",
        # files and folders
        "CreateDirectoryA", "CreateFileA", "CreateFileMappingA", "DeleteFileA", "FindClose", "FindFirstFileA",
        "FindNextFileA", "FlushFileBuffers", "GetFileAttributesA", "GetFileInformationByHandle", "GetFileSize",
        "GetFileTime", "GetFullPathNameA", "GetTempPathA", "MapViewOfFile", "MoveFileA", "ReadFile",
        "RemoveDirectoryA", "SetEndOfFile", "SetFileAttributesA", "SetFilePointer", "SetFileTime",
        "UnmapViewOfFile", "WriteFile",
        # memory
        "GetProcessHeap", "GlobalAlloc", "GlobalFree", "GlobalLock", "GlobalUnlock", "HeapAlloc", "HeapFree",
        "HeapReAlloc", "HeapSize", "LocalAlloc", "LocalFree", "VirtualAlloc", "VirtualFree", "VirtualProtect",
        "VirtualQuery",
        # modules and resources
        "FindResourceA", "FreeLibrary", "GetModuleFileNameA", "GetModuleHandleA", "GetProcAddress", "LoadLibraryA",
        "LoadLibraryExA", "LoadResource", "LockResource", "SizeofResource",
        # time, text, system facts, errors
        "FileTimeToLocalFileTime", "FileTimeToSystemTime", "FormatMessageA", "GetACP", "GetCPInfo",
        "GetCommandLineA", "GetEnvironmentVariableA",
        "GetLastError", "GetLocalTime", "GetSystemDirectoryA", "GetSystemInfo", "GetSystemTime",
        "GetSystemTimeAsFileTime", "GetTickCount", "GetVersion", "GetVersionExA", "GetWindowsDirectoryA",
        "IsDBCSLeadByte", "IsDBCSLeadByteEx", "LocalFileTimeToFileTime", "MulDiv", "MultiByteToWideChar",
        "QueryPerformanceCounter", "QueryPerformanceFrequency", "RaiseException", "SetErrorMode", "SetLastError",
        "SetUnhandledExceptionFilter", "SystemTimeToFileTime", "UnhandledExceptionFilter", "WideCharToMultiByte",
        "lstrlenA",
    },
    "USER32.DLL": {
        "AdjustWindowRectEx", "BeginPaint", "CreateDialogParamA", "CreateWindowExA", "DefDlgProcA",
        "DefWindowProcA", "DestroyWindow", "DialogBoxParamA", "DispatchMessageA", "DrawEdge", "DrawTextA",
        "EnableWindow", "EndDialog", "EndPaint", "EnumChildWindows", "EnumThreadWindows", "EnumWindows",
        "FillRect", "GetActiveWindow", "GetClassInfoExA", "GetClassNameA", "GetClientRect", "GetDC",
        "GetDesktopWindow", "GetDlgCtrlID", "GetDlgItem", "GetFocus", "GetForegroundWindow", "GetMessageA",
        "GetParent", "GetSysColor", "GetSysColorBrush", "GetSystemMetrics", "GetWindow", "GetWindowLongA",
        "GetWindowRect", "GetWindowTextA", "GetWindowTextLengthA", "InvalidateRect", "IsDialogMessageA",
        "IsWindow", "IsWindowEnabled", "IsWindowVisible", "LoadCursorA", "LoadIconA", "MessageBoxA",
        "MoveWindow", "MsgWaitForMultipleObjects", "PeekMessageA", "PostMessageA", "PostQuitMessage",
        "RegisterClassA", "RegisterClassExA", "ReleaseDC", "SendDlgItemMessageA", "SendMessageA",
        "SetActiveWindow", "SetDlgItemTextA", "SetFocus", "SetForegroundWindow", "SetWindowLongA", "SetWindowPos",
        "SetWindowTextA", "ShowWindow", "SystemParametersInfoA", "TranslateMessage", "UpdateWindow",
        "wsprintfA",
    },
    "GDI32.DLL": {
        "CreateFontA", "CreateFontIndirectA", "CreateSolidBrush", "DeleteObject", "GetDeviceCaps",
        "GetStockObject", "GetTextExtentPoint32A", "GetTextMetricsA", "SelectObject", "SetBkMode", "SetTextColor",
    },
    "ADVAPI32.DLL": {"RegCloseKey", "RegOpenKeyExA", "RegQueryValueExA"},
    "SHELL32.DLL": {"SHBrowseForFolderA", "SHGetMalloc", "SHGetPathFromIDListA", "ShellExecuteA"},
    "COMCTL32.DLL": {"InitCommonControls"},
    # The C run-time of Windows 95 (msvcrt.dll is not part of the system
    # there); the names are as the DLL exports them.
    "CRTDLL.DLL": {
        "__GetMainArgs", "_acmdln_dll", "_amsg_exit", "_cexit", "_close", "_commode_dll", "_errno", "_fmode_dll",
        "_initterm", "_iob", "_onexit", "_read", "__mb_cur_max_dll", "abort", "atoi", "calloc", "exit", "fprintf",
        "fputc", "fputs", "free", "fwrite", "localeconv", "malloc", "memchr", "memcmp", "memcpy", "memmove",
        "memset", "realloc", "setlocale", "signal", "strchr", "strcmp", "strerror", "strlen", "strncmp",
        "vfprintf", "wcslen",
    },
}

# Functions Windows 95 exports only as stubs that fail ("Windows 95 does not
# implement the Unicode version of most functions"; the NT-only services).
STUBS = {
    "KERNEL32.DLL": {
        "CopyFileExA", "CreateEventW", "CreateFileW", "CreateMutexW", "CreateProcessW", "CreateSemaphoreW",
        "DeleteFileW", "FindFirstFileW", "GetFileAttributesW", "GetHandleInformation", "GetModuleFileNameW",
        "GetModuleHandleW", "LoadLibraryExW", "LoadLibraryW", "LockFileEx", "MoveFileExA", "MoveFileExW",
        "MoveFileW", "SetHandleInformation", "UnlockFileEx",
    },
    "ADVAPI32.DLL": {"GetSecurityInfo", "SetSecurityInfo", "SetEntriesInAclA", "AllocateAndInitializeSid"},
}
