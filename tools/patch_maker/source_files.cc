#include "tools/patch_maker/source_files.h"

#include <algorithm>

#include "tools/patch_maker/file_time.h"

namespace patch_maker {

const Bytes* SourceFiles::Get(const std::string& name, std::string& error) {
  auto it = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& kept) { return kept.name == name; });
  if (it != kept_.end()) {
    kept_.splice(kept_.end(), kept_, it);
    return &kept_.back().bytes;
  }
  auto bytes = Read(name, error);
  if (!bytes) return nullptr;
  if (kept_.size() == kKept) kept_.pop_front();
  kept_.push_back({name, std::move(*bytes), std::nullopt});
  return &kept_.back().bytes;
}

std::uint32_t SourceFiles::Crc(const Bytes& bytes) {
  auto it = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& kept) { return &kept.bytes == &bytes; });
  if (it == kept_.end()) return payload_writer::FileCrc(bytes);
  if (!it->crc) it->crc = payload_writer::FileCrc(bytes);
  return *it->crc;
}

std::optional<payload_writer::TimeStamp> WorkerSourceFiles::LastWriteTime(const std::string& name) {
  const std::lock_guard lock(turn_);
  return shared_.LastWriteTime(name);
}

std::optional<Bytes> WorkerSourceFiles::Read(const std::string& name, std::string& error) {
  const std::lock_guard lock(turn_);
  return shared_.Read(name, error);
}

std::filesystem::path DiskSourceFiles::PathOf(const std::string& name) const {
  const std::filesystem::path path(std::u8string(name.begin(), name.end()));
  return path.is_absolute() ? path : root_ / path;
}

std::optional<Bytes> DiskSourceFiles::Read(const std::string& name, std::string& error) {
  return ReadWholeFile(PathOf(name), error);
}

std::optional<payload_writer::TimeStamp> DiskSourceFiles::LastWriteTime(const std::string& name) {
  return LastWriteLocalTime(PathOf(name));
}

}  // namespace patch_maker
