/*
 * Keeps folders and files in one ordered map from path key to entry, where several entries may
 * share one body, and carries out file operations on it with Windows error codes. A recorded
 * operation first goes through Enter, which may run the planted race and change the map, so paths
 * are resolved with Where and looked up only after it. Refusals go through Fail, which leaves the
 * code for LastError. Open handles and mapped views refer to bodies, not names, so they stay bound
 * to the same file when it is renamed, and sharing conflicts are found by comparing bodies. The
 * set-up methods write to the map directly, with no record and no sharing checks.
 */
#include "tests/fake/fake_files.h"

#include <algorithm>

#include "platform/error_codes.h"
#include "platform/file_names.h"

namespace fake {
namespace {

using namespace platform::error_codes;

std::string Handle(std::uintptr_t value) { return std::to_string(value); }

}  // namespace

std::string FakeFiles::Key(std::string_view path) { return platform::NameKey(path); }

std::string FakeFiles::Parent(const std::string& key) {
  std::size_t last = platform::FindLastBackslash(key);
  if (last == std::string::npos) return {};
  return key.substr(0, last == 2 ? 3 : last);  // the parent of C:\x is C:\ itself
}

// Only a prefix that ends before a backslash is looked up, so a link that is the last part of the
// path is not followed: Delete and Move act on the link itself, and HoldFolder can tell that it is
// one.
std::string FakeFiles::Where(std::string_view path) const {
  std::string key = Key(path);
  for (std::size_t i = 0; i < key.size(); ++i) {
    // The second byte of a double-byte character can have the value of a backslash, so both bytes
    // are passed over together.
    if (platform::IsLeadByte(static_cast<unsigned char>(key[i]))) {
      ++i;
      continue;
    }
    if (key[i] != '\\') continue;
    auto it = entries_.find(key.substr(0, i));
    if (it == entries_.end() || it->second.link_to.empty()) continue;
    // With C:\L linked to C:\DATA\T, the key C:\L\F is cut at 4 and becomes C:\DATA\T\F. The scan
    // index is then set to 9, the backslash after the replaced part, and the loop goes on from 10.
    key = it->second.link_to + key.substr(i);
    i = it->second.link_to.size();
  }
  return key;
}

std::uint32_t FakeFiles::Links(const std::shared_ptr<FakeBody>& body) const {
  return static_cast<std::uint32_t>(std::count_if(entries_.begin(), entries_.end(), [&](const auto& item) {
    return item.second.body == body && !item.second.symbolic;
  }));
}

std::uint32_t FakeFiles::CannotDelete(const FakeEntry& entry) const {
  // This test comes first, so a file both read-only and open gives access denied, not a sharing
  // violation.
  if (entry.folder || IsReadOnly(entry)) return kErrorAccessDenied;
  return IsOpen(entry.body) ? kErrorSharingViolation : 0;
}

bool FakeFiles::ParentExists(const std::string& key) const {
  auto parent = Parent(key);
  if (parent.empty()) return false;
  auto it = entries_.find(parent);
  return it != entries_.end() && it->second.folder;
}

std::uint32_t FakeFiles::MissingCode(const std::string& key) const {
  return ParentExists(key) ? kErrorFileNotFound : kErrorPathNotFound;
}

// Numbers start at 1 and are not reused, so a file that is deleted and made again under the same
// name has a different identity.
std::shared_ptr<FakeBody> FakeFiles::NewBody() {
  auto body = std::make_shared<FakeBody>();
  body->index = next_index_++;
  return body;
}

// Makes the missing parents first by recursion, which ends at the root because the root is its own
// parent. A folder already there keeps its body, and so its index and any handle held on it.
void FakeFiles::AddFolder(const std::string& path) {
  auto key = Key(path);
  if (key.empty()) return;
  auto parent = Parent(key);
  if (!parent.empty() && parent != key) AddFolder(parent);
  auto& entry = entries_[key];
  entry.name = path;
  entry.folder = true;
  if (!entry.body) entry.body = NewBody();
  entry.body->attributes = platform::kAttributeDirectory;
}

// A name that already exists gets a new body in place of the old one. Other hard links to the old
// file, and handles open on it, keep the old bytes.
void FakeFiles::AddFile(const std::string& path, std::vector<std::uint8_t> bytes) {
  auto key = Key(path);
  AddFolder(Parent(key));
  auto body = NewBody();
  body->bytes = std::move(bytes);
  entries_[key] = FakeEntry{path, false, std::move(body), false, {}};
}

void FakeFiles::AddLargeFile(const std::string& path, std::uint64_t size) {
  // The explicit vector type picks the overload; bare braces would fit the string_view one equally
  // well. The bytes stay empty, so Read on such a file reports its end at once, while Size and
  // Identity go by large_size.
  AddFile(path, std::vector<std::uint8_t>{});
  entries_.at(Key(path)).body->large_size = size;
}

// The file `existing` must be there, as at() throws otherwise. The folder of the new name is not
// created here.
void FakeFiles::AddHardLink(const std::string& path, const std::string& existing) {
  entries_[Key(path)] = FakeEntry{path, false, entries_.at(Where(existing)).body, false, {}};
}

// The target must already exist, or at() throws. A link to a file shares the file's body and is
// marked symbolic, which keeps it out of the count in Links. A link to a folder gets a body of its
// own, since its attributes differ from its target's, and keeps the target only as a key: Rename
// does not update that key, so the link does not follow a folder that is moved away.
void FakeFiles::AddSymbolicLink(const std::string& path, const std::string& target) {
  const std::string target_key = Where(target);
  const FakeEntry& to = entries_.at(target_key);
  if (!to.folder) {
    entries_[Key(path)] = FakeEntry{path, false, to.body, true, {}};
    return;
  }
  auto body = NewBody();
  body->attributes = platform::kAttributeReparsePoint | platform::kAttributeDirectory;
  entries_[Key(path)] = FakeEntry{path, true, std::move(body), false, target_key};
}

// Throws when the name does not exist. The attributes belong to the body, so the file's other
// names show the change too.
void FakeFiles::SetAttributes(const std::string& path, std::uint32_t attributes) {
  entries_.at(Key(path)).body->attributes = attributes;
}

void FakeFiles::AddFile(const std::string& path, std::string_view bytes) {
  AddFile(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

void FakeFiles::SetLastWrite(const std::string& path, platform::FileTime time) {
  entries_.at(Key(path)).body->last_write = time;
}

bool FakeFiles::Exists(const std::string& path) const { return entries_.count(Key(path)) != 0; }

bool FakeFiles::IsFolder(const std::string& path) const {
  auto it = entries_.find(Key(path));
  return it != entries_.end() && it->second.folder;
}

// The first identity field is the same for every object here, so the index alone tells two files
// apart. A link to a folder is described by its own body, not its target's.
std::optional<FakeFiles::Object> FakeFiles::ObjectAt(const std::string& path) const {
  auto it = entries_.find(Where(path));
  if (it == entries_.end()) return std::nullopt;
  const FakeBody& body = *it->second.body;
  return Object{{1, body.index, body.large_size.value_or(body.bytes.size()), body.last_write, Links(it->second.body)},
                body.attributes, it->second.symbolic};
}

// Looks the path up by its plain key, without following folder links, so a file reached through a
// link must be asked for by its real path. A large file gives an empty vector.
std::optional<std::vector<std::uint8_t>> FakeFiles::Content(const std::string& path) const {
  auto it = entries_.find(Key(path));
  if (it == entries_.end() || it->second.folder) return std::nullopt;
  return it->second.body->bytes;
}

std::optional<platform::FileTime> FakeFiles::LastWrite(const std::string& path) const {
  auto it = entries_.find(Key(path));
  if (it == entries_.end()) return std::nullopt;
  return it->second.body->last_write;
}

// A file with several names appears once under each, and so do symbolic links to files, with the
// target's bytes. Links to folders count as folders and are left out.
std::map<std::string, std::vector<std::uint8_t>> FakeFiles::Snapshot() const {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& [key, entry] : entries_) {
    if (!entry.folder) files[entry.name] = entry.body->bytes;
  }
  return files;
}

// A code set by SetErrorCode replaces whatever code the caller gives, forced failures and holds
// included. The result is false so that callers can return it directly, or discard it with a comma
// before nullopt.
bool FakeFiles::Fail(std::uint32_t code) {
  last_error_ = error_code_.value_or(code);
  return false;
}

// A view counts as well as a handle, because it keeps the file in use after the handle it was made
// from is closed.
bool FakeFiles::IsOpen(const std::shared_ptr<FakeBody>& body) const {
  return std::any_of(open_.begin(), open_.end(), [&](const auto& item) { return item.second.body == body; }) ||
         std::any_of(mapped_.begin(), mapped_.end(), [&](const auto& item) { return item.second.held.body == body; });
}

// Each handle or mapping must allow what the other does.
bool FakeFiles::CanOpenBeside(const std::shared_ptr<FakeBody>& body, platform::FileAccess access) const {
  // Handles on other bodies do not matter; each one on this body must be compatible with the new
  // access, and so must each view, which keeps the access of its handle.
  auto compatible = [&](const OpenFile& open) {
    return open.body != body || platform::CanOpenBeside(open.access, access);
  };
  return std::all_of(open_.begin(), open_.end(), [&](const auto& item) { return compatible(item.second); }) &&
         std::all_of(mapped_.begin(), mapped_.end(), [&](const auto& item) { return compatible(item.second.held); });
}

std::optional<platform::FileHandle> FakeFiles::Open(std::string_view call, platform::TextView path,
                                                    platform::FileAccess access,
                                                    Opening opening) {
  if (Enter(call, {std::string(path)})) return Fail(forced_code_), std::nullopt;
  auto key = Where(path);
  auto it = entries_.find(key);
  // Creating over an existing name deletes it first and so meets the same refusals as Delete. Held
  // has already set the error code when it returns true, so no Fail is needed there.
  if (opening == Opening::kNew && it != entries_.end()) {
    if (Held(key)) return std::nullopt;
    if (auto code = CannotDelete(it->second)) return Fail(code), std::nullopt;
    entries_.erase(it);
    it = entries_.end();
  }
  // Past this test a missing entry is possible only for kNew with its folder present. The
  // kPlainExisting test below relies on that when it uses the iterator unchecked.
  if (it == entries_.end() && (opening != Opening::kNew || !ParentExists(key)))
    return Fail(MissingCode(key)), std::nullopt;
  if (it != entries_.end() && it->second.folder) return Fail(kErrorAccessDenied), std::nullopt;
  // Writing in place would also change the file under its other names, so a symbolic link or a
  // file with two or more names is refused.
  if (opening == Opening::kPlainExisting && (it->second.symbolic || Links(it->second.body) > 1))
    return Fail(kErrorAccessDenied), std::nullopt;
  if (it != entries_.end() && !CanOpenBeside(it->second.body, access))
    return Fail(kErrorSharingViolation), std::nullopt;
  // The new entry has a fresh body, so hard links to the file just replaced keep their old
  // content.
  if (opening == Opening::kNew) it = entries_.emplace(key, FakeEntry{std::string(path), false, NewBody(), false, {}}).first;
  // Handle numbers are not reused, so one that was closed is later reported as invalid instead of
  // reaching another file.
  auto handle = next_handle_++;
  open_[handle] = OpenFile{it->second.body, access, 0};
  return platform::FileHandle{handle};
}

std::optional<platform::FileHandle> FakeFiles::OpenForReading(platform::TextView path) {
  return Open("OpenForReading", path, platform::kReadingAccess, Opening::kExisting);
}

std::optional<platform::FileHandle> FakeFiles::OpenForWritingInPlace(platform::TextView path) {
  return Open("OpenForWritingInPlace", path, platform::kWritingInPlaceAccess, Opening::kPlainExisting);
}

std::optional<platform::FileHandle> FakeFiles::CreateNew(platform::TextView path) {
  return Open("CreateNew", path, platform::kCreatingAccess, Opening::kNew);
}

std::optional<std::uint32_t> FakeFiles::Size(platform::FileHandle file) {
  if (Enter("Size", {Handle(file.value)})) return Fail(forced_code_), std::nullopt;
  auto it = open_.find(file.value);
  if (it == open_.end()) return Fail(kErrorInvalidHandle), std::nullopt;
  const FakeBody& body = *it->second.body;
  // As the Windows build: a length that 32 bits cannot hold is refused.
  const std::uint64_t size = body.large_size.value_or(body.bytes.size());
  // 0xFFFFFFFF itself would fit in 32 bits but is refused too, since GetFileSize returns that
  // value to signal failure. The largest size reported is therefore 4294967294.
  if (size >= 0xFFFFFFFFu) return Fail(kErrorGeneralFailure), std::nullopt;
  return static_cast<std::uint32_t>(size);
}

std::optional<std::uint32_t> FakeFiles::Read(platform::FileHandle file, std::span<std::uint8_t> into) {
  if (Enter("Read", {Handle(file.value), std::to_string(into.size())}))
    return Fail(forced_code_), std::nullopt;
  auto it = open_.find(file.value);
  if (it == open_.end()) return Fail(kErrorInvalidHandle), std::nullopt;
  if (!it->second.access.reads) return Fail(kErrorAccessDenied), std::nullopt;
  const auto& bytes = it->second.body->bytes;
  auto& position = it->second.position;
  // With 10 bytes, position 8 and room for 4, the count is min(4, 10 - 8) = 2 and the position
  // becomes 10. The next read returns 0, which is success at the end of the file, not an error.
  // The inner min keeps the unsigned subtraction from wrapping.
  std::size_t count = std::min(into.size(), bytes.size() - std::min(position, bytes.size()));
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), count, into.begin());
  position += count;
  return static_cast<std::uint32_t>(count);
}

