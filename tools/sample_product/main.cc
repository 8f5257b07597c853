// sample_product [--orrery-desk] <out-dir>: writes the synthetic product
// versions into <out-dir>/v1.0, v2.0, v3.0 and v3.0A, or those of the second
// product, Orrery Desk, into <out-dir>/v4.1 and v4.2.
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include <sys/stat.h>
#include <utime.h>

#include "tools/sample_product/orrery_desk.h"
#include "tools/sample_product/sample_product.h"

namespace {

bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so a failure at that point shows in the state
  // returned.
  out.close();
  return static_cast<bool>(out);
}

bool SetLastWriteTime(const std::filesystem::path& path, const sample_product::LocalTime& t) {
  std::tm local{};
  // tm counts years from 1900 and months from 0, so 2007 and 3 become 107 and 2.
  local.tm_year = t.year - 1900;
  local.tm_mon = t.month - 1;
  local.tm_mday = t.day;
  local.tm_hour = t.hour;
  local.tm_min = t.minute;
  local.tm_sec = t.second;
  // -1 lets mktime work out whether daylight saving time holds on that date, so the stamp's hour
  // is read as local wall-clock time.
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  if (when == static_cast<std::time_t>(-1)) return false;
  utimbuf times{when, when};
  return utime(path.string().c_str(), &times) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool orrery_desk = argc == 3 && std::string(argv[1]) == "--orrery-desk";
  if (argc != 2 && !orrery_desk) {
    std::cerr << "usage: sample_product [--orrery-desk] <out-dir>\n";
    return 2;
  }
  const std::filesystem::path out_dir = argv[argc - 1];
  try {
    const auto files = orrery_desk ? sample_product::BuildOrreryDesk() : sample_product::BuildSampleProduct();
    for (const auto& file : files) {
      const auto path = out_dir / file.folder / file.name;
      std::filesystem::create_directories(path.parent_path());
      if (!WriteFile(path, file.bytes) || !SetLastWriteTime(path, file.stamp)) {
        std::cerr << "sample_product: cannot write " << path.string() << "\n";
        return 1;
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "sample_product: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
