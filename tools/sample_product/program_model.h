// A synthetic 32-bit Windows program as a model of functions, texts and resources, and its linking into file bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sample_product/random.h"

namespace sample_product {

// A synthetic 32-bit Windows program described at the level at which a
// release changes it: functions that call each other and point at texts, a
// table of function pointers, texts, and a resource area. Linking lays it out
// into file bytes; moving one function moves every address behind it, so a
// small source change shows up in many places of the file, as it does in a
// real build.

enum class ReferenceKind : std::uint8_t {
  kCall,             // rel32 operand of a call: target minus the next instruction
  kFunctionAddress,  // absolute address of a function
  kTextAddress,      // absolute address of a text in the data section
};

struct Reference {
  std::uint32_t at;         // offset of the 4-byte operand in the function body
  ReferenceKind kind;
  std::uint32_t target_id;  // a function id or a text id, by kind
};

struct Function {
  std::uint32_t id;
  std::vector<std::uint8_t> body;  // operands of references are filled in by Link
  std::vector<Reference> references;
};

struct Text {
  std::uint32_t id;
  std::string bytes;  // stored with a terminating 0
};

struct ProgramModel {
  std::string module_name;   // e.g. "Tega18"
  std::string version;       // e.g. "3.0A"
  std::uint32_t build_time;  // seconds since 1970, stored in the file header
  std::vector<Function> functions;      // in layout order
  std::vector<std::uint32_t> pointer_table;  // function ids
  std::vector<Text> texts;              // texts[0] carries the version line
  std::vector<std::uint64_t> resource_blocks;  // seeds, in layout order
  std::uint32_t next_id = 0;            // ids are shared by functions and texts
};

struct ModelShape {
  std::uint32_t functions;
  std::uint32_t mean_function_size;
  std::uint32_t pointer_table_entries;
  std::uint32_t texts;
  std::uint32_t resource_blocks;
};

ProgramModel MakeProgram(Random& random, const std::string& module_name, const std::string& version,
                         std::uint32_t build_time, const ModelShape& shape);

// What one release does to the program.
struct ReleaseEdits {
  std::string version;
  std::uint32_t build_time;
  std::uint32_t functions_inserted;
  std::uint32_t functions_deleted;
  std::uint32_t functions_rewritten;   // a span inside the body is replaced by one of another length
  std::uint32_t functions_patched;     // a few operand bytes change, the length stays
  std::uint32_t table_entries_inserted;
  std::uint32_t texts_inserted;
  std::uint32_t texts_changed;
  std::uint32_t resource_blocks_inserted;
  std::uint32_t resource_blocks_changed;
};

void ApplyRelease(Random& random, ProgramModel& model, const ReleaseEdits& edits);

// Lays the program out into exactly file_size bytes, the resource area taking
// what code and data leave. Throws std::runtime_error when code and data
// alone do not fit.
std::vector<std::uint8_t> Link(const ProgramModel& model, std::uint32_t file_size);

}  // namespace sample_product
