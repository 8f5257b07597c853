// A platform::Files whose changes stay in memory: every file it is asked
// about is read once from a source (a folder on disk, or files a test or the
// record list hands in), and every write, move, delete and time stamp is
// kept here; the source is never written. The patch program's engine runs
// over it to tell what it would do, without doing it.
//
// A file's bytes stay in memory while a handle or a view holds it; those of
// files no handle holds are laid aside in a temporary file once they pass a
// bound (the least recently used first), and the bytes of a file left with
// no name are let go. So a run over a large install holds about the files of
// the record in hand, whatever the install's size.
//
// Windows naming and Windows refusals as the engine meets them: names
// compared without regard to ASCII case (Shift-JIS aware), folders that must
// stand before a file is made in them, MoveFileA's refusal to overwrite,
// read-only files, hard links, links (reparse points) and files of several
// names refused to writing in place, and a file held by an open handle or a
// view refused to moves, deletes and other openings.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace patch_maker {

using FileBytes = std::vector<std::uint8_t>;

// What stands at a path before any change.
struct SourceEntry {
  bool folder = false;
  FileBytes bytes;
  platform::FileTime last_write{};
  std::uint32_t attributes = 0x80;  // FILE_ATTRIBUTE_NORMAL; the directory bit for a folder
  std::uint32_t links = 1;          // the file's number of names, this one included
};

class FileSource {
 public:
  virtual ~FileSource() = default;
  // The entry at `path` (a whole Windows path in code page 932), or nothing.
  // Asked once per path; what a path's folders hold is asked by their paths.
  virtual std::optional<SourceEntry> Look(std::string_view path) = 0;
};

// Files handed in by their Windows paths; every folder that holds one stands.
class MemorySource : public FileSource {
 public:
  void AddFile(std::string_view path, FileBytes bytes, std::uint32_t attributes = 0x80);
  void AddFolder(std::string_view path);
  std::optional<SourceEntry> Look(std::string_view path) override;

 private:
  std::map<std::string, SourceEntry> entries_;  // by MemoryFiles::Key
};

// One file or folder, whatever names it has: the names Link gives share it.
// Everything the class knows of a file is here.
struct MemoryBody {
  bool folder = false;
  // Its bytes; null while they are laid aside (MemoryFiles::Content reads
  // them wherever they are).
  std::shared_ptr<FileBytes> bytes = std::make_shared<FileBytes>();
  std::uint64_t size = 0;                 // of its bytes
  std::optional<std::uint64_t> aside_at;  // where its bytes, as they are now, lie in the file laid aside
  platform::FileTime last_write{};
  std::uint32_t attributes = 0x80;
  std::uint64_t index = 0;     // the file's number, kept by moves
  std::uint64_t version = 0;   // moves on with every change of its bytes
  std::uint32_t other_names = 0;  // names the source gave it that no path here is known by
  unsigned holders = 0;        // open handles and views
  bool holder_writes = false;  // one of the handles writes (no handle shares writing)
};

class MemoryFiles : public platform::Files {
 public:
  // What the bytes of files no handle holds may take in memory.
  static constexpr std::uint64_t kIdleBytesInMemory = std::uint64_t{64} << 20;

  explicit MemoryFiles(FileSource& source, std::uint64_t idle_bytes_in_memory = kIdleBytesInMemory);
  ~MemoryFiles() override;
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  // The key two paths share when Windows takes them for one name.
  static std::string Key(std::string_view path);

  // What stands at `path` now: the body, or null.
  std::shared_ptr<const MemoryBody> At(std::string_view path);
  // Every path asked about or changed, by key, with the name it was made or
  // first asked by and what stands there now (null: nothing).
  struct Named {
    std::string name;
    std::shared_ptr<MemoryBody> body;
    // What the source gave at first sight (null: nothing), and its time.
    std::shared_ptr<MemoryBody> first;
    platform::FileTime first_last_write{};
  };
  const std::map<std::string, Named>& Known() const { return known_; }
  // A body's bytes, read back if they are laid aside.
  std::shared_ptr<const FileBytes> Content(const MemoryBody& body);

