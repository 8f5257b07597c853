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
// bounds-checked.
std::size_t UnsignedLength(ByteView file);

}  // namespace patch
