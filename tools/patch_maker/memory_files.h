// A model of Windows files whose changes stay in memory: every file it is
// asked about is read once from a source (a folder on disk, or files a test
// or the record list hands in), and every write, move, delete and time stamp
// is kept here; the source is never written. The patch program's engine runs
// over it to tell what it would do, without doing it.
//
// Windows naming and Windows refusals as the engine meets them: names as
// platform/file_names.h keys them, folders that must stand before a file is
// made in them, MoveFileA's refusal to overwrite, read-only files, hard
// links, links (reparse points) and files of several names refused to
// writing in place, and open handles and views shared as
// platform/file_sharing.h says. The bytes of files no handle holds are kept
// within a bound (idle_bytes.h), and those of a file left with no name are
// let go. What it does not serve: listing a folder, moving a folder, and
// files too large to hold in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_names.h"
#include "platform/file_sharing.h"
#include "platform/files.h"
#include "tools/patch_maker/idle_bytes.h"

namespace patch_maker {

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
// Everything the class knows of a file is here; its bytes may be laid aside
// (MemoryFiles::Content reads them wherever they are).
struct MemoryBody : BodyBytes {
  bool folder = false;
  platform::FileTime last_write{};
  std::uint32_t attributes = 0x80;
  std::uint64_t index = 0;     // the file's number, kept by moves
  std::uint64_t version = 0;   // moves on with every change of its bytes
  std::uint32_t other_names = 0;  // names the source gave it that no path here is known by
  std::vector<platform::FileAccess> holds;  // of its open handles and views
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
  static std::string Key(std::string_view path) { return platform::NameKey(path); }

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
  std::shared_ptr<const FileBytes> Content(const MemoryBody& body) { return idle_.Content(body); }
  // Handles opened and not closed, views mapped and not unmapped.
  std::size_t OpenHandles() const { return open_.size(); }
  std::size_t Views() const { return views_.size(); }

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
  std::optional<platform::FileHandle> HoldFolder(platform::TextView path) override;
  std::uint32_t LastError() override { return last_error_; }
  std::optional<platform::FileMapping> MapForReading(platform::FileHandle file, std::uint32_t offset, std::uint32_t size) override;
  void Unmap(const platform::FileMapping& mapping) override;

 private:
  struct OpenFile {
    std::shared_ptr<MemoryBody> body;
    platform::FileAccess access;
    std::size_t position = 0;
  };
  struct View {
    std::shared_ptr<MemoryBody> body;
    platform::FileAccess access;             // as of the handle it was made from
    std::shared_ptr<const FileBytes> bytes;  // a write through a handle leaves them be (Write copies first)
  };

  // The entry of a key, read from the source on first sight.
  Named& Entry(std::string_view path);
  bool ParentIsFolder(std::string_view path);
  bool MoveEntry(platform::TextView from, platform::TextView to, bool replacing);
  std::uint32_t MissingCode(std::string_view path);
  bool Fail(std::uint32_t code);
  std::optional<platform::FileHandle> Open(platform::TextView path, platform::FileAccess access, bool create);
  std::shared_ptr<MemoryBody> NewBody(bool folder);
  std::uint32_t NamesOf(const MemoryBody& body) const;
  static bool CanOpenBeside(const MemoryBody& body, platform::FileAccess access);
  void Hold(const std::shared_ptr<MemoryBody>& body, platform::FileAccess access);
  void Release(const std::shared_ptr<MemoryBody>& body, platform::FileAccess access);
  void Idle(const std::shared_ptr<MemoryBody>& body);
  void Unnamed(const std::shared_ptr<MemoryBody>& body);

  FileSource& source_;
  std::map<std::string, Named> known_;
  std::map<std::uintptr_t, OpenFile> open_;
  std::multimap<const std::uint8_t*, View> views_;
  IdleBytes idle_;
  std::uintptr_t next_handle_ = 1;
  std::uint64_t next_index_ = 1;
  std::uint32_t last_error_ = 0;
};

}  // namespace patch_maker
