// Test helper: stand-in program images with just the PE headers that tell a
// signature, and the signing of a file as a signer leaves it: a certificate
// table appended at the end, named by the security directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "patch_program/pe_format.h"

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// Where the stand-in's PE signature stands.
inline constexpr std::size_t kStandInHeader = 0x80;

inline void PutU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// The file offset of the security directory's entry in a stand-in image.
inline std::size_t SecurityEntryOf(std::uint16_t magic) {
  namespace pe = patch::pe;
  const std::size_t count = magic == pe::kPe32PlusMagic ? pe::kPe32PlusDirectoryCountOffset : pe::kPe32DirectoryCountOffset;
  return kStandInHeader + pe::kSignatureSize + pe::kCoffHeaderSize + count + pe::kDirectoryCountSize +
         pe::kSecurityDirectory * pe::kDirectoryEntrySize;
}

// An image of `size` bytes: "MZ", the PE signature, an optional header of
// the kind `magic` with `directory_count` data directories, all empty.
inline Bytes PeStandIn(std::uint16_t magic = patch::pe::kPe32Magic, std::size_t size = 1024,
                       std::uint32_t directory_count = 16) {
  namespace pe = patch::pe;
  Bytes image(size, 0);
  image[0] = 'M';
  image[1] = 'Z';
  PutU32(image, pe::kHeaderPointerOffset, kStandInHeader);
  PutU32(image, kStandInHeader, pe::kSignature);
  const std::size_t optional = kStandInHeader + pe::kSignatureSize + pe::kCoffHeaderSize;
  image[optional] = static_cast<std::uint8_t>(magic);
  image[optional + 1] = static_cast<std::uint8_t>(magic >> 8);
  const std::size_t count = magic == pe::kPe32PlusMagic ? pe::kPe32PlusDirectoryCountOffset : pe::kPe32DirectoryCountOffset;
  PutU32(image, optional + count, directory_count);
  return image;
}

// Appends a certificate table of `table_size` bytes (no real signature: the
// walk only needs to know where it begins) and names it in the security
// directory, as a signer does; `magic` says which kind of image `file` has.
inline void AppendCertificateTable(Bytes& file, std::uint16_t magic = patch::pe::kPe32Magic,
                                   std::size_t table_size = 1000) {
  const std::size_t entry = SecurityEntryOf(magic);
  PutU32(file, entry, static_cast<std::uint32_t>(file.size()));
  PutU32(file, entry + 4, static_cast<std::uint32_t>(table_size));
  file.insert(file.end(), table_size, 0x30);
}

}  // namespace testing_support
