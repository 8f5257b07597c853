#include <stdexcept>
#include <unordered_map>

#include "tools/sample_product/program_model.h"

namespace sample_product {
namespace {

constexpr std::uint32_t kImageBase = 0x00400000;
constexpr std::uint32_t kHeaderSize = 0x400;
constexpr std::uint32_t kFileAlignment = 0x200;
constexpr std::uint32_t kSectionAlignment = 0x1000;
constexpr std::uint32_t kFunctionAlignment = 16;

// Rounds up, and leaves a value already on a boundary alone: with alignment 0x200, 0x401 gives
// 0x600 and 0x600 stays 0x600.
std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

void PutU16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutText(std::vector<std::uint8_t>& out, std::size_t at, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) out[at + i] = static_cast<std::uint8_t>(text[i]);
}

struct Section {
  const char* name;
  std::uint32_t file_offset;
  std::uint32_t file_size;
  std::uint32_t address;  // relative to the image base
};

void WriteHeader(std::vector<std::uint8_t>& out, const ProgramModel& model, const Section (&sections)[3]) {
  PutText(out, 0, "MZ");
  PutU32(out, 0x3C, 0x80);
  PutText(out, 0x4E, "This program cannot be run in DOS mode.\r\r\n$");
  PutText(out, 0x80, std::string("PE\0\0", 4));
  PutU16(out, 0x84, 0x014C);  // i386
  PutU16(out, 0x86, 3);
  PutU32(out, 0x88, model.build_time);
  PutU32(out, 0x98 + 28, kImageBase);
  // The rows begin at 0x98 plus 0xE0, the usual size of a PE32 optional header, and take 40 bytes
  // each. Three of them end at 0x1F0, clear of the text at 0x300.
  std::size_t row = 0x178;
  for (const Section& s : sections) {
    PutText(out, row, s.name);
    PutU32(out, row + 8, s.file_size);
    PutU32(out, row + 12, s.address);
    PutU32(out, row + 16, s.file_size);
    PutU32(out, row + 20, s.file_offset);
    row += 40;
  }
  PutText(out, 0x300, model.module_name + " " + model.version);
}

// One resource block: bitmap rows of few colours, UTF-16 string tables, or
// dense icon data, made from the block's seed alone so that a block that a
// release does not touch stays byte for byte the same.
std::vector<std::uint8_t> MakeResourceBlock(std::uint64_t seed) {
  Random random(seed);
  std::vector<std::uint8_t> block;
  const std::uint32_t size = random.Between(1024, 24 * 1024);
  switch (random.Below(3)) {
    case 0: {
      std::uint8_t colour = random.Byte();
      while (block.size() < size) {
        if (random.Chance(20)) colour = random.Byte();
        block.insert(block.end(), random.Between(1, 64), colour);
      }
      break;
    }
    case 1:
      while (block.size() < size) {
        const std::uint32_t letters = random.Between(3, 40);
        for (std::uint32_t i = 0; i < letters; ++i) {
          block.push_back(static_cast<std::uint8_t>('a' + random.Below(26)));
          block.push_back(0);
        }
        block.push_back(0);
        block.push_back(0);
      }
      break;
    default:
      while (block.size() < size) block.push_back(random.Byte());
      break;
  }
  // Rows and strings are appended whole and can overshoot, so the block is cut back to the size
  // drawn first.
  block.resize(size);
  return block;
}

// Where everything of the model goes: each function and text by its offset
// in its section, and the three sections.
struct Layout {
  std::unordered_map<std::uint32_t, std::uint32_t> function_offset;
  std::unordered_map<std::uint32_t, std::uint32_t> text_offset;
  Section sections[3];
};

// Code layout first: function addresses are needed by every reference.
Layout LayOut(const ProgramModel& model, std::uint32_t file_size) {
  Layout layout;
  std::uint32_t code_size = 0;
  for (const Function& f : model.functions) {
    layout.function_offset[f.id] = code_size;
    code_size = AlignUp(code_size + static_cast<std::uint32_t>(f.body.size()), kFunctionAlignment);
  }
  const std::uint32_t table_size = 4 * static_cast<std::uint32_t>(model.pointer_table.size());
  std::uint32_t data_size = table_size;
  for (const Text& t : model.texts) {
    layout.text_offset[t.id] = data_size;
    data_size = AlignUp(data_size + static_cast<std::uint32_t>(t.bytes.size()) + 1, 4);
  }

  Section (&sections)[3] = layout.sections;
  sections[0] = {".text", kHeaderSize, AlignUp(code_size, kFileAlignment), kSectionAlignment};
  sections[1] = {".data", 0, AlignUp(data_size, kFileAlignment), 0};
  sections[2] = {".rsrc", 0, 0, 0};
  sections[1].file_offset = sections[0].file_offset + sections[0].file_size;
  sections[1].address = AlignUp(sections[0].address + sections[0].file_size, kSectionAlignment);
  sections[2].file_offset = sections[1].file_offset + sections[1].file_size;
  sections[2].address = AlignUp(sections[1].address + sections[1].file_size, kSectionAlignment);
  if (sections[2].file_offset > file_size) {
    throw std::runtime_error(model.module_name + " " + model.version + ": code and data need " +
                             std::to_string(sections[2].file_offset) + " bytes, more than the file size");
  }
  sections[2].file_size = file_size - sections[2].file_offset;
  return layout;
}

// The functions' bodies with their references resolved, in code padded with int3.
void WriteCode(std::vector<std::uint8_t>& out, const ProgramModel& model, const Layout& layout) {
  const Section (&sections)[3] = layout.sections;
  const auto& function_offset = layout.function_offset;
  const std::uint32_t code_address = kImageBase + sections[0].address;
  const std::uint32_t data_address = kImageBase + sections[1].address;
  std::fill(out.begin() + sections[0].file_offset, out.begin() + sections[1].file_offset, 0xCC);
  for (const Function& f : model.functions) {
    const std::uint32_t at = sections[0].file_offset + function_offset.at(f.id);
    std::copy(f.body.begin(), f.body.end(), out.begin() + at);
    for (const Reference& r : f.references) {
      std::uint32_t value = 0;
      switch (r.kind) {
        case ReferenceKind::kCall:
          value = function_offset.at(r.target_id) - (function_offset.at(f.id) + r.at + 4);
          break;
        case ReferenceKind::kFunctionAddress: value = code_address + function_offset.at(r.target_id); break;
        case ReferenceKind::kTextAddress: value = data_address + layout.text_offset.at(r.target_id); break;
      }
      PutU32(out, at + r.at, value);
    }
  }
}

// The pointer table, then the texts.
void WriteData(std::vector<std::uint8_t>& out, const ProgramModel& model, const Layout& layout) {
  const Section& data = layout.sections[1];
  const std::uint32_t code_address = kImageBase + layout.sections[0].address;
  for (std::size_t i = 0; i < model.pointer_table.size(); ++i) {
    PutU32(out, data.file_offset + 4 * i, code_address + layout.function_offset.at(model.pointer_table[i]));
  }
  for (const Text& t : model.texts) PutText(out, data.file_offset + layout.text_offset.at(t.id), t.bytes);
}

// Resources fill the rest from `at`; past the model's own blocks come blocks
// made from their index, and the last one is cut at the end of the file.
void WriteResources(std::vector<std::uint8_t>& out, const ProgramModel& model, std::size_t at) {
  for (std::size_t index = 0; at < out.size(); ++index) {
    const std::uint64_t seed =
        index < model.resource_blocks.size() ? model.resource_blocks[index] : 0xA5A5000000000000ull + index;
    const std::vector<std::uint8_t> block = MakeResourceBlock(seed);
    const std::size_t n = std::min(block.size(), out.size() - at);
    std::copy(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n), out.begin() + static_cast<std::ptrdiff_t>(at));
    at += n;
  }
}

}  // namespace

std::vector<std::uint8_t> Link(const ProgramModel& model, std::uint32_t file_size) {
  const Layout layout = LayOut(model, file_size);
  std::vector<std::uint8_t> out(file_size, 0);
  WriteHeader(out, model, layout.sections);
  WriteCode(out, model, layout);
  WriteData(out, model, layout);
  WriteResources(out, model, layout.sections[2].file_offset);
  return out;
}

}  // namespace sample_product