bool FakeFiles::Write(platform::FileHandle file, std::span<const std::uint8_t> bytes) {
  if (Enter("Write", {Handle(file.value), std::to_string(bytes.size())})) return Fail(forced_code_);
  auto it = open_.find(file.value);
  if (it == open_.end()) return Fail(kErrorInvalidHandle);
  if (!it->second.access.writes) return Fail(kErrorAccessDenied);
  auto& content = it->second.body->bytes;
  auto& position = it->second.position;
  // The content only grows, it is never cut: writing 4 bytes at position 0 of a 10-byte file
  // leaves 10 bytes, while writing 4 at position 8 makes it 12. The last write time is not
  // touched; only SetLastWriteTime and the set-up method change it.
  if (content.size() < position + bytes.size()) content.resize(position + bytes.size());
  std::copy(bytes.begin(), bytes.end(), content.begin() + static_cast<std::ptrdiff_t>(position));
  position += bytes.size();
  return true;
}

bool FakeFiles::SetLastWriteTime(platform::FileHandle file, platform::FileTime utc) {
  if (Enter("SetLastWriteTime", {Handle(file.value), std::to_string(utc.ticks)}))
    return Fail(forced_code_);
  auto it = open_.find(file.value);
  if (it == open_.end()) return Fail(kErrorInvalidHandle);
  if (!it->second.access.writes) return Fail(kErrorAccessDenied);  // no FILE_WRITE_ATTRIBUTES
  it->second.body->last_write = utc;
  return true;
}

