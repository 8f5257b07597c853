// The deflated form of a patch program file (front_end/PatchFilePieces.h:
// the marker, the file's length, one zlib stream at zlib's best level), made
// from the file as it is read, piece by piece: neither the file nor its
// deflated form is ever held whole. The bytes are those that
// front_end::DeflatePatchFile gives for the whole file at once.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

namespace payload_writer {

// Deflates the `size` bytes that `in` holds into `out`. False, with `error`
// saying why, when `in` gives fewer or more bytes than `size`, `out` cannot
// be written, or zlib gets no memory.
bool DeflatePatchFileStream(std::istream& in, std::uint64_t size, std::ostream& out, std::string& error);

}  // namespace payload_writer
