// What the maker tells of its progress as it makes a payload, for a display to show.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/patch_maker/record_list.h"

namespace patch_maker {

// Told how the making goes, for a display of progress.
class MakeProgress {
 public:
  virtual ~MakeProgress() = default;
  // Record `index` (from 0) of `count` is being made.
  virtual void Record(std::size_t index, std::size_t count, const ListedRecord& listed) = 0;
  // Within a patch record: `done` bytes of the new file's `total` have their commands.
  virtual void Within(std::uint64_t done, std::uint64_t total) = 0;
  // Every record is made; the payload is being proved.
  virtual void Checking() = 0;
};

}  // namespace patch_maker
