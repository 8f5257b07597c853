// An in-memory file system with Windows naming: paths such as C:\A\b.txt,
// names as platform/file_names.h keys them (without regard to case), folders
// that must exist before files are made in them, MoveFileA's refusal to
// overwrite, and the sharing modes of open handles and of mappings
// (platform/file_sharing.h), read-only files, hard links, and symbolic links
// to files and to folders as Wine shows them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_sharing.h"
#include "platform/files.h"
#include "tests/fake/recorder.h"

namespace fake {

// A file or folder, whatever names it has: the names of one file made by
// Link share it.
struct FakeBody {
  std::vector<std::uint8_t> bytes;
  platform::FileTime last_write{};
  std::uint32_t attributes = 0x80;  // FILE_ATTRIBUTE_NORMAL
  std::uint64_t index = 0;          // the file's number, kept by moves
  std::optional<std::uint64_t> large_size;  // a file too large to hold: only its size is known
};

struct FakeEntry {
  std::string name;  // the path as it was created (its case kept)
  bool folder = false;
  std::shared_ptr<FakeBody> body;  // a symbolic link to a file shares its target's
  bool symbolic = false;           // a symbolic link to a file: no name of its own body
  std::string link_to;             // a link to a folder: the key of that folder
};

class FakeFiles : public platform::Files {
 public:
  explicit FakeFiles(Recorder& recorder) : recorder_(recorder) {}

  // Set-up and inspection for tests (not recorded). Folders are created with
  // all their parents.
  void AddFolder(const std::string& path);
  void AddFile(const std::string& path, std::vector<std::uint8_t> bytes);
  void AddFile(const std::string& path, std::string_view bytes);
  // A file of `size` bytes whose content is not held: only its size can be
  // asked, for files larger than a test can keep in memory.
  void AddLargeFile(const std::string& path, std::uint64_t size);
  // FILE_ATTRIBUTE_READONLY (0x01) makes DeleteFileA and MoveFileExA refuse
  // the file, as on Windows.
  void SetAttributes(const std::string& path, std::uint32_t attributes);
  void SetLastWrite(const std::string& path, platform::FileTime time);
  // A second name of the file `existing`.
  void AddHardLink(const std::string& path, const std::string& existing);
  // A symbolic link to the file or folder `target`, as Wine shows it: one to
  // a file looks like that file (its attributes, its number of names) and is
  // followed by every open; one to a folder has the attributes
  // FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, and a path
  // through it reaches into `target`. Deleting or moving a link's name
  // leaves its target alone.
  void AddSymbolicLink(const std::string& path, const std::string& target);
  // As on a FAT volume or the Windows 95 family: Link fails.
  void DisableHardLinks() { hard_links_ = false; }
  bool Exists(const std::string& path) const;
  bool IsFolder(const std::string& path) const;
  std::optional<std::vector<std::uint8_t>> Content(const std::string& path) const;
  std::optional<platform::FileTime> LastWrite(const std::string& path) const;
  // Every file (not folder) by its stored name.
  std::map<std::string, std::vector<std::uint8_t>> Snapshot() const;
  // What a handle opened on the object at `path` itself would tell (not
  // recorded): its identity with its number of names, its attributes, and
  // whether the name is a symbolic link to a file. nullopt when nothing has
  // the name.
  struct Object {
    platform::FileIdentity identity;
    std::uint32_t attributes = 0;
    bool symbolic = false;
  };
  std::optional<Object> ObjectAt(const std::string& path) const;
  std::size_t OpenHandles() const { return open_.size(); }
  std::size_t Mappings() const { return mapped_.size(); }
  // The code LastError reports after a failure the fake made.
  void SetErrorCode(std::uint32_t code) { error_code_ = code; }
  // The code of a failure forced through the recorder (by default
  // ERROR_ACCESS_DENIED).
  void SetForcedErrorCode(std::uint32_t code) { forced_code_ = code; }
  // Another program holds the file at `path` for the next `calls` deletions,
  // moves that name it (as either name of a move) and makings of a new file
  // in its place (CreateNew, which deletes first): each fails with
  // `code` (ERROR_SHARING_VIOLATION, or ERROR_ACCESS_DENIED as a scanner's
  // hold gives on a move) and changes nothing.
  void Hold(const std::string& path, int calls, std::uint32_t code = 32) { held_[Key(path)] = {calls, code}; }

