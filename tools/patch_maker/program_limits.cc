/*
 * Turns two size limits of the patch program into warning texts, or into nothing when the size
 * fits. One looks at a single made record through the payload scanner, the other at the whole
 * patch program file.
 */
#include "tools/patch_maker/program_limits.h"

#include <algorithm>

#include "tools/patch_maker/shown_boxes.h"
#include "tools/patch_maker/payload_scan.h"
#include "tools/shift_jis/shift_jis.h"

namespace patch_maker {

std::optional<std::string> MappedFileWarning(ByteView record, std::uint64_t offset) {
  const PayloadScan scan = ScanPayload(record, 0);
  // A record that the scan cannot read whole gets no warning here.
  if (scan.records.empty()) return std::nullopt;
  const patch::RecordHeader& header = scan.records.front().header;
  // Either file alone can pass the limit, so the larger of the two decides.
  const std::uint32_t largest = std::max(header.old_length, header.new_length);
  if (largest <= kLargestMappedFile) return std::nullopt;
  return "the record at offset " + std::to_string(offset) + " (" + shift_jis::Cp932ToUtf8(header.target_name) +
         ") has a file of " + std::to_string(largest) + " bytes, more than the " + std::to_string(kLargestMappedFile) +
         " bytes that the 32-bit patch program can map at once: it would stop with " +
         Quoted(CatalogueBox(patch::Box::kReadFailed).caption) + " there; leave that file out of the update";
}

std::optional<std::string> PatchFileSizeWarning(std::uint64_t payload_size) {
  // Summed in 64 bits, so it cannot wrap: a payload of 4294947295 bytes makes 4294967295 and is
  // warned of, one byte less is not.
  const std::uint64_t file_size = kPatchProgramArea + payload_size;
  if (file_size < UINT32_MAX) return std::nullopt;
  return "the patch program file will be " + std::to_string(file_size) + " bytes or more, more than the " +
         std::to_string(UINT32_MAX - 1) + " bytes that a patch program can take: it would stop with " +
         Quoted(CatalogueBox(patch::Box::kSizeFailed).caption) + "; split the update into smaller payloads";
}

}  // namespace patch_maker