bool FakeFiles::Flush(platform::FileHandle file) {
  if (Enter("Flush", {Handle(file.value)})) return Fail(forced_code_);
  auto it = open_.find(file.value);
  if (it == open_.end()) return Fail(kErrorInvalidHandle);
  // Flushing needs write access; Fail returns false, so the expression records the error and gives
  // the result at once.
  return it->second.access.writes || Fail(kErrorAccessDenied);
}

// Uses Note instead of Enter, so a close is not counted for the race and cannot be made to fail.
// Views made from the handle remain, and go on holding the file until Unmap.
void FakeFiles::Close(platform::FileHandle file) {
  recorder_.Note("Close", {Handle(file.value)});
  open_.erase(file.value);
}

// Calls are counted from the construction of the fake, not from RaceAt, and forced failures count
// too. The race needs an exact match, so an `nth` already passed when RaceAt is called never
// comes. Once a result is set the race does not run again.
bool FakeFiles::Enter(std::string_view call, std::vector<std::string> args) {
  const bool fails = recorder_.Enter(call, std::move(args));
  auto count = ++entered_[std::string(call)];
  if (race_ && !race_->result && race_->call == call && race_->nth == count) RunRace();
  return fails;
}

// The other user goes through the same rules, but is not recorded.
void FakeFiles::RunRace() {
  // Rename and AddSymbolicLink are used directly because Move would go through Enter, adding to
  // the counts and using up holds.
  const std::string from_key = Where(race_->folder);
  const std::string to_key = from_key + '~';
  auto folder = entries_.find(from_key);
  // A handle from HoldFolder is kept in open_ on the folder's body, so it is what stops the move
  // here.
  if (folder != entries_.end() && IsOpen(folder->second.body)) {
    race_->result = kErrorSharingViolation;
    return;
  }
  // The folder and its contents must leave before the link takes the name; otherwise the old
  // contents would remain keyed beneath the link.
  if (folder != entries_.end()) Rename(from_key, to_key, race_->folder + '~');
  AddSymbolicLink(race_->folder, race_->outside);
  race_->result = 0;
}

