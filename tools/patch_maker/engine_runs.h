// What the checks of a made payload share to run the patch program's engine
// over installs in memory: the records laid out as a payload of their own,
// the chains of the list and their starting points, the install a run begins
// from, and how a warning names a line and an install.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/patch_maker/bytes.h"
#include "tools/patch_maker/memory_files.h"
#include "tools/patch_maker/payload_scan.h"
#include "tools/patch_maker/record_list.h"
#include "tools/patch_maker/run_place.h"

namespace patch_maker {

class SourceFiles;

// The encoded records of a made payload, by their index in the list; read
// one at a time, so that the checks hold no more than the records they run.
class EncodedRecords {
 public:
  virtual ~EncodedRecords() = default;
  virtual Bytes Get(std::size_t index) const = 0;
};

// A listed record as warnings name it: line N (target).
std::string RecordLine(const ListedRecord& listed);

// The install a run from link `start` begins with, as warnings name it: one
// without the target of a new-file record, one holding the target of a
// delete record, one holding a link's old file.
std::string InstallHolding(const ListedRecord& start);

// The chains of the list (record_chains.h), each as the indices of its
// links in list order.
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
