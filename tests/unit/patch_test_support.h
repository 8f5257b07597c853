// Shared set-up for the patch program's tests: a fake machine with the patch
// program file (a stand-in image and a payload from the payload writer) in
// the install folder, and readable views of what the user saw.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "patch_program/main.h"
#include "tests/fake/fake_platform.h"
#include "tests/support/sjis.h"
#include "tools/payload_writer/payload_writer.h"

namespace patch_test {

using payload_writer::Bytes;

inline const std::string kFolder = "C:\\ZUZAROD\\TEGA18\\";
inline const std::string kProgram = kFolder + "TEGA1830Patch.EXE";

inline Bytes Of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A file of `size` bytes whose content depends on `seed`.
inline Bytes Content(std::size_t size, std::uint32_t seed) {
  Bytes bytes(size);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return bytes;
}

inline Bytes Payload(std::initializer_list<payload_writer::Record> records) {
  Bytes payload;
  for (const auto& record : records) {
    Bytes encoded = payload_writer::EncodeRecord(record);
    payload.insert(payload.end(), encoded.begin(), encoded.end());
  }
  return payload;
}

struct Box {
  std::string owner, body, caption, type;
  friend bool operator==(const Box&, const Box&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Box& box) {
  return out << "{owner " << box.owner << ", " << testing_support::Utf8(box.body) << ", "
             << testing_support::Utf8(box.caption) << ", type " << box.type << "}";
}

// A box as the catalogue gives it: `caption_utf8` in readable form.
inline Box Warning(std::string owner, std::string body, std::string_view caption_utf8) {
  return {std::move(owner), std::move(body), testing_support::Sjis(caption_utf8), "48"};
}

struct Machine {
  fake::FakePatchPlatform fake;

  // Puts the patch program file with `payload` in the install folder.
  void InstallProgram(const Bytes& payload) {
    Bytes file;
    payload_writer::Assemble(Of("MZ stand-in image"), payload, file);
    fake.files.AddFile(kProgram, file);
  }
  void AddFile(const std::string& name, const Bytes& bytes) { fake.files.AddFile(kFolder + name, bytes); }
  std::optional<Bytes> File(const std::string& name) const { return fake.files.Content(kFolder + name); }

  int Run() {
    auto view = fake.View();
    return patch::RunPatchProgram(view);
  }

  std::vector<Box> Boxes() const {
    std::vector<Box> boxes;
    for (const auto& call : fake.recorder.Only({"MessageBox"})) {
      boxes.push_back({call.args[0], call.args[1], call.args[2], call.args[3]});
    }
    return boxes;
  }
  // SetItemText calls for one control, in order.
  std::vector<std::string> Texts(int id) const {
    std::vector<std::string> texts;
    for (const auto& call : fake.recorder.Only({"SetItemText"})) {
      if (call.args[1] == std::to_string(id)) texts.push_back(call.args[2]);
    }
    return texts;
  }
  std::size_t Count(std::string_view name) const { return fake.recorder.Count(name); }
};

}  // namespace patch_test
