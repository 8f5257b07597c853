// Feeds arbitrary payloads to the whole patch program over the recording
// fake: the first-record search, header decoding, path composition, the
// command stream walk and the engine. The input is the payload; the harness
// puts it behind 20000 bytes of image, as the payload writer does. Under
// AddressSanitizer any read outside the program image or an old file aborts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "patch_program/main.h"
#include "patch_program/payload.h"
#include "tests/fake/fake_platform.h"

namespace {

// The target that seeds are written against: bytes 0, 1, ..., 63.
std::vector<std::uint8_t> KnownTarget() {
  std::vector<std::uint8_t> bytes(64);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// The pure walk, record after record, as the patch maker and readers use it.
void WalkAll(patch::ByteView image) {
  auto position = patch::FindFirstRecordPosition(image);
  while (position) {
    patch::RecordHeader header;
    if (patch::ReadRecordHeader(image, *position, header) != patch::HeaderStatus::kRead) return;
    patch::PathText path;
    patch::ComposeTargetPath("C:\\P\\TEGA1830Patch.EXE", "C:\\WINDOWS", header, path);
    std::size_t end = 0;
    if (header.ShowDocument() || !patch::FindRecordEnd(image, header, end)) return;
    if (patch::AfterRecord(image, end) != patch::WalkStatus::kNextRecord) return;
    position = end;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> file(patch::kFirstRecordSearchStart, 0);
  file.insert(file.end(), data, data + size);
  WalkAll(file);

  fake::FakePatchPlatform machine;
  machine.system.module_path = "C:\\P\\TEGA1830Patch.EXE";
  machine.files.AddFile(machine.system.module_path, file);
  machine.files.AddFile("C:\\P\\Tega18.exe", KnownTarget());
  machine.files.AddFile("C:\\P\\TEGA18.OLD", "older");
  machine.files.AddFolder("C:\\P\\HELP");
  machine.files.AddFolder("C:\\WINDOWS\\SYSTEM");
  auto view = machine.View();
  patch::RunPatchProgram(view);
  return 0;
}
