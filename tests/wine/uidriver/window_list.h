// What the UI driver reports about windows: the top-level windows of the
// desktop with all their child controls, as JSON.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Top-level windows in z-order; hidden ones only when asked for.
std::vector<HWND> TopLevelWindows(bool include_hidden);

// Every descendant of the window, in z-order of each level.
std::vector<HWND> ChildWindows(HWND parent);

// The window's class name ("Edit", "Button", ...).
std::wstring ClassName(HWND hwnd);

// The window's text as the user sees it (an edit box's content included).
std::wstring WindowText(HWND hwnd);

// Starts a new listing: windows whose thread did not answer before are
// asked again.
void ForgetUnresponsiveThreads();

// One window as a JSON object; a top-level one also lists its children.
std::string WindowJson(HWND hwnd, bool with_children);
