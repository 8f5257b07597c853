// Feeds arbitrary payloads to the readers of the payload format as the patch
// maker's scan walks them, and to the whole patch program over the recording
// fake: the first-record search, header decoding, path composition, the
// command reader and the engine. The input is the payload; the harness puts
// it behind 20000 bytes of image, as the payload writer does. The input as a
// whole file also goes to the readers of Windows headers: the certificate
// table rule and inspect's resource reader. inspect --install runs the same
// payload over the same files in memory, as a dry run of the engine. Behind
// the packed form's marker, the input is also a patch program resource as
// the front end reads it, piece by piece over workers (liblzma's decoder
// included). Under
// AddressSanitizer any read outside the program image or an old file aborts.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "patch_resource/patch_file_pieces.h"

#include "patch_program/certificate_table.h"
#include "patch_program/main.h"
#include "patch_program/payload_format.h"
#include "platform/patch_ui.h"
#include "tests/fake/fake_platform.h"
#include "tests/fake/fake_workers.h"
#include "tools/patch_maker/inspect.h"
#include "tools/patch_maker/payload_check.h"
#include "tools/patch_maker/payload_scan.h"
#include "tools/patch_maker/pe_resource.h"

namespace {

// The target that seeds are written against: bytes 0, 1, ..., 63.
std::vector<std::uint8_t> KnownTarget() {
  std::vector<std::uint8_t> bytes(64);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// The window and message boxes without the fake's journal, which would take
// most of each run: every text is still read whole, so that a view that
// reaches outside its buffer aborts.
class QuietUi : public platform::PatchUi {
 public:
  platform::WindowHandle CreateProgressWindow() override { return {1}; }
  void SetItemText(platform::WindowHandle, int, platform::TextView text) override { Read(text); }
  void ResetBar(platform::WindowHandle) override {}
  void StepBar(platform::WindowHandle) override {}
  void DestroyWindow(platform::WindowHandle) override {}
  void PumpMessages() override {}
  void MessageBox(platform::WindowHandle, platform::TextView body, platform::TextView caption, unsigned) override {
    Read(body);
    Read(caption);
  }
  void ShellOpen(platform::WindowHandle, platform::TextView path) override { Read(path); }

 private:
  void Read(platform::TextView text) {
    for (char c : text) sum_ = sum_ + static_cast<unsigned char>(c);
  }
  volatile unsigned sum_ = 0;
};

// The scan, record after record, and each record's file rebuilt by the
// engine from the known target, as the patch maker checks a payload.
void ScanAll(patch_maker::ByteView file, const std::vector<std::uint8_t>& target) {
  const auto first = patch_maker::FindFirstRecord(file);
  if (!first) return;
  const patch_maker::PayloadScan scan = patch_maker::ScanPayload(file, *first);
  for (const patch_maker::ScannedRecord& record : scan.records) {
    const bool rebuilt = (record.kind == patch_maker::RecordKind::kPatch ||
                          record.kind == patch_maker::RecordKind::kNewFile) &&
                         !record.marker_stream;
    if (!rebuilt) continue;
    patch_maker::RebuildThroughEngine(file.subspan(record.position, record.end - record.position),
                                      record.kind == patch_maker::RecordKind::kPatch ? &target : nullptr);
  }
}

// Every piece of a packed resource, until its end or its first fault.
void UnpackAll(const std::vector<std::uint8_t>& resource) {
  fake::FakeWorkers workers;
  try {
    patch_resource::PatchFilePieces pieces(resource, workers);
    while (!pieces.Next().empty()) {
    }
  } catch (const patch_resource::DamagedPatchResource&) {
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const patch::ByteView whole(data, size);
  patch::UnsignedLength(whole);
  patch_maker::FindNamedResource(whole, "PATCHDAT", "PATCH");
  std::vector<std::uint8_t> resource(patch_resource::kPackedMarker.begin(), patch_resource::kPackedMarker.end());
  resource.insert(resource.end(), data, data + size);
  UnpackAll(resource);

  std::vector<std::uint8_t> file(patch::format::kFirstRecordSearchStart, 0);
  file.insert(file.end(), data, data + size);
  const std::vector<std::uint8_t> target = KnownTarget();
  ScanAll(file, target);

  fake::FakePatchPlatform machine;
  machine.system.module_path = "C:\\P\\TEGA1830Patch.EXE";
  machine.files.AddFile(machine.system.module_path, file);
  machine.files.AddFile("C:\\P\\Tega18.exe", target);
  machine.files.AddFile("C:\\P\\TEGA18.OLD", "older");
  machine.files.AddFolder("C:\\P\\HELP");
  machine.files.AddFolder("C:\\WINDOWS\\SYSTEM");
  QuietUi ui;
  platform::PatchPlatform view{machine.files, machine.clock, machine.system, ui};
  patch::RunPatchProgram(view);

  patch_maker::MemorySource install;
  install.AddFile("C:\\ZUZAROD\\TEGA18\\Tega18.exe", target);
  install.AddFile("C:\\ZUZAROD\\TEGA18\\TEGA18.OLD", {'o', 'l', 'd'});
  install.AddFolder("C:\\ZUZAROD\\TEGA18\\HELP");
  install.AddFolder("C:\\WINDOWS\\SYSTEM");
  const patch_maker::InstallPlace place{install, {}, {}};
  patch_maker::InspectPayload(file, &place);
  return 0;
}
