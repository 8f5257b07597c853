#include "tools/patch_maker/idle_bytes.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace patch_maker {

// Where bytes are laid aside: a temporary file that the system removes when
// it is closed. Bytes are only ever appended to it.
class IdleBytes::AsideFile {
 public:
  AsideFile() : file_(std::tmpfile()) {}
  ~AsideFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  AsideFile(const AsideFile&) = delete;
  AsideFile& operator=(const AsideFile&) = delete;

  // Where the bytes now lie; nothing when they cannot be laid aside.
  std::optional<std::uint64_t> Append(const FileBytes& bytes) {
    if (file_ == nullptr || !Seek(end_) || std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
      return std::nullopt;
    }
    end_ += bytes.size();
    return end_ - bytes.size();
  }
  bool Read(std::uint64_t offset, FileBytes& into) {
    return Seek(offset) && std::fread(into.data(), 1, into.size(), file_) == into.size();
  }

 private:
  bool Seek(std::uint64_t offset) { return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0; }

  std::FILE* file_;
  std::uint64_t end_ = 0;
};

IdleBytes::IdleBytes(std::uint64_t bound) : bound_(bound), aside_(std::make_unique<AsideFile>()) {}

IdleBytes::~IdleBytes() = default;

void IdleBytes::LetGo(const std::shared_ptr<BodyBytes>& body) {
  if (!body->bytes || body->size == 0) return;
  Uncount(body);
  idle_[body] = {++last_let_go_, body->size};
  idle_bytes_ += body->size;
  LayAsidePastTheBound();
}

void IdleBytes::TakeUp(const std::shared_ptr<BodyBytes>& body) {
  Uncount(body);
  if (!body->bytes) body->bytes = std::const_pointer_cast<FileBytes>(Content(*body));
}

void IdleBytes::Forget(const std::shared_ptr<BodyBytes>& body) {
  Uncount(body);
  body->Empty();
}

std::shared_ptr<const FileBytes> IdleBytes::Content(const BodyBytes& body) {
  if (body.bytes || !body.aside_at) return body.bytes ? body.bytes : std::make_shared<FileBytes>();
  auto bytes = std::make_shared<FileBytes>(body.size);
  if (!aside_->Read(*body.aside_at, *bytes)) throw std::runtime_error("the dry run's files laid aside cannot be read back");
  return bytes;
}

void IdleBytes::Uncount(const std::shared_ptr<BodyBytes>& body) {
  auto it = idle_.find(body);
  if (it == idle_.end()) return;
  idle_bytes_ -= it->second.size;
  idle_.erase(it);
}

// Those let go longest ago go first; where the file laid aside cannot take
// them, they stay.
void IdleBytes::LayAsidePastTheBound() {
  while (idle_bytes_ > bound_) {
    const auto oldest = std::min_element(idle_.begin(), idle_.end(), [](const auto& a, const auto& b) {
                          return a.second.let_go < b.second.let_go;
                        })->first;
    if (!oldest->aside_at && !(oldest->aside_at = aside_->Append(*oldest->bytes))) return;
    oldest->bytes.reset();
    Uncount(oldest);
  }
}

}  // namespace patch_maker
