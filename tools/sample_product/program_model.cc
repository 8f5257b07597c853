/*
 * Makes a synthetic program as a model and edits it the way a new release would, for Link to turn
 * into bytes. MakeProgram builds the texts before the functions, so that code can refer to texts,
 * and ApplyRelease changes the same model in place. Functions and texts are named by ids from one
 * counter, not by position, so references survive insertions and deletions around their targets.
 * Bodies hold zeros where an address belongs, and a reference beside them records offset and
 * target. Choices draw from the caller's Random, so adding or reordering draws changes what
 * follows.
 */
#include "tools/sample_product/program_model.h"

#include <algorithm>
#include <iterator>

namespace sample_product {
namespace {

constexpr const char* kWords[] = {
    "申告", "集計", "要約", "合計", "金額", "税額", "控除", "所得", "明細", "印刷",
    "file", "error", "open", "save", "total", "page", "form", "input", "value", "sum"};

std::uint32_t PickFunctionId(Random& random, const ProgramModel& model) {
  return model.functions[random.Below(static_cast<std::uint32_t>(model.functions.size()))].id;
}

// Calls mostly stay near the caller, within its own source file, as a
// linker lays them out; some go anywhere.
std::uint32_t PickCallee(Random& random, const ProgramModel& model, std::uint32_t caller_index) {
  const auto count = static_cast<std::uint32_t>(model.functions.size());
  if (random.Chance(30) || count < 64) return PickFunctionId(random, model);
  // The window is 48 functions wide and starts 24 before the caller, held inside the list: caller
  // 100 of 1000 picks from 76 to 123, caller 990 from 952 to 999. The count of 64 demanded above
  // keeps count - 48 from wrapping.
  const std::uint32_t low = caller_index < 24 ? 0 : std::min(caller_index - 24, count - 48);
  return model.functions[low + random.Below(48)].id;
}

std::uint32_t PickTextId(Random& random, const ProgramModel& model) {
  return model.texts[random.Below(static_cast<std::uint32_t>(model.texts.size()))].id;
}

void Put(std::vector<std::uint8_t>& body, std::initializer_list<std::uint8_t> bytes) {
  body.insert(body.end(), bytes);
}

void PutReference(Function& function, ReferenceKind kind, std::uint32_t target_id) {
  // The offset is taken before the placeholder goes in, so it points to the first of the four
  // zeros that Link overwrites; callers put the opcode in beforehand.
  function.references.push_back({static_cast<std::uint32_t>(function.body.size()), kind, target_id});
  Put(function.body, {0, 0, 0, 0});
}

// Appends instruction-like bytes, shaped like compiled 32-bit code (frame
// accesses, calls, pushes of text addresses, short jumps), until the body has
// grown by at least `length` bytes.
void AppendCode(Random& random, const ProgramModel& model, Function& function, std::uint32_t length,
                std::uint32_t index) {
  const std::size_t end = function.body.size() + length;
  auto& body = function.body;
  while (body.size() < end) {
    const std::uint8_t reg = static_cast<std::uint8_t>(random.Below(8) << 3);
    // A negative one-byte distance in two's complement: a draw of 6 gives 0xE8, which is -24. This
    // and reg are drawn each round, used or not.
    const std::uint8_t frame = static_cast<std::uint8_t>(0x100 - 4 * random.Between(1, 24));
    switch (random.Below(14)) {
      case 0: Put(body, {0x8B, static_cast<std::uint8_t>(0x45 | reg), frame}); break;
      case 1: Put(body, {0x89, static_cast<std::uint8_t>(0x45 | reg), frame}); break;
      case 2:
        if (!model.functions.empty()) {
          Put(body, {0xE8});
          PutReference(function, ReferenceKind::kCall, PickCallee(random, model, index));
        }
        break;
      case 3:
        if (!model.texts.empty()) {
          Put(body, {0x68});
          PutReference(function, ReferenceKind::kTextAddress, PickTextId(random, model));
        }
        break;
      case 4:
        if (!model.functions.empty() && random.Chance(30)) {
          Put(body, {0xB8});
          PutReference(function, ReferenceKind::kFunctionAddress, PickFunctionId(random, model));
        }
        break;
      case 5: Put(body, {0x83, 0xF8, static_cast<std::uint8_t>(random.Below(16))}); break;
      case 6: Put(body, {static_cast<std::uint8_t>(0x74 + random.Below(12)), static_cast<std::uint8_t>(random.Between(2, 60))}); break;
      case 7: Put(body, {0x85, 0xC0}); break;
      case 8: Put(body, {0x83, 0xC4, static_cast<std::uint8_t>(4 * random.Between(1, 6))}); break;
      case 9: Put(body, {0x33, static_cast<std::uint8_t>(0xC0 | reg | (reg >> 3))}); break;
      case 10: Put(body, {0x8D, static_cast<std::uint8_t>(0x4D | reg), frame}); break;
      case 11: Put(body, {static_cast<std::uint8_t>(0x50 + random.Below(8))}); break;
      case 12: Put(body, {static_cast<std::uint8_t>(0x58 + random.Below(8))}); break;
      default:
        Put(body, {0xC7, 0x45, frame, random.Byte(), static_cast<std::uint8_t>(random.Below(4)), 0, 0});
        break;
    }
  }
}

Function MakeFunction(Random& random, const ProgramModel& model, std::uint32_t id, std::uint32_t length,
                      std::uint32_t index) {
  Function function{id, {}, {}};
  // The 6 bytes here and the 4 at the end are the frame set-up and return that RewriteFunction and
  // PatchFunction leave alone; their bounds of 6, size - 4 and size - 5 depend on these lengths.
  Put(function.body, {0x55, 0x8B, 0xEC, 0x83, 0xEC, static_cast<std::uint8_t>(4 * random.Between(1, 30))});
  AppendCode(random, model, function, length, index);
  Put(function.body, {0x8B, 0xE5, 0x5D, 0xC3});
  return function;
}

// mean bounds the common case and is not the average: 600 gives 16 to 600 mostly, and 600 to 3600
// otherwise.
std::uint32_t FunctionLength(Random& random, std::uint32_t mean) {
  // Mostly small functions and a few large ones, as compilers make them.
  return random.Chance(85) ? random.Between(16, mean) : random.Between(mean, 6 * mean);
}

std::string MakeTextBytes(Random& random) {
  std::string text;
  const std::uint32_t words = random.Between(1, 8);
  for (std::uint32_t i = 0; i < words; ++i) {
    if (i > 0) text += ' ';
    text += kWords[random.Below(static_cast<std::uint32_t>(std::size(kWords)))];
  }
  if (random.Chance(30)) text += " %d";
  return text;
}

// The version line has room for a longer version, as a fixed-size field, so
// that a new version does not move the texts behind it.
std::string VersionLine(const ProgramModel& model) {
  std::string line = model.module_name + " Ver" + model.version;
  line.resize(std::max<std::size_t>(line.size(), 24), ' ');
  return line;
}

// A cut just before a field does not split it, so its first byte does not count: for a field at
// 10, offsets 11, 12 and 13 are inside.
bool InsideReference(const Function& function, std::uint32_t offset) {
  return std::any_of(function.references.begin(), function.references.end(),
                     [&](const Reference& r) { return offset > r.at && offset < r.at + 4; });
}

// Replaces the bytes [from, to) of the body with new code of `length` bytes.
void RewriteSpan(Random& random, const ProgramModel& model, Function& function, std::uint32_t index,
                 std::uint32_t from, std::uint32_t to, std::uint32_t length) {
  Function middle{function.id, {}, {}};
  AppendCode(random, model, middle, length, index);
  // Taken from the bytes made, not from length, as AppendCode can overshoot. It may be negative:
  // 30 new bytes for 50 old ones move a reference at 100 to 80.
  const std::int64_t shift = static_cast<std::int64_t>(middle.body.size()) - (to - from);
  std::vector<Reference> references;
  for (const Reference& r : function.references) {
    // References that start inside the replaced span match neither test and are dropped. When from
    // equals to, none are, and the new code is only inserted.
    if (r.at < from) references.push_back(r);
    if (r.at >= to) references.push_back({static_cast<std::uint32_t>(r.at + shift), r.kind, r.target_id});
  }
  for (Reference r : middle.references) {
    r.at += from;
    references.push_back(r);
  }
  std::sort(references.begin(), references.end(), [](const Reference& a, const Reference& b) { return a.at < b.at; });
  function.body.erase(function.body.begin() + from, function.body.begin() + to);
  function.body.insert(function.body.begin() + from, middle.body.begin(), middle.body.end());
  function.references = std::move(references);
}

// Draws an offset and moves it forward out of a reference field, though not beyond high.
std::uint32_t CutPoint(Random& random, const Function& function, std::uint32_t low, std::uint32_t high) {
  std::uint32_t offset = random.Between(low, high);
  while (offset < high && InsideReference(function, offset)) ++offset;
  return offset;
}

void RewriteFunction(Random& random, ProgramModel& model, std::uint32_t index) {
  Function& function = model.functions[index];
  const auto size = static_cast<std::uint32_t>(function.body.size());
  if (size < 16) return;
  // Both cuts keep to the code between frame set-up and return: in a body of 100 bytes they lie
  // from 6 to 96.
  const std::uint32_t from = CutPoint(random, function, 6, size - 4);
  const std::uint32_t to = CutPoint(random, function, from, std::min(size - 4, from + random.Between(1, 200)));
  RewriteSpan(random, model, function, index, from, to, random.Between(1, 240));
}

// Changes a few operand bytes outside references: constants and jump
// distances, as a bug fix does.
void PatchFunction(Random& random, Function& function) {
  const auto size = static_cast<std::uint32_t>(function.body.size());
  if (size < 16) return;
  const std::uint32_t changes = random.Between(1, 6);
  for (std::uint32_t i = 0; i < changes; ++i) {
    // size - 5 is the last byte before the return sequence. A byte is replaced here, not a gap
    // between bytes chosen, hence one less than for a cut.
    const std::uint32_t offset = random.Between(6, size - 5);
    const bool in_reference = std::any_of(function.references.begin(), function.references.end(),
                                          [&](const Reference& r) { return offset >= r.at && offset < r.at + 4; });
    // Link would write over a change in a reference field. Such a draw is skipped without another
    // try, so fewer bytes than changes can differ.
    if (!in_reference) function.body[offset] = random.Byte();
  }
}

void DeleteFunction(Random& random, ProgramModel& model) {
  // The last function stays, since references and the pointer table need one to point at.
  if (model.functions.size() < 2) return;
  const auto index = random.Below(static_cast<std::uint32_t>(model.functions.size()));
  const std::uint32_t gone = model.functions[index].id;
  model.functions.erase(model.functions.begin() + index);
  // Callers of a removed function now call another one.
  for (Function& function : model.functions) {
    for (Reference& r : function.references) {
      // The function is already erased, so the new pick cannot be the one removed. A reference
      // left on the old id would make Link throw.
      if (r.kind != ReferenceKind::kTextAddress && r.target_id == gone) r.target_id = PickFunctionId(random, model);
    }
  }
  // Table entries are dropped, not retargeted, so the table shrinks and Link places the texts 4
  // bytes earlier for each.
  std::erase(model.pointer_table, gone);
}

}  // namespace

ProgramModel MakeProgram(Random& random, const std::string& module_name, const std::string& version,
                         std::uint32_t build_time, const ModelShape& shape) {
  ProgramModel model;
  model.module_name = module_name;
  model.version = version;
  model.build_time = build_time;
  // Text 0 is the version line and is there even when shape.texts is 0; VersionLine reads the name
  // and version set just above.
  model.texts.push_back({model.next_id++, VersionLine(model)});
  for (std::uint32_t i = 1; i < shape.texts; ++i) model.texts.push_back({model.next_id++, MakeTextBytes(random)});
  // Functions are made in layout order; early ones call only those before
  // them until the table is full, then calls are retargeted across the whole.
  for (std::uint32_t i = 0; i < shape.functions; ++i) {
    const std::uint32_t id = model.next_id++;
    model.functions.push_back(MakeFunction(random, model, id, FunctionLength(random, shape.mean_function_size), i));
  }
  for (Function& function : model.functions) {
    for (Reference& r : function.references) {
      if (r.kind != ReferenceKind::kTextAddress && random.Chance(15)) r.target_id = PickFunctionId(random, model);
    }
  }
  for (std::uint32_t i = 0; i < shape.pointer_table_entries; ++i) model.pointer_table.push_back(PickFunctionId(random, model));
  for (std::uint32_t i = 0; i < shape.resource_blocks; ++i) model.resource_blocks.push_back(random.Next());
  return model;
}

void ApplyRelease(Random& random, ProgramModel& model, const ReleaseEdits& edits) {
  model.version = edits.version;
  model.build_time = edits.build_time;
  model.texts[0].bytes = VersionLine(model);
  const auto function_count = [&] { return static_cast<std::uint32_t>(model.functions.size()); };
  for (std::uint32_t i = 0; i < edits.texts_inserted; ++i) {
    // New messages mostly go to the end of their table, a few in between.
    const auto count = static_cast<std::uint32_t>(model.texts.size());
    // The lowest position is 1, because the version line has to stay at index 0, where the next
    // release rewrites it.
    const auto at = random.Chance(95) ? count : random.Between(1, count);
    model.texts.insert(model.texts.begin() + at, Text{model.next_id++, MakeTextBytes(random)});
  }
  for (std::uint32_t i = 0; i < edits.texts_changed; ++i) {
    model.texts[random.Between(1, static_cast<std::uint32_t>(model.texts.size()) - 1)].bytes = MakeTextBytes(random);
  }
  // Deleting comes before inserting, so a release does not delete functions it has just added; the
  // rewrites and patches below can still hit them.
  for (std::uint32_t i = 0; i < edits.functions_deleted; ++i) DeleteFunction(random, model);
  for (std::uint32_t i = 0; i < edits.functions_inserted; ++i) {
    // The extra 1 lets the new function go behind the last one. It is made before it joins the
    // list, so its own calls cannot name it.
    const std::uint32_t at = random.Below(function_count() + 1);
    Function function = MakeFunction(random, model, model.next_id++, FunctionLength(random, 600), at);
    model.functions.insert(model.functions.begin() + at, std::move(function));
  }
  for (std::uint32_t i = 0; i < edits.functions_rewritten; ++i) {
    RewriteFunction(random, model, random.Below(function_count()));
  }
  for (std::uint32_t i = 0; i < edits.functions_patched; ++i) {
    PatchFunction(random, model.functions[random.Below(function_count())]);
  }
  for (std::uint32_t i = 0; i < edits.table_entries_inserted; ++i) {
    const auto at = random.Below(static_cast<std::uint32_t>(model.pointer_table.size()) + 1);
    model.pointer_table.insert(model.pointer_table.begin() + at, PickFunctionId(random, model));
  }
  auto& blocks = model.resource_blocks;
  for (std::uint32_t i = 0; i < edits.resource_blocks_inserted; ++i) {
    blocks.insert(blocks.begin() + random.Below(static_cast<std::uint32_t>(blocks.size()) + 1), random.Next());
  }
  for (std::uint32_t i = 0; i < edits.resource_blocks_changed; ++i) {
    // A new seed gives a block with other content and usually another size, so the blocks behind
    // it shift in the file.
    blocks[random.Below(static_cast<std::uint32_t>(blocks.size()))] = random.Next();
  }
}

}  // namespace sample_product
