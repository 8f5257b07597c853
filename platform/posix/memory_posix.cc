#include "platform/posix/memory_posix.h"

#include <cstdlib>

namespace platform {

std::optional<MemoryHandle> PosixMemory::Allocate(std::uint32_t size) {
  // A zero-length block still has an address, as GlobalAlloc's has.
  void* block = std::calloc(size == 0 ? 1 : size, 1);
  if (block == nullptr) return std::nullopt;
  return MemoryHandle{reinterpret_cast<std::uintptr_t>(block)};
}

std::uint8_t* PosixMemory::Lock(MemoryHandle block) { return reinterpret_cast<std::uint8_t*>(block.value); }

void PosixMemory::Unlock(MemoryHandle) {}

void PosixMemory::Free(MemoryHandle block) { std::free(reinterpret_cast<void*>(block.value)); }

}  // namespace platform
