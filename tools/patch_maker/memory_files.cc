/*
 * Answers file calls from a table of names held in memory. Entry turns a path into its table
 * entry, asking the source at first sight; moves, links and deletes then change only which name
 * points at which body. Opening puts a hold on the body and hands out a number, by which reads,
 * writes and mappings reach it, until Close or Unmap gives the hold back. The holds decide whether
 * a file may be opened again, moved or deleted, and when its bytes count as idle. A refused call
 * leaves its code in last_error_.
 */
#include "tools/patch_maker/memory_files.h"

#include <algorithm>
#include <utility>

#include "platform/error_codes.h"

namespace patch_maker {
namespace {

using namespace platform::error_codes;

constexpr std::uint32_t kAttributeNormal = 0x80;

// The folder part of a path, without its last backslash; empty when none.
std::string_view ParentOf(std::string_view path) {
  const std::size_t backslash = platform::FindLastBackslash(path);
  if (backslash == std::string_view::npos) return {};
  return path.substr(0, backslash == 2 ? 3 : backslash);  // the folder of C:\x is C:\ itself
}

bool ReadOnly(const MemoryBody& body) { return (body.attributes & platform::kAttributeReadOnly) != 0; }

}  // namespace

// Enters the folder and each one above it, so that a lookup of any parent finds a folder: C:\a\b
// enters C:\a\b, C:\a and C:\.
void MemorySource::AddFolder(std::string_view path) {
  for (std::string_view folder = path; !folder.empty(); folder = ParentOf(folder)) {
    SourceEntry& entry = entries_[MemoryFiles::Key(folder)];
    entry.folder = true;
    entry.attributes = platform::kAttributeDirectory;
    if (folder.size() <= 3) break;
  }
}

// A second file under the same key replaces the first. The time stays zero and the file has one
// name.
void MemorySource::AddFile(std::string_view path, FileBytes bytes, std::uint32_t attributes) {
  AddFolder(ParentOf(path));
  entries_[MemoryFiles::Key(path)] = SourceEntry{false, std::move(bytes), {}, attributes};
}

std::optional<SourceEntry> MemorySource::Look(std::string_view path) {
  auto it = entries_.find(MemoryFiles::Key(path));
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

MemoryFiles::MemoryFiles(FileSource& source, std::uint64_t idle_bytes_in_memory)
    : source_(source), idle_(idle_bytes_in_memory) {}

MemoryFiles::~MemoryFiles() = default;

// Index numbers only go up, so a file deleted and made again under its old name gets a new one.
std::shared_ptr<MemoryBody> MemoryFiles::NewBody(bool folder) {
  auto body = std::make_shared<MemoryBody>();
  body->folder = folder;
  body->attributes = folder ? platform::kAttributeDirectory : kAttributeNormal;
  body->index = next_index_++;
  return body;
}

// A miss is kept too, as an entry with a null body: the source is not asked again, and a path
// deleted here cannot come back from it. The reference stays good while other entries are added,
// since std::map does not move its elements; callers rely on this when they look up a second path.
MemoryFiles::Named& MemoryFiles::Entry(std::string_view path) {
  const std::string key = Key(path);
  auto it = known_.find(key);
  if (it != known_.end()) return it->second;
  Named named{std::string(path), nullptr, nullptr, {}};
  if (auto found = source_.Look(path)) {
    named.body = NewBody(found->folder);
    named.body->size = found->bytes.size();
    *named.body->bytes = std::move(found->bytes);
    named.body->last_write = found->last_write;
    named.body->attributes = found->attributes;
    // NamesOf counts this name through known_, so only the others are noted: 3 links leave 2.
    named.body->other_names = found->links > 0 ? found->links - 1 : 0;
    named.first = named.body;
    named.first_last_write = found->last_write;
  }
  Named& entry = known_.emplace(key, std::move(named)).first->second;
  if (entry.body) Idle(entry.body);
  return entry;
}

// Adds the names that point at this very body to those only the source knows of: a file of 3 links
// seen by one path gives 2 + 1 = 3, and Link under a new name makes it 4.
std::uint32_t MemoryFiles::NamesOf(const MemoryBody& body) const {
  std::uint32_t names = body.other_names;
  for (const auto& [key, named] : known_) names += named.body.get() == &body ? 1 : 0;
  return names;
}

std::shared_ptr<const MemoryBody> MemoryFiles::At(std::string_view path) { return Entry(path).body; }

// The new access must agree with every hold, not just the latest; a body without holds admits any
// access.
bool MemoryFiles::CanOpenBeside(const MemoryBody& body, platform::FileAccess access) {
  return std::all_of(body.holds.begin(), body.holds.end(),
                     [&](platform::FileAccess held) { return platform::CanOpenBeside(held, access); });
}

// TakeUp comes first because Read, Write and MapForReading use the body's bytes directly, not
// through Content: a held body needs them in memory.
void MemoryFiles::Hold(const std::shared_ptr<MemoryBody>& body, platform::FileAccess access) {
  idle_.TakeUp(body);
  body->holds.push_back(access);
}

void MemoryFiles::Release(const std::shared_ptr<MemoryBody>& body, platform::FileAccess access) {
  // Takes away one hold only, as two handles may have equal access. The hold must be there, so
  // each call has to answer an earlier Hold with the same access.
  body->holds.erase(std::find(body->holds.begin(), body->holds.end(), access));
  Idle(body);
}

// A body no handle holds: its bytes count against the bound.
void MemoryFiles::Idle(const std::shared_ptr<MemoryBody>& body) {
  if (!body->folder && body->holds.empty()) idle_.LetGo(body);
}

// A body left with no name, and no handle on it, is never read again.
void MemoryFiles::Unnamed(const std::shared_ptr<MemoryBody>& body) {
  if (!body->holds.empty()) return;
  // Callers clear or replace the name before they call, so a name found here is another one that
  // Link gave, and its bytes are still needed.
  for (const auto& [key, named] : known_) {
    if (named.body == body) return;
  }
  idle_.Forget(body);
}

// The parent goes through Entry as well, so this may ask the source. A path with no backslash has
// no parent and gives false.
bool MemoryFiles::ParentIsFolder(std::string_view path) {
  const std::string_view parent = ParentOf(path);
  if (parent.empty()) return false;
  const auto& body = Entry(parent).body;
  return body && body->folder;
}

// For a missing C:\a\b the code is "file not found" when C:\a is a folder, and "path not found"
// when it is not.
std::uint32_t MemoryFiles::MissingCode(std::string_view path) {
  return ParentIsFolder(path) ? kErrorFileNotFound : kErrorPathNotFound;
}

// Returns false so that a bool method can refuse in one expression; those that return an optional
// drop it with a comma. Success does not clear the code.
bool MemoryFiles::Fail(std::uint32_t code) {
  last_error_ = code;
  return false;
}

std::optional<platform::FileHandle> MemoryFiles::Open(platform::TextView path, platform::FileAccess access,
                                                      bool create) {
  Named& named = Entry(path);
  // The order of these tests decides which code a caller sees when several refusals apply:
  // missing, then folder, then sharing, then read-only.
  if (!named.body && (!create || !ParentIsFolder(path))) return Fail(MissingCode(path)), std::nullopt;
  if (named.body && named.body->folder) return Fail(kErrorAccessDenied), std::nullopt;
  if (named.body && !CanOpenBeside(*named.body, access)) return Fail(kErrorSharingViolation), std::nullopt;
  if (create) {
    // CreateNew has already taken the old body off this name, so a new file gets a body of its own
    // and other names of the old one keep their bytes.
    if (!named.body) {
      named.body = NewBody(false);
      named.name = std::string(path);
    }
    named.body->Empty();
    named.body->attributes = kAttributeNormal;
    // A file made here thus starts at version 1, while one from the source stays at 0 until it is
    // written.
    ++named.body->version;
  }
  if (access.writes && ReadOnly(*named.body)) return Fail(kErrorAccessDenied), std::nullopt;
  Hold(named.body, access);
  // Handle numbers are not used twice, so one already closed is refused instead of reaching
  // another file.
  const std::uintptr_t handle = next_handle_++;
  open_[handle] = OpenFile{named.body, access, 0};
  return platform::FileHandle{handle};
}

std::optional<platform::FileHandle> MemoryFiles::OpenForReading(platform::TextView path) {
  return Open(path, platform::kReadingAccess, false);
}

// Only a plain file of its own is written in place.
std::optional<platform::FileHandle> MemoryFiles::OpenForWritingInPlace(platform::TextView path) {
  // Writing in place would change what the other names of the file read. A missing path or a
  // folder passes this test and gets its code from Open.
  const Named& named = Entry(path);
  if (named.body && !named.body->folder &&
      ((named.body->attributes & platform::kAttributeReparsePoint) != 0 || NamesOf(*named.body) > 1)) {
    return Fail(kErrorAccessDenied), std::nullopt;
  }
  return Open(path, platform::kWritingInPlaceAccess, false);
}

// Nothing here moves a folder; the hold only answers as the program's
// folders would, a link or a file refused.
std::optional<platform::FileHandle> MemoryFiles::HoldFolder(platform::TextView path) {
  const Named& named = Entry(path);
  if (!named.body) return Fail(MissingCode(path)), std::nullopt;
  if (!named.body->folder) return Fail(kErrorPathNotFound), std::nullopt;
  if ((named.body->attributes & platform::kAttributeReparsePoint) != 0) return Fail(kErrorAccessDenied), std::nullopt;
  Hold(named.body, platform::kFolderHoldingAccess);
  const std::uintptr_t handle = next_handle_++;
  open_[handle] = OpenFile{named.body, platform::kFolderHoldingAccess, 0};
  return platform::FileHandle{handle};
}

// The name loses whatever it named first; a file is then made new.
std::optional<platform::FileHandle> MemoryFiles::CreateNew(platform::TextView path) {
  // A file that is read-only or held, or a folder, stops the creation here with the code Delete
  // set.
  if (Entry(path).body && !Delete(path)) return std::nullopt;
  return Open(path, platform::kCreatingAccess, true);
}

std::optional<std::uint32_t> MemoryFiles::Size(platform::FileHandle file) {
  auto it = open_.find(file.value);
  if (it == open_.end()) return Fail(kErrorInvalidHandle), std::nullopt;
  const std::uint64_t size = it->second.body->size;
  // The largest size given out is 0xFFFFFFFE.
  if (size >= 0xFFFFFFFFu) return Fail(kErrorGeneralFailure), std::nullopt;
  return static_cast<std::uint32_t>(size);
}

std::optional<std::uint32_t> MemoryFiles::Read(platform::FileHandle file, std::span<std::uint8_t> into) {
  auto it = open_.find(file.value);
  if (it == open_.end()) return Fail(kErrorInvalidHandle), std::nullopt;
  if (!it->second.access.reads) return Fail(kErrorAccessDenied), std::nullopt;
  const FileBytes& bytes = *it->second.body->bytes;
  std::size_t& position = it->second.position;
  // The inner min keeps the subtraction from wrapping below zero. With 10 bytes, position 8 and
  // room for 4, this gives 2; the next read gives 0, which marks the end.
  const std::size_t count = std::min(into.size(), bytes.size() - std::min(position, bytes.size()));
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), count, into.begin());
  position += count;
  return static_cast<std::uint32_t>(count);
}

