// Owners of Win32 handles, one per kind: each gives its handle back when it
// goes out of scope. Owners move but do not copy. Header only.
#pragma once

#include <windows.h>

#include <utility>

namespace platform {

// A kernel object's handle (CloseHandle). Both NULL and
// INVALID_HANDLE_VALUE stand for none, as the calls that make handles return
// one or the other on failure.
class ScopedHandle {
 public:
  ScopedHandle() = default;
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() { Reset(); }
  ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.Release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = other.Release();
    }
    return *this;
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  static bool IsValid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  bool valid() const { return IsValid(handle_); }
  HANDLE get() const { return handle_; }
  // For the calls that write a new handle through a pointer.
  HANDLE* Receive() {
    Reset();
    return &handle_;
  }
  // Hands the handle on; the owner then holds none.
  HANDLE Release() { return std::exchange(handle_, nullptr); }
  void Reset() {
    HANDLE handle = Release();
    if (IsValid(handle)) CloseHandle(handle);
  }

 private:
  HANDLE handle_ = nullptr;
};

// A GDI object such as a font (DeleteObject).
template <class Object>
class ScopedGdiObject {
 public:
  ScopedGdiObject() = default;
  explicit ScopedGdiObject(Object object) : object_(object) {}
  ~ScopedGdiObject() {
    if (object_) DeleteObject(object_);
  }
  ScopedGdiObject(ScopedGdiObject&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ScopedGdiObject& operator=(ScopedGdiObject&& other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ScopedGdiObject(const ScopedGdiObject&) = delete;
  ScopedGdiObject& operator=(const ScopedGdiObject&) = delete;

  Object get() const { return object_; }

 private:
  Object object_ = nullptr;
};

using ScopedFont = ScopedGdiObject<HFONT>;

// A window's device context (GetDC, ReleaseDC); a null window stands for the screen.
class ScopedDc {
 public:
  explicit ScopedDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~ScopedDc() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  ScopedDc(const ScopedDc&) = delete;
  ScopedDc& operator=(const ScopedDc&) = delete;

  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

}  // namespace platform
