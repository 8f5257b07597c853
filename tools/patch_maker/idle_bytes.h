// The bytes of files no handle holds, kept within a bound: once they pass it,
// those let go longest ago are laid aside in a temporary file and read back
// when they are wanted again. So a dry run over a large install holds about
// the files of the record in hand in memory, whatever the install's size.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace patch_maker {

using FileBytes = std::vector<std::uint8_t>;

// The bytes of one file, in memory or laid aside.
struct BodyBytes {
  // Null while they are laid aside (IdleBytes::Content reads them wherever
  // they are).
  std::shared_ptr<FileBytes> bytes = std::make_shared<FileBytes>();
  std::uint64_t size = 0;                 // of the bytes
  std::optional<std::uint64_t> aside_at;  // where the bytes, as they are now, lie in the file laid aside

  // No bytes, and none laid aside.
  void Empty() {
    bytes = std::make_shared<FileBytes>();
    size = 0;
    aside_at.reset();
  }
};

class IdleBytes {
 public:
  explicit IdleBytes(std::uint64_t bound);
  ~IdleBytes();
  IdleBytes(const IdleBytes&) = delete;
  IdleBytes& operator=(const IdleBytes&) = delete;

  // Bytes no handle holds any more: they count against the bound.
  void LetGo(const std::shared_ptr<BodyBytes>& body);
  // Bytes a handle takes up: they count no more, and are in memory again.
  void TakeUp(const std::shared_ptr<BodyBytes>& body);
  // The bytes of a file that no name and no handle reaches: never read again.
  void Forget(const std::shared_ptr<BodyBytes>& body);
  // The bytes, read back if they are laid aside.
  std::shared_ptr<const FileBytes> Content(const BodyBytes& body);

 private:
  class AsideFile;
  struct Idle {
    std::uint64_t let_go;  // when, in the order of letting go
    std::uint64_t size;
  };
  void Uncount(const std::shared_ptr<BodyBytes>& body);
  void LayAsidePastTheBound();

  // The bodies whose bytes are in memory and held by no handle or view, and
  // their bytes added up.
  std::map<std::shared_ptr<BodyBytes>, Idle> idle_;
  std::uint64_t idle_bytes_ = 0;
  std::uint64_t bound_;
  std::uint64_t last_let_go_ = 0;
  std::unique_ptr<AsideFile> aside_;
};

}  // namespace patch_maker