bool MemoryFiles::Write(platform::FileHandle file, std::span<const std::uint8_t> bytes) {
  auto it = open_.find(file.value);
  if (it == open_.end()) return Fail(kErrorInvalidHandle);
  if (!it->second.access.writes) return Fail(kErrorAccessDenied);
  MemoryBody& body = *it->second.body;
  // Copying first keeps a mapped view's pointer good, since the resize below could move the bytes,
  // and leaves the view showing what it showed when made.
  if (body.bytes.use_count() > 1) body.bytes = std::make_shared<FileBytes>(*body.bytes);  // a view holds these
  FileBytes& content = *body.bytes;
  std::size_t& position = it->second.position;
  // Grows the file only when the write passes its end: 4 bytes at position 6 of an 8-byte file
  // overwrite 2 and make it 10.
  if (content.size() < position + bytes.size()) content.resize(position + bytes.size());
  std::copy(bytes.begin(), bytes.end(), content.begin() + static_cast<std::ptrdiff_t>(position));
  position += bytes.size();
  body.size = content.size();
  body.aside_at.reset();
  ++body.version;
  return true;
}

// The version stays, as it counts changes of bytes. Write in turn leaves the time alone, so a
// written file keeps its old time until this is called.
bool MemoryFiles::SetLastWriteTime(platform::FileHandle file, platform::FileTime utc) {
  auto it = open_.find(file.value);
  if (it == open_.end()) return Fail(kErrorInvalidHandle);
  if (!it->second.access.writes) return Fail(kErrorAccessDenied);
  it->second.body->last_write = utc;
  return true;
}

