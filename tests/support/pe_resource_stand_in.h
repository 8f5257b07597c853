// Test helper: a stand-in program image that carries one resource whose type
// and name are both names, as a front end or a patch module carries the
// patch program file: one section holding the resource tree (type, name,
// language) and the resource's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "patch_program/pe_format.h"
#include "tests/support/pe_stand_in.h"

namespace testing_support {

inline Bytes PeWithNamedResource(std::string_view type, std::string_view name, const Bytes& data) {
  namespace pe = patch::pe;
  constexpr std::uint32_t kSectionAddress = 0x1000;
  constexpr std::size_t kSectionOffset = 0x400;
  constexpr std::uint32_t kHigh = 0x80000000;
  Bytes file = PeStandIn(pe::kPe32Magic, kSectionOffset);
  auto put16 = [](Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes.at(at) = static_cast<std::uint8_t>(value);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
  };
  // The tree: three directories of one entry each, the data entry, the names.
  Bytes tree(0x50, 0);
  put16(tree, 12, 1);                  // the type directory: one named entry
  PutU32(tree, 20, kHigh | 0x18);
  put16(tree, 0x18 + 12, 1);           // the name directory: one named entry
  PutU32(tree, 0x18 + 20, kHigh | 0x30);
  put16(tree, 0x30 + 14, 1);           // the language directory: one numbered entry
  PutU32(tree, 0x30 + 16, 0x411);
  PutU32(tree, 0x30 + 20, 0x48);       // the data entry
  for (const auto& [text, entry] : {std::pair{type, std::size_t{16}}, std::pair{name, std::size_t{0x18 + 16}}}) {
    PutU32(tree, entry, kHigh | static_cast<std::uint32_t>(tree.size()));
    tree.resize(tree.size() + 2 + 2 * text.size());
    put16(tree, tree.size() - 2 - 2 * text.size(), static_cast<std::uint16_t>(text.size()));
    for (std::size_t i = 0; i < text.size(); ++i) put16(tree, tree.size() - 2 * text.size() + 2 * i, static_cast<std::uint8_t>(text[i]));
  }
  tree.resize((tree.size() + 7) & ~std::size_t{7});
  PutU32(tree, 0x48, kSectionAddress + static_cast<std::uint32_t>(tree.size()));
  PutU32(tree, 0x48 + 4, static_cast<std::uint32_t>(data.size()));
  tree.insert(tree.end(), data.begin(), data.end());

  const std::size_t coff = kStandInHeader + pe::kSignatureSize;
  const std::size_t optional = coff + pe::kCoffHeaderSize;
  const std::uint16_t optional_size = pe::kPe32DirectoryCountOffset + pe::kDirectoryCountSize + 16 * pe::kDirectoryEntrySize;
  put16(file, coff + pe::kCoffSectionCountOffset, 1);
  put16(file, coff + pe::kCoffOptionalHeaderSizeOffset, optional_size);
  const std::size_t resource_entry = optional + pe::kPe32DirectoryCountOffset + pe::kDirectoryCountSize +
                                     pe::kResourceDirectory * pe::kDirectoryEntrySize;
  PutU32(file, resource_entry, kSectionAddress);
  PutU32(file, resource_entry + 4, static_cast<std::uint32_t>(tree.size()));
  const std::size_t section = optional + optional_size;
  PutU32(file, section + pe::kSectionVirtualSizeOffset, static_cast<std::uint32_t>(tree.size()));
  PutU32(file, section + pe::kSectionVirtualSizeOffset + 4, kSectionAddress);
  PutU32(file, section + pe::kSectionVirtualSizeOffset + 8, static_cast<std::uint32_t>(tree.size()));
  PutU32(file, section + pe::kSectionVirtualSizeOffset + 12, kSectionOffset);
  file.insert(file.end(), tree.begin(), tree.end());
  return file;
}

}  // namespace testing_support
