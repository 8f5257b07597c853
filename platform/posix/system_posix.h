// Facts about the running program on Linux. Paths are given in the Windows
// form of paths_posix.h.
#pragma once

#include <string>

#include "platform/system.h"

namespace platform {

class PosixSystem : public System {
 public:
  // `windows_folder` is the Linux folder that stands in for the Windows
  // folder (records may place targets below it).
  explicit PosixSystem(std::string windows_folder);
  // The running program's own file (/proc/self/exe).
  std::size_t ModulePath(char* buffer, std::uint32_t capacity) override;
  std::size_t WindowsFolder(char* buffer, std::uint32_t capacity) override;
  // Linux is taken for the NT family.
  std::uint32_t PlatformId() override;

 private:
  std::string windows_folder_;
};

// getrandom(2).
class PosixRandom : public RandomSource {
 public:
  bool Random(std::span<std::uint8_t> bytes) override;
};

}  // namespace platform
