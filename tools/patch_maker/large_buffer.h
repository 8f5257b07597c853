// Gives a large buffer its room, backed by huge pages where the system has them.
#pragma once

#include <cstddef>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace patch_maker {

// Gives `buffer` room for `count` elements, asking the system to back a
// large one with huge pages: the files handled here run to hundreds of
// megabytes, and touching them page by page costs more than the work on them.
template <typename T>
void ReserveLarge(std::vector<T>& buffer, std::size_t count) {
  buffer.reserve(count);
#ifdef __linux__
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  const std::size_t bytes = count * sizeof(T);
  if (bytes >= 4 * kHugePage) {
    const auto start = (reinterpret_cast<std::size_t>(buffer.data()) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::size_t>(buffer.data()) + bytes) & ~(kHugePage - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  }
#endif
}

}  // namespace patch_maker