// Nothing waits to be written out; only the handle and its right to write are checked.
bool MemoryFiles::Flush(platform::FileHandle file) {
  auto it = open_.find(file.value);
  if (it == open_.end()) return Fail(kErrorInvalidHandle);
  return it->second.access.writes || Fail(kErrorAccessDenied);
}

void MemoryFiles::Close(platform::FileHandle file) {
  auto it = open_.find(file.value);
  if (it == open_.end()) return;
  // The copy keeps the body alive after the entry is erased, for Release to use. Views have holds
  // of their own, so a mapped file stays held after this.
  const OpenFile closed = it->second;
  open_.erase(it);
  Release(closed.body, closed.access);
}

bool MemoryFiles::Delete(platform::TextView path) {
  Named& named = Entry(path);
  if (!named.body) return Fail(MissingCode(path));
  if (named.body->folder || ReadOnly(*named.body)) return Fail(kErrorAccessDenied);
  if (!named.body->holds.empty()) return Fail(kErrorSharingViolation);
  // The name is set to null before Unnamed runs, so its search cannot find the name just deleted.
  // The entry itself stays, as the record that nothing stands here.
  Unnamed(std::exchange(named.body, nullptr));
  return true;
}

// Folders are never moved here: the engine moves only files it has read.
bool MemoryFiles::MoveEntry(platform::TextView from, platform::TextView to, bool replacing) {
  Named& source = Entry(from);
  if (!source.body) return Fail(MissingCode(from));
  Named& target = Entry(to);
  // Equal keys mean a file moved onto its own name, perhaps in other letter case; it must not be
  // refused for standing in its own way.
  if (Key(from) != Key(to) && target.body) {
    // MoveFileA refuses any file there; MoveFileExA one it may not replace.
    if (!replacing) return Fail(kErrorAlreadyExists);
    if (target.body->folder || ReadOnly(*target.body) || !target.body->holds.empty()) return Fail(kErrorAccessDenied);
  }
  if (!ParentIsFolder(to)) return Fail(kErrorPathNotFound);
  if (source.body->folder) return Fail(kErrorAccessDenied);
  if (!source.body->holds.empty()) return Fail(kErrorSharingViolation);
  // Taking the body out first makes a move onto the same entry work: target.body is then null,
  // gets the body back, and only the spelling of the name changes.
  std::shared_ptr<MemoryBody> body = std::move(source.body);
  std::shared_ptr<MemoryBody> replaced = std::exchange(target.body, std::move(body));
  target.name = std::string(to);
  // If both paths were links to one body, that body still stands at the target and must keep its
  // bytes.
  if (replaced && replaced != target.body) Unnamed(replaced);
  return true;
}