  // Another user of the machine, at the `nth` call (counting from 1) of the
  // name `call`, just before it acts: moves the folder `folder` away (to its
  // name followed by "~") and, where that succeeds or there is no such
  // folder, puts a symbolic link to `outside` in its place. The move keeps
  // the fake's rules: a held folder stays. RaceResult tells what the move
  // met: 0 when the link was planted, the error code when refused, nullopt
  // while the race has not run.
  void RaceAt(std::string call, std::size_t nth, std::string folder, std::string outside) {
    race_ = Race{std::move(call), nth, std::move(folder), std::move(outside), std::nullopt};
  }
  std::optional<std::uint32_t> RaceResult() const { return race_ ? race_->result : std::nullopt; }

  std::optional<platform::FileHandle> OpenForReading(platform::TextView path) override;
  std::optional<platform::FileHandle> OpenForWritingInPlace(platform::TextView path) override;
  // Recorded as one call.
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
  // Entries in the order of their names.
  bool ListFolder(platform::TextView folder, platform::FolderVisitor& visitor) override;
  std::optional<std::uint32_t> Attributes(platform::TextView path) override;
  std::optional<platform::FileIdentity> Identity(platform::TextView path) override;
  std::optional<std::uint32_t> LinkCount(platform::TextView path) override;
  // Recorded as "HoldFolder"; the handle holds the folder against moves.
  std::optional<platform::FileHandle> HoldFolder(platform::TextView path) override;
  std::uint32_t LastError() override;
  // Each view is a copy of the file's bytes: nothing can change them while
  // the view holds the file.
  std::optional<platform::FileMapping> MapForReading(platform::FileHandle file, std::uint32_t offset,
                                                           std::uint32_t size) override;
  void Unmap(const platform::FileMapping& mapping) override;

 private:
  struct OpenFile {
    std::shared_ptr<FakeBody> body;
    platform::FileAccess access;
    std::size_t position = 0;
  };
  struct Mapped {
    OpenFile held;  // as by the handle the view was made from
    std::vector<std::uint8_t> bytes;
  };
  static std::string Key(std::string_view path);
  static std::string Parent(const std::string& key);
  // The key of the entry a path names, the folder links on its way followed.
  std::string Where(std::string_view path) const;
  // The number of names a file has; a symbolic link is none of them.
  std::uint32_t Links(const std::shared_ptr<FakeBody>& body) const;
  // What a deletion of the name would fail with; 0 when it can go.
  std::uint32_t CannotDelete(const FakeEntry& entry) const;
  bool ParentExists(const std::string& key) const;
  // ERROR_FILE_NOT_FOUND when the folder is there, ERROR_PATH_NOT_FOUND when not.
  std::uint32_t MissingCode(const std::string& key) const;
  enum class Opening { kExisting, kPlainExisting, kNew };
  std::optional<platform::FileHandle> Open(std::string_view call, platform::TextView path, platform::FileAccess access,
                                           Opening opening);
  bool Fail(std::uint32_t code);
  // Sharing holds per file, whichever of its names a handle was opened by.
  bool IsOpen(const std::shared_ptr<FakeBody>& body) const;
  bool CanOpenBeside(const std::shared_ptr<FakeBody>& body, platform::FileAccess access) const;
  std::shared_ptr<FakeBody> NewBody();
  static bool IsReadOnly(const FakeEntry& entry) { return (entry.body->attributes & 0x01) != 0; }
  // Gives an entry, and everything in it when it is a folder, a new name.
  void Rename(const std::string& from_key, const std::string& to_key, platform::TextView to);

  Recorder& recorder_;
  std::map<std::string, FakeEntry> entries_;  // by Key()
  std::map<std::uintptr_t, OpenFile> open_;
  std::map<const std::uint8_t*, Mapped> mapped_;  // by the view's address
  std::uintptr_t next_handle_ = 1;
  std::uint64_t next_index_ = 1;
  std::uint32_t last_error_ = 0;
  std::optional<std::uint32_t> error_code_;
  std::uint32_t forced_code_ = 5;  // ERROR_ACCESS_DENIED
  struct HeldFile {
    int calls = 0;
    std::uint32_t code = 0;
  };
  std::map<std::string, HeldFile> held_;  // by Key()
  // Whether a call naming these keys meets a hold, which it then uses up one of.
  bool Held(const std::string& key, const std::string& other = {});
  bool hard_links_ = true;
  struct Race {
    std::string call;
    std::size_t nth = 0;
    std::string folder;
    std::string outside;
    std::optional<std::uint32_t> result;
  };
  std::optional<Race> race_;
  std::map<std::string, std::size_t, std::less<>> entered_;  // calls by name, for the race
  // Records the call, runs the race when its call has come, and tells
  // whether the call must fail.
  bool Enter(std::string_view call, std::vector<std::string> args);
  void RunRace();
};

}  // namespace fake