std::optional<platform::FileHandle> FakeFiles::HoldFolder(platform::TextView path) {
  if (Enter("HoldFolder", {std::string(path)})) return Fail(forced_code_), std::nullopt;
  auto key = Where(path);
  if (Held(key)) return std::nullopt;
  auto it = entries_.find(key);
  if (it == entries_.end()) return Fail(MissingCode(key)), std::nullopt;
  if (!it->second.folder) return Fail(kErrorPathNotFound), std::nullopt;
  // Where leaves a link in the last place unfollowed, so a folder that has been swapped for a link
  // is refused here and its target is not held.
  if (!it->second.link_to.empty()) return Fail(kErrorAccessDenied), std::nullopt;
  if (!CanOpenBeside(it->second.body, platform::kFolderHoldingAccess))
    return Fail(kErrorSharingViolation), std::nullopt;
  auto handle = next_handle_++;
  // The handle goes into the same table as file handles, so Close releases it and OpenHandles
  // counts it.
  open_[handle] = OpenFile{it->second.body, platform::kFolderHoldingAccess, 0};
  return platform::FileHandle{handle};
}

// Uses up one call of the first name that has any left, so a move with both names held spends only
// the hold on its source. After Hold with 2 calls, two operations fail and the third goes through.
// Callers test this before existence, so a hold works on a name that is not there.
bool FakeFiles::Held(const std::string& key, const std::string& other) {
  for (const auto& name : {key, other}) {
    auto it = held_.find(name);
    if (it == held_.end() || it->second.calls == 0) continue;
    --it->second.calls;
    Fail(it->second.code);
    return true;
  }
  return false;
}

