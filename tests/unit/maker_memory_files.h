// Source files of a record list held in memory, by the names the list gives,
// all with one time stamp.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "tools/patch_maker/source_files.h"

namespace patch_maker {

class MemorySourceFiles : public SourceFiles {
 public:
  std::map<std::string, Bytes> files;
  std::optional<payload_writer::TimeStamp> LastWriteTime(const std::string& name) override {
    if (!files.contains(name)) return std::nullopt;
    return payload_writer::TimeStamp{2007, 10, 24, 14, 48, 26};
  }

 protected:
  std::optional<Bytes> Read(const std::string& name, std::string& error) override {
    if (auto it = files.find(name); it != files.end()) return it->second;
    error = name + ": cannot be opened";
    return std::nullopt;
  }
};

}  // namespace patch_maker
