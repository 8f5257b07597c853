// What the maker tells of its progress as it makes a payload, for a display to show.
#pragma once

#include <cstddef>

namespace patch_maker {

// Told how the making goes, for a display of progress; always on the thread
// that asked for the payload.
class MakeProgress {
 public:
  virtual ~MakeProgress() = default;
  // `made` of the list's `count` records are made, in whatever order the
  // jobs finish them.
  virtual void Made(std::size_t made, std::size_t count) = 0;
  // Every record is made; the payload is being proved.
  virtual void Checking() = 0;
};

}  // namespace patch_maker