bool FakeFiles::Delete(platform::TextView path) {
  if (Enter("Delete", {std::string(path)})) return Fail(forced_code_);
  auto key = Where(path);
  if (Held(key)) return false;
  auto it = entries_.find(key);
  if (it == entries_.end()) return Fail(MissingCode(key));
  if (auto code = CannotDelete(it->second)) return Fail(code);
  // Only the name goes; the body lives on while another name, a handle or a view shares it.
  entries_.erase(it);
  return true;
}

// The entry `from_key` must exist, and `to_key` must be free once it is taken out: inserting a
// node under a key already in use does nothing and the entry would be lost. Moving the map nodes
// keeps the bodies, so indexes and open handles are unaffected.
void FakeFiles::Rename(const std::string& from_key, const std::string& to_key, platform::TextView to) {
  auto moved = entries_.extract(from_key);
  moved.key() = to_key;
  moved.mapped().name = std::string(to);
  std::vector<decltype(entries_)::node_type> contents;
  // The trailing backslash keeps neighbours out: moving C:\A takes C:\A\X but not C:\AB. The keys
  // are sorted, so everything inside the folder stands in one run from lower_bound.
  const std::string inside = from_key + '\\';
  for (auto it = entries_.lower_bound(inside); it != entries_.end() && it->first.starts_with(inside);) {
    // The iterator is advanced before its node is taken out, as it could not be stepped on from an
    // extracted node.
    contents.push_back(entries_.extract(it++));
  }
  entries_.insert(std::move(moved));
  // A name differs from its key only in case, so the key's length marks where
  // the folder's part of the name ends.
  for (auto& entry : contents) {
    auto& name = entry.mapped().name;
    // Moving C:\AB (5 characters) to C:\Xyz turns the name C:\Ab\f.txt into C:\Xyz plus \f.txt.
    // The min keeps substr from throwing on a name shorter than the key.
    name = std::string(to) + name.substr(std::min(from_key.size(), name.size()));
    entry.key() = to_key + entry.key().substr(from_key.size());
    entries_.insert(std::move(entry));
  }
}

