// Memory blocks on Linux: a block is fixed, so locking gives its address.
#pragma once

#include "platform/memory.h"

namespace platform {

class PosixMemory : public Memory {
 public:
  std::optional<MemoryHandle> Allocate(std::uint32_t size) override;
  std::uint8_t* Lock(MemoryHandle block) override;
  void Unlock(MemoryHandle block) override;
  void Free(MemoryHandle block) override;
};

}  // namespace platform
