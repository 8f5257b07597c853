// The synthetic product: every file of its four installed versions, made the same on every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sample_product {

struct LocalTime {
  int year, month, day, hour, minute, second;
};

// One file of one installed version: <folder>/<name>.
struct ProductFile {
  std::string folder;  // "v1.0", "v2.0", "v3.0", "v3.0A"
  std::string name;    // "Tega18.exe", "TEGAPR18.dll"
  std::vector<std::uint8_t> bytes;
  LocalTime stamp;     // last-write time, local wall clock
};

// Every file of the four installed versions, the same bytes on every run.
std::vector<ProductFile> BuildSampleProduct();

}  // namespace sample_product