bool FakeFiles::Move(platform::TextView from, platform::TextView to) {
  if (Enter("Move", {std::string(from), std::string(to)})) return Fail(forced_code_);
  auto from_key = Where(from);
  auto to_key = Where(to);
  if (Held(from_key, to_key)) return false;
  auto source = entries_.find(from_key);
  if (source == entries_.end()) return Fail(MissingCode(from_key));
  // Equal keys are let through so that a rename which changes only the case of a name succeeds.
  if (from_key != to_key && entries_.count(to_key)) return Fail(kErrorAlreadyExists);
  if (!ParentExists(to_key)) return Fail(kErrorPathNotFound);
  if (IsOpen(source->second.body)) return Fail(kErrorSharingViolation);
  Rename(from_key, to_key, to);
  return true;
}

bool FakeFiles::MoveReplacing(platform::TextView from, platform::TextView to) {
  if (Enter("MoveReplacing", {std::string(from), std::string(to)})) return Fail(forced_code_);
  auto from_key = Where(from);
  auto to_key = Where(to);
  if (Held(from_key, to_key)) return false;
  auto source = entries_.find(from_key);
  if (source == entries_.end()) return Fail(MissingCode(from_key));
  auto target = entries_.find(to_key);
  // A target that is a folder, read-only or open gives access denied, whereas an open source below
  // gives a sharing violation.
  if (from_key != to_key && target != entries_.end() &&
      (target->second.folder || IsReadOnly(target->second) || IsOpen(target->second.body)))
    return Fail(kErrorAccessDenied);
  if (!ParentExists(to_key)) return Fail(kErrorPathNotFound);
  if (IsOpen(source->second.body)) return Fail(kErrorSharingViolation);
  // The target must go first because Rename does not overwrite. With equal keys the target is the
  // source itself, and erasing it would lose the file.
  if (from_key != to_key) entries_.erase(to_key);
  Rename(from_key, to_key, to);
  return true;
}

// Holds are not consulted here. The new entry shares the existing body, so LinkCount goes up by
// one for every name of the file, and a write through one name shows under the others.
bool FakeFiles::Link(platform::TextView existing, platform::TextView link) {
  if (Enter("Link", {std::string(existing), std::string(link)})) return Fail(forced_code_);
  if (!hard_links_) return Fail(kErrorInvalidFunction);
  auto existing_key = Where(existing);
  auto link_key = Where(link);
  auto file = entries_.find(existing_key);
  if (file == entries_.end()) return Fail(MissingCode(existing_key));
  if (file->second.folder) return Fail(kErrorAccessDenied);
  if (entries_.count(link_key)) return Fail(kErrorAlreadyExists);
  if (!ParentExists(link_key)) return Fail(kErrorPathNotFound);
  entries_[link_key] = FakeEntry{std::string(link), false, file->second.body, false, {}};
  return true;
}

std::optional<platform::FoundEntry> FakeFiles::Find(platform::TextView path) {
  if (Enter("Find", {std::string(path)})) return Fail(forced_code_), std::nullopt;
  auto key = Where(path);
  auto it = entries_.find(key);
  if (it == entries_.end()) return Fail(MissingCode(key)), std::nullopt;
  return platform::FoundEntry{it->second.body->attributes};
}

