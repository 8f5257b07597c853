// The few places of a Windows executable's headers (PE32 and PE32+) that the
// patch program and the tools read: where the PE header stands, the optional
// header's kind, and the data directories behind it. Offsets are from the
// first byte of the structure named; integers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace patch::pe {

// The DOS header's field that holds the file offset of the PE signature.
inline constexpr std::size_t kHeaderPointerOffset = 0x3C;
// "PE\0\0" as a little-endian 32-bit value.
inline constexpr std::uint32_t kSignature = 0x00004550;
inline constexpr std::size_t kSignatureSize = 4;
// The COFF header follows the signature; the optional header follows it.
inline constexpr std::size_t kCoffHeaderSize = 20;
inline constexpr std::size_t kCoffSectionCountOffset = 2;
inline constexpr std::size_t kCoffOptionalHeaderSizeOffset = 16;

// The optional header opens with its kind, which decides where the count of
// data directories and the directories stand.
inline constexpr std::uint16_t kPe32Magic = 0x10B;
inline constexpr std::uint16_t kPe32PlusMagic = 0x20B;
inline constexpr std::size_t kMagicSize = 2;
inline constexpr std::size_t kPe32DirectoryCountOffset = 92;
inline constexpr std::size_t kPe32PlusDirectoryCountOffset = 108;
inline constexpr std::size_t kDirectoryCountSize = 4;

// A data directory: an address (for the certificate table, a file offset)
// and a size, both 32-bit.
inline constexpr std::size_t kDirectoryEntrySize = 8;
inline constexpr std::uint32_t kResourceDirectory = 2;
inline constexpr std::uint32_t kSecurityDirectory = 4;

// A section header: its name, then virtual size, virtual address, raw size
// and raw file offset.
inline constexpr std::size_t kSectionHeaderSize = 40;
inline constexpr std::size_t kSectionVirtualSizeOffset = 8;

// The certificate table of a signed file starts on an 8-byte boundary; a
// signer pads a file whose length is not a multiple of 8 before appending it.
inline constexpr std::size_t kCertificateTableAlignment = 8;

static_assert(kCoffOptionalHeaderSizeOffset + 2 <= kCoffHeaderSize);
static_assert(kPe32DirectoryCountOffset + kDirectoryCountSize == 96);
static_assert(kPe32PlusDirectoryCountOffset + kDirectoryCountSize == 112);

}  // namespace patch::pe
