/*
 * Passes each record to every file added and reads back from the first. Files must be added before
 * the first Append, since Add takes the size a file has then as the payload's start.
 */
#include "tools/patch_maker/payload_sink.h"

#include <algorithm>

namespace patch_maker {

bool PayloadFiles::Append(ByteView record, std::string& error) {
  for (const Output& output : files_) {
    // A failure leaves the record in the files before this one and not in those after it.
    if (!output.file->Write(record, error)) return false;
  }
  return true;
}

bool PayloadFiles::ReadBack(std::uint64_t offset, std::span<std::uint8_t> into, std::string& error) {
  if (files_.empty()) {
    error = "the payload is written nowhere: nothing to read back";
    return false;
  }
  // In a file that held 20000 bytes when added, payload offset 10 is read at 20010.
  return files_.front().file->ReadAt(files_.front().payload_start + offset, into, error);
}

bool PayloadFiles::Finish(std::string& error) {
  for (const Output& output : files_) {
    if (!output.file->Verify(error)) return false;
  }
  return true;
}

bool MemorySink::Append(ByteView record, std::string&) {
  bytes.insert(bytes.end(), record.begin(), record.end());
  return true;
}

bool MemorySink::ReadBack(std::uint64_t offset, std::span<std::uint8_t> into, std::string&) {
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
  return true;
}

bool MemorySink::Finish(std::string&) { return true; }

}  // namespace patch_maker
