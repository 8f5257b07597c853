// Memory blocks, through GlobalAlloc, GlobalLock, GlobalUnlock and GlobalFree.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/types.h"

namespace platform {

class Memory {
 public:
  virtual ~Memory() = default;
  // GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size): a zero-filled block.
  virtual std::optional<MemoryHandle> Allocate(std::uint32_t size) = 0;
  // GlobalLock; nullptr when it fails.
  virtual std::uint8_t* Lock(MemoryHandle block) = 0;
  virtual void Unlock(MemoryHandle block) = 0;
  virtual void Free(MemoryHandle block) = 0;
};

}  // namespace platform
