#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/patch_maker/dry_run.h"
#include "tools/patch_maker/source_files.h"
#include "tools/patch_maker/record_list.h"

namespace patch_maker {

// The encoded records of a made payload, by their index in the list; read
// one at a time, so that the checks hold no more than the records they run.
class EncodedRecords {
 public:
  virtual ~EncodedRecords() = default;
  virtual Bytes Get(std::size_t index) const = 0;
};

struct ChainCheck {
  std::string error;                  // empty when every starting point gets through
  std::vector<std::string> warnings;  // boxes a run that gets through would show
};

// Runs every chain of the list through the patch program's engine (a dry
// run over files in memory), once for each version an install may hold when
// the run begins. A chain is the run of patch and time-stamp records for one
// target and folder (a new-file or delete record for the target ends it);
// `records` holds the encoded record of each listed one. Its first link, and
// every link whose old file is not the version the link before leaves, names
// a starting point: an install holding only that version in the link's place.
// The chain is refused when the engine stops on such an install, and when it
// passes over the link that named the starting point (a link before has made
// the version another). A new-file record runs alone over an install without
// its target, a delete record over one that holds it; the engine stopping
// there refuses the list too.
ChainCheck CheckChains(const RecordList& list, const EncodedRecords& records, SourceFiles& files);

// The chains of the list, each as the indices of its links in list order.
std::vector<std::vector<std::size_t>> Chains(const RecordList& list);

// The file a link leaves in its target's place: its new file, or for a
// time-stamp record its old one.
const std::string& LeftBy(const ListedRecord& listed);

// Whether link `link` of `chain` names a starting point: the first link, or
// one whose old file is not the version the link before leaves. Nothing,
// with `error` set, when a file cannot be read.
std::optional<bool> StartsAnInstall(const RecordList& list, const std::vector<std::size_t>& chain, std::size_t link,
                                    SourceFiles& files, std::string& error);

// Some records of the list, laid one after another as a payload of their own,
// which the engine runs from its first record to its end.
class RecordsPayload {
 public:
  RecordsPayload(const std::vector<std::size_t>& indices, const EncodedRecords& records);
  ByteView bytes() const { return payload_; }
  // The payload of the first `count` records only: a run of it is a run of
  // the whole stopped after record `count` (the engine ends a payload at its
  // end).
  ByteView Cut(std::size_t count) const;
  // Which of the records begins at `position`, or holds it.
  std::size_t RecordAt(std::size_t position) const;
  // The target path of record `record` (TargetPathOf).
  std::optional<std::string> TargetPath(std::size_t record, const RunPlace& place) const;

 private:
  Bytes payload_;
  std::vector<std::size_t> starts_;  // where each record begins
};

// The target path the engine composes for an encoded record at `place`;
// nothing when it cannot.
std::optional<std::string> TargetPathOf(ByteView record, const RunPlace& place);

// An install's folders as a run at `place` finds them: the program's folder,
// the Windows folder and each folder of `paths`.
void AddFolders(MemorySource& source, const RunPlace& place, const std::vector<std::string>& paths);

}  // namespace patch_maker