bool MemoryFiles::Move(platform::TextView from, platform::TextView to) { return MoveEntry(from, to, false); }

bool MemoryFiles::MoveReplacing(platform::TextView from, platform::TextView to) { return MoveEntry(from, to, true); }

bool MemoryFiles::Link(platform::TextView existing, platform::TextView link) {
  Named& file = Entry(existing);
  if (!file.body) return Fail(MissingCode(existing));
  if (file.body->folder) return Fail(kErrorAccessDenied);
  Named& named = Entry(link);
  if (named.body) return Fail(kErrorAlreadyExists);
  if (!ParentIsFolder(link)) return Fail(kErrorPathNotFound);
  // Both names now share one body: a write through either shows under both, and
  // OpenForWritingInPlace refuses both from here on.
  named.body = file.body;
  named.name = std::string(link);
  return true;
}

std::optional<platform::FoundEntry> MemoryFiles::Find(platform::TextView path) {
  const Named& named = Entry(path);
  if (!named.body) return Fail(MissingCode(path)), std::nullopt;
  return platform::FoundEntry{named.body->attributes};
}

// The engine lists no folder, and a source hands out paths one by one: a
// listing is not something these files can give.
bool MemoryFiles::ListFolder(platform::TextView, platform::FolderVisitor&) { return Fail(kErrorNotSupported); }

