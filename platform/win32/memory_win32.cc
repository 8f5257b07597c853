/*
 * Hands out zero-filled global memory blocks, with the system's handle carried as an integer
 * inside MemoryHandle.
 */
#include "platform/win32/memory_win32.h"

#include <windows.h>

namespace platform {
namespace {

HGLOBAL Native(MemoryHandle block) { return reinterpret_cast<HGLOBAL>(block.value); }

}  // namespace

std::optional<MemoryHandle> Win32Memory::Allocate(std::uint32_t size) {
  // A fixed block's handle is its address, so Lock returns that same address and the block never
  // moves between locks.
  HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
  if (block == nullptr) return std::nullopt;
  return MemoryHandle{reinterpret_cast<std::uintptr_t>(block)};
}

std::uint8_t* Win32Memory::Lock(MemoryHandle block) { return static_cast<std::uint8_t*>(GlobalLock(Native(block))); }

void Win32Memory::Unlock(MemoryHandle block) { GlobalUnlock(Native(block)); }

void Win32Memory::Free(MemoryHandle block) { GlobalFree(Native(block)); }

}  // namespace platform
