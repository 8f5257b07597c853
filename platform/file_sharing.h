// The sharing rule of open files, as CreateFileA's access and sharing modes
// give it for the ways platform::Files opens a file or holds a folder: a second handle
// (or a view) of a file is let in only where each allows what the other
// does. The models of Windows files that have no sharing modes of their own
// keep this rule among their handles and views.
#pragma once

namespace platform {

// What a handle may do, and what it lets other handles of its file do. No
// handle shares writing or deleting, so nothing moves or deletes a file
// while it is open.
struct FileAccess {
  bool reads = false;
  bool writes = false;
  bool shares_reading = false;
  friend constexpr bool operator==(FileAccess, FileAccess) = default;
};

// OpenForReading: GENERIC_READ, FILE_SHARE_READ; a view holds its file so too.
inline constexpr FileAccess kReadingAccess{.reads = true, .shares_reading = true};
// OpenForWritingInPlace: GENERIC_WRITE, FILE_SHARE_READ.
inline constexpr FileAccess kWritingInPlaceAccess{.writes = true, .shares_reading = true};
// HoldFolder: FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE. The
// folder's files are opened by their own handles, so sharing its writing
// lets nothing in that this rule would refuse; no deleting is shared.
inline constexpr FileAccess kFolderHoldingAccess{.reads = true, .shares_reading = true};
// CreateNew: GENERIC_READ | GENERIC_WRITE, no sharing.
inline constexpr FileAccess kCreatingAccess{.reads = true, .writes = true};

// Whether a handle with `wanted` access may be opened to a file that a
// handle with `held` access holds.
inline constexpr bool CanOpenBeside(FileAccess held, FileAccess wanted) {
  auto allows = [](FileAccess holder, FileAccess other) {
    return !other.writes && (!other.reads || holder.shares_reading);
  };
  return allows(held, wanted) && allows(wanted, held);
}

}  // namespace platform
