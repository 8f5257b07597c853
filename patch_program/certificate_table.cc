#include "patch_program/certificate_table.h"

#include "patch_program/pe_format.h"

namespace patch {
namespace {

// The little-endian 32-bit value at `offset`, or 0 where it would reach
// past the end of `file`.
std::uint32_t U32At(const ByteView& file, std::size_t offset) {
  return FitsInside(file.size(), offset, 4) ? LittleEndian32(file.data() + offset) : 0;
}

}  // namespace

std::size_t UnsignedLength(ByteView file, std::size_t whole) {
  // Offsets are added up from a value of the file; U32At checks each sum
  // against the file, so even one that wrapped around reads nothing outside.
  const std::size_t optional_header = U32At(file, pe::kHeaderPointerOffset) + pe::kSignatureSize + pe::kCoffHeaderSize;
  if (U32At(file, optional_header - pe::kCoffHeaderSize - pe::kSignatureSize) != pe::kSignature) return whole;
  // The magic's 16 bits and the 16 after them, which every optional header has.
  const std::uint32_t magic = U32At(file, optional_header) & 0xFFFF;
  if (magic != pe::kPe32Magic && magic != pe::kPe32PlusMagic) return whole;
  const std::size_t count_at =
      optional_header + (magic == pe::kPe32Magic ? pe::kPe32DirectoryCountOffset : pe::kPe32PlusDirectoryCountOffset);
  if (U32At(file, count_at) <= pe::kSecurityDirectory) return whole;
  const std::size_t entry = count_at + pe::kDirectoryCountSize + pe::kSecurityDirectory * pe::kDirectoryEntrySize;
  const std::uint32_t table = U32At(file, entry);
  // Only a table that ends the file was appended to it.
  if (table == 0 || table > whole || whole - table != U32At(file, entry + 4)) return whole;
  return table;
}

}  // namespace patch