std::optional<std::uint32_t> MemoryFiles::Attributes(platform::TextView path) {
  const Named& named = Entry(path);
  if (!named.body) return Fail(MissingCode(path)), std::nullopt;
  return named.body->attributes;
}

std::optional<platform::FileIdentity> MemoryFiles::Identity(platform::TextView path) {
  const Named& named = Entry(path);
  if (!named.body) return Fail(MissingCode(path)), std::nullopt;
  // The index tells files apart: two paths give the same one only when they share a body. The size
  // comes from the body's own field, so the bytes need not be read back.
  return platform::FileIdentity{1, named.body->index, named.body->size, named.body->last_write,
                                NamesOf(*named.body)};
}

std::optional<std::uint32_t> MemoryFiles::LinkCount(platform::TextView path) {
  const Named& named = Entry(path);
  if (!named.body) return Fail(MissingCode(path)), std::nullopt;
  return NamesOf(*named.body);
}

std::optional<platform::FileMapping> MemoryFiles::MapForReading(platform::FileHandle file, std::uint32_t offset,
                                                               std::uint32_t size) {
  auto it = open_.find(file.value);
  if (it == open_.end()) return Fail(kErrorInvalidHandle), std::nullopt;
  if (!it->second.access.reads) return Fail(kErrorAccessDenied), std::nullopt;
  if (offset % platform::kMapGranularity != 0) return Fail(kErrorMappedAlignment), std::nullopt;
  const std::shared_ptr<MemoryBody>& body = it->second.body;
  // The sum is taken in 64 bits: 0xFFFF0000 + 0x20000 would wrap to 0x10000 in 32 and pass for a
  // small range.
  if (body->size < std::uint64_t{offset} + size) return Fail(kErrorAccessDenied), std::nullopt;
  if (size == 0) return platform::FileMapping{};
  // The view takes a hold of its own, so closing the handle does not free the file for deletion
  // while it is mapped.
  Hold(body, it->second.access);
  const std::uint8_t* data = body->bytes->data() + offset;
  // One range may be mapped twice and give the same address, hence the multimap. Sharing
  // body->bytes here is what makes Write copy before it changes them.
  views_.emplace(data, View{body, it->second.access, body->bytes});
  return platform::FileMapping{data, size};
}

void MemoryFiles::Unmap(const platform::FileMapping& mapping) {
  auto it = views_.find(mapping.data);
  if (it == views_.end()) return;
  const View unmapped = it->second;
  views_.erase(it);
  Release(unmapped.body, unmapped.access);
}

}  // namespace patch_maker