  std::optional<platform::FileHandle> OpenForReading(platform::TextView path) override;
  std::optional<platform::FileHandle> OpenForWritingInPlace(platform::TextView path) override;
  std::optional<platform::FileHandle> CreateNew(platform::TextView path) override;
  std::optional<std::uint32_t> Size(platform::FileHandle file) override;
  std::optional<std::uint32_t> Read(platform::FileHandle file, std::span<std::uint8_t> into) override;
  bool Write(platform::FileHandle file, std::span<const std::uint8_t> bytes) override;
  bool SetLastWriteTime(platform::FileHandle file, platform::FileTime utc) override;
  bool Flush(platform::FileHandle file) override;
  void Close(platform::FileHandle file) override;
  bool Delete(platform::TextView path) override;
  bool Move(platform::TextView from, platform::TextView to) override;
  bool MoveReplacing(platform::TextView from, platform::TextView to) override;
  bool Link(platform::TextView existing, platform::TextView link) override;
  std::optional<platform::FoundEntry> Find(platform::TextView path) override;
  bool ListFolder(platform::TextView folder, platform::FolderVisitor& visitor) override;
  std::optional<std::uint32_t> Attributes(platform::TextView path) override;
  std::optional<platform::FileIdentity> Identity(platform::TextView path) override;
  std::optional<std::uint32_t> LinkCount(platform::TextView path) override;
  std::uint32_t LastError() override { return last_error_; }
  std::optional<platform::FileMapping> MapForReading(platform::FileHandle file, std::uint32_t offset, std::uint32_t size) override;
  void Unmap(const platform::FileMapping& mapping) override;

 private:
  struct OpenFile {
    std::shared_ptr<MemoryBody> body;
    bool reads = false;
    bool writes = false;
    std::size_t position = 0;
  };
  struct View {
    std::shared_ptr<MemoryBody> body;
    std::shared_ptr<const FileBytes> bytes;  // a write through a handle leaves them be (Write copies first)
  };
  class AsideFile;

  // The entry of a key, read from the source on first sight.
  Named& Entry(std::string_view path);
  bool ParentIsFolder(std::string_view path);
  bool MoveEntry(platform::TextView from, platform::TextView to, bool replacing);
  std::uint32_t MissingCode(std::string_view path);
  bool Fail(std::uint32_t code);
  std::optional<platform::FileHandle> Open(platform::TextView path, bool reads, bool writes, bool create);
  std::shared_ptr<MemoryBody> NewBody(bool folder);
  std::uint32_t NamesOf(const MemoryBody& body) const;
  void Hold(const std::shared_ptr<MemoryBody>& body);
  void Release(const std::shared_ptr<MemoryBody>& body);
  void Idle(const std::shared_ptr<MemoryBody>& body);
  void NotIdle(const std::shared_ptr<MemoryBody>& body);
  void Unnamed(const std::shared_ptr<MemoryBody>& body);
  void LayAsideIdle();

  FileSource& source_;
  std::map<std::string, Named> known_;
  std::map<std::uintptr_t, OpenFile> open_;
  std::multimap<const std::uint8_t*, View> views_;
  // Bodies whose bytes are in memory and held by no handle or view, with
  // when each was last let go; and their bytes added up.
  struct IdleBody {
    std::uint64_t let_go;
    std::uint64_t size;
  };
  std::map<std::shared_ptr<MemoryBody>, IdleBody> idle_;
  std::uint64_t idle_bytes_ = 0;
  std::uint64_t idle_bytes_in_memory_;
  std::uint64_t last_let_go_ = 0;
  std::unique_ptr<AsideFile> aside_;
  std::uintptr_t next_handle_ = 1;
  std::uint64_t next_index_ = 1;
  std::uint32_t last_error_ = 0;
};

}  // namespace patch_maker
