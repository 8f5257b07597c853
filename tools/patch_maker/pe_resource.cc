#include "tools/patch_maker/pe_resource.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "patch_program/byte_cursor.h"
#include "patch_program/pe_format.h"

namespace patch_maker {
namespace {

namespace pe = patch::pe;
using patch::ByteCursor;
using patch::ByteView;
using patch::FitsInside;

// A directory of the resource tree: a 16-byte header whose last two 16-bit
// fields count the named and the numbered entries, then the entries.
constexpr std::size_t kCountsOffset = 12;
constexpr std::size_t kDirectoryHeaderSize = 16;
// An entry: its name (or number), then where it leads; the high bit of each
// marks a name string and a further directory, offsets from the tree's start.
constexpr std::size_t kEntrySize = 8;
constexpr std::uint32_t kHighBit = 0x80000000;
// A data entry, at the tree's bottom: the data's address and size.
constexpr std::size_t kDataEntrySize = 8;

bool U16At(ByteView file, std::size_t offset, std::uint16_t& value) {
  ByteCursor cursor(file, offset);
  return cursor.ReadU16(value);
}

bool U32At(ByteView file, std::size_t offset, std::uint32_t& value) {
  ByteCursor cursor(file, offset);
  return cursor.ReadU32(value);
}

struct Section {
  std::uint32_t address = 0, extent = 0, raw_offset = 0;
};

// The parts of the headers the walk needs.
struct Headers {
  std::uint32_t resource_address = 0;
  std::vector<Section> sections;
};

std::optional<Headers> ReadHeaders(ByteView file) {
  std::uint32_t header = 0, signature = 0;
  std::uint16_t section_count = 0, optional_size = 0, magic = 0;
  if (!U32At(file, pe::kHeaderPointerOffset, header) || !U32At(file, header, signature) ||
      signature != pe::kSignature) {
    return std::nullopt;
  }
  const std::size_t coff = std::size_t{header} + pe::kSignatureSize;
  const std::size_t optional = coff + pe::kCoffHeaderSize;
  if (!U16At(file, coff + pe::kCoffSectionCountOffset, section_count) ||
      !U16At(file, coff + pe::kCoffOptionalHeaderSizeOffset, optional_size) || !U16At(file, optional, magic)) {
    return std::nullopt;
  }
  std::size_t count_at = 0;
  if (magic == pe::kPe32Magic) count_at = optional + pe::kPe32DirectoryCountOffset;
  if (magic == pe::kPe32PlusMagic) count_at = optional + pe::kPe32PlusDirectoryCountOffset;
  std::uint32_t directory_count = 0;
  if (count_at == 0 || !U32At(file, count_at, directory_count) || directory_count <= pe::kResourceDirectory) {
    return std::nullopt;
  }
  Headers headers;
  const std::size_t resource_entry = count_at + pe::kDirectoryCountSize + pe::kResourceDirectory * pe::kDirectoryEntrySize;
  if (!U32At(file, resource_entry, headers.resource_address)) return std::nullopt;
  const std::size_t table = optional + optional_size;
  for (std::size_t i = 0; i < section_count; ++i) {
    const std::size_t at = table + i * pe::kSectionHeaderSize;
    ByteCursor cursor(file, at + pe::kSectionVirtualSizeOffset);
    std::uint32_t virtual_size = 0, raw_size = 0;
    Section section;
    if (!cursor.ReadU32(virtual_size) || !cursor.ReadU32(section.address) || !cursor.ReadU32(raw_size) ||
        !cursor.ReadU32(section.raw_offset)) {
      return std::nullopt;
    }
    section.extent = std::max(virtual_size, raw_size);
    headers.sections.push_back(section);
  }
  return headers;
}

// The file offset at which `count` bytes from the address `address` are
// stored, when they lie in one section and inside the file.
std::optional<std::size_t> FileOffset(ByteView file, const Headers& headers, std::uint32_t address, std::size_t count) {
  for (const Section& section : headers.sections) {
    if (address < section.address || address - section.address >= section.extent) continue;
    const std::size_t offset = std::size_t{section.raw_offset} + (address - section.address);
    if (!FitsInside(section.extent, address - section.address, count) || !FitsInside(file.size(), offset, count)) {
      return std::nullopt;
    }
    return offset;
  }
  return std::nullopt;
}

// Whether the name string at `offset` of the tree (a 16-bit length, then
// UTF-16 units) is `wanted`, letters in either case.
bool NameIs(ByteView tree, std::size_t offset, std::string_view wanted) {
  auto lower = [](std::uint32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  std::uint16_t length = 0;
  if (!U16At(tree, offset, length) || length != wanted.size()) return false;
  for (std::size_t i = 0; i < length; ++i) {
    std::uint16_t unit = 0;
    if (!U16At(tree, offset + 2 + 2 * i, unit)) return false;
    if (lower(unit) != lower(static_cast<unsigned char>(wanted[i]))) return false;
  }
  return true;
}

// The entry of the directory at `directory` that leads on: the one named
// `wanted`, or with no name wanted the first entry of all.
std::optional<std::uint32_t> EntryTarget(ByteView tree, std::size_t directory, std::optional<std::string_view> wanted) {
  std::uint16_t named = 0, numbered = 0;
  if (!U16At(tree, directory + kCountsOffset, named) || !U16At(tree, directory + kCountsOffset + 2, numbered)) {
    return std::nullopt;
  }
  const std::size_t entries = std::size_t{named} + numbered;
  for (std::size_t i = 0; i < entries; ++i) {
    std::uint32_t name = 0, target = 0;
    const std::size_t at = directory + kDirectoryHeaderSize + i * kEntrySize;
    if (!U32At(tree, at, name) || !U32At(tree, at + 4, target)) return std::nullopt;
    if (!wanted || ((name & kHighBit) && NameIs(tree, name & ~kHighBit, *wanted))) return target;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ByteView> FindNamedResource(ByteView file, std::string_view type, std::string_view name) {
  const auto headers = ReadHeaders(file);
  if (!headers || headers->resource_address == 0) return std::nullopt;
  // The tree's offsets count from its start; the section holds the rest of it.
  const auto tree_start = FileOffset(file, *headers, headers->resource_address, kDirectoryHeaderSize);
  if (!tree_start) return std::nullopt;
  const ByteView tree = file.subspan(*tree_start);

  std::size_t directory = 0;
  for (std::string_view wanted : {type, name}) {
    const auto target = EntryTarget(tree, directory, wanted);
    if (!target || !(*target & kHighBit)) return std::nullopt;
    directory = *target & ~kHighBit;
  }
  const auto language = EntryTarget(tree, directory, std::nullopt);
  if (!language || (*language & kHighBit)) return std::nullopt;
  std::uint32_t address = 0, size = 0;
  if (!FitsInside(tree.size(), *language, kDataEntrySize) || !U32At(tree, *language, address) ||
      !U32At(tree, *language + 4, size)) {
    return std::nullopt;
  }
  const auto data = FileOffset(file, *headers, address, size);
  if (!data) return std::nullopt;
  return file.subspan(*data, size);
}

}  // namespace patch_maker
