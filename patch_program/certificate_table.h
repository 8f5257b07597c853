// A signed patch program file carries an Authenticode certificate table
// appended at its end, behind the payload. The table is no part of the
// payload: the record walk ends where it begins.
#pragma once

#include <cstddef>

#include "patch_program/byte_cursor.h"

namespace patch {

// The file's length without a certificate table appended at its end: the
// file offset that the PE security directory gives, when the table it names
// ends exactly at the end of the file; otherwise the whole length (an
// unsigned file, or no PE file at all). Every header byte is read
// bounds-checked, from `head`, the first bytes of a file of `whole` bytes
// (headers past it are taken as not there).
std::size_t UnsignedLength(ByteView head, std::size_t whole);
inline std::size_t UnsignedLength(ByteView file) { return UnsignedLength(file, file.size()); }

}  // namespace patch