bool FakeFiles::ListFolder(platform::TextView folder, platform::FolderVisitor& visitor) {
  if (Enter("ListFolder", {std::string(folder)})) return Fail(forced_code_);
  auto key = Where(folder);
  auto it = entries_.find(key);
  // A folder link in the last place is followed here, unlike in the other operations. The key is
  // reassigned in the same step because the loop below picks out children by comparing their
  // parent with it.
  if (it != entries_.end() && !it->second.link_to.empty()) it = entries_.find(key = it->second.link_to);
  if (it == entries_.end() || !it->second.folder) return Fail(kErrorPathNotFound);
  // Names are gathered before the visitor sees any, so a visitor may delete or move entries
  // without disturbing the walk over the map.
  std::vector<std::pair<std::string, std::uint32_t>> listed;
  for (const auto& [entry_key, entry] : entries_) {
    // The first test keeps a root out of its own listing, since its parent is itself.
    if (entry_key != key && Parent(entry_key) == key)
      listed.emplace_back(entry.name.substr(platform::FindLastBackslash(entry.name) + 1), entry.body->attributes);
  }
  for (const auto& [name, attributes] : listed) {
    // A visitor that stops early does not make the listing a failure; true is still returned.
    if (!visitor.Visit(name, attributes)) break;
  }
  return true;
}

std::optional<std::uint32_t> FakeFiles::Attributes(platform::TextView path) {
  if (Enter("Attributes", {std::string(path)})) return Fail(forced_code_), std::nullopt;
  auto key = Where(path);
  auto it = entries_.find(key);
  if (it == entries_.end()) return Fail(MissingCode(key)), std::nullopt;
  return it->second.body->attributes;
}

std::optional<platform::FileIdentity> FakeFiles::Identity(platform::TextView path) {
  if (Enter("Identity", {std::string(path)})) return Fail(forced_code_), std::nullopt;
  auto key = Where(path);
  auto it = entries_.find(key);
  if (it == entries_.end()) return Fail(MissingCode(key)), std::nullopt;
  const FakeBody& body = *it->second.body;
  return platform::FileIdentity{1, body.index, body.large_size.value_or(body.bytes.size()), body.last_write,
                                Links(it->second.body)};
}

// For a symbolic link to a file this is the target's count: 1 when the target has a single name,
// as the link adds nothing.
std::optional<std::uint32_t> FakeFiles::LinkCount(platform::TextView path) {
  if (Enter("LinkCount", {std::string(path)})) return Fail(forced_code_), std::nullopt;
  auto key = Where(path);
  auto it = entries_.find(key);
  if (it == entries_.end()) return Fail(MissingCode(key)), std::nullopt;
  return Links(it->second.body);
}

// A success does not clear the code, so it means something only right after a call that failed.
std::uint32_t FakeFiles::LastError() { return last_error_; }

std::optional<platform::FileMapping> FakeFiles::MapForReading(platform::FileHandle file, std::uint32_t offset,
                                                             std::uint32_t size) {
  if (Enter("MapForReading", {Handle(file.value), std::to_string(offset), std::to_string(size)}))
    return Fail(forced_code_), std::nullopt;
  auto it = open_.find(file.value);
  if (it == open_.end()) return Fail(kErrorInvalidHandle), std::nullopt;
  if (!it->second.access.reads) return Fail(kErrorAccessDenied), std::nullopt;
  if (offset % platform::kMapGranularity != 0) return Fail(kErrorMappedAlignment), std::nullopt;
  const auto& bytes = it->second.body->bytes;
  // The sum is taken in 64 bits: an offset of 0xFFFF0000 plus a size of 0x10000 would wrap to 0 in
  // 32 bits and pass the test.
  if (bytes.size() < std::uint64_t{offset} + size) return Fail(kErrorAccessDenied), std::nullopt;
  // An empty view is not entered in mapped_, as an empty vector has no address of its own to serve
  // as a key. It therefore does not hold the file.
  if (size == 0) return platform::FileMapping{};
  Mapped view{it->second, std::vector<std::uint8_t>(bytes.begin() + offset, bytes.begin() + offset + size)};
  // Moving a vector keeps its buffer, so the address taken here stays valid as the map key and in
  // the mapping returned.
  const std::uint8_t* data = view.bytes.data();
  mapped_.emplace(data, std::move(view));
  return platform::FileMapping{data, size};
}

// The view is found by its address alone, so the mapping must carry the data pointer that
// MapForReading gave; the size is only recorded. Its bytes are freed here and must not be read
// afterwards.
void FakeFiles::Unmap(const platform::FileMapping& mapping) {
  recorder_.Note("Unmap", {std::to_string(mapping.size)});
  mapped_.erase(mapping.data);
}

}  // namespace fake
