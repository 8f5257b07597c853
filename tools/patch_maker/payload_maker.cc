#include "tools/patch_maker/payload_maker.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>

#include "tools/patch_maker/chain_check.h"
#include "tools/patch_maker/ordered_jobs.h"
#include "tools/patch_maker/payload_check.h"
#include "tools/patch_maker/payload_scan.h"
#include "tools/patch_maker/program_limits.h"
#include "tools/patch_maker/record_maker.h"
#include "tools/patch_maker/record_place.h"
#include "tools/patch_maker/resume_check.h"
#include "tools/patch_maker/unrelated_old_file.h"

namespace patch_maker {
namespace {

// Records made ahead of one still being made wait for it, up to this many
// bytes a job: a few small records cannot keep the other jobs idle while a
// large one is made, and memory stays bounded.
constexpr std::uint64_t kWaitingPerJob = std::uint64_t{16} << 20;

std::string Where(const ListedRecord& listed) { return "line " + std::to_string(listed.line) + " (" + listed.target + "): "; }

// Where a record lies in the payload.
struct Placed {
  // Counted from the start of the payload, not of the file that holds it; PayloadFiles adds the
  // difference.
  std::uint64_t offset = 0;
  std::size_t size = 0;
};

// The records made so far, read back from where the sink wrote them. The
// first failure to read back is kept; the records it could not give are
// empty.
class SinkRecords : public EncodedRecords {
 public:
  SinkRecords(PayloadSink& sink, const std::vector<Placed>& placed) : sink_(sink), placed_(placed) {}
  // The interface returns only bytes, so a failed read shows as an empty record and in error(),
  // which must be asked after each check that used these records.
  Bytes Get(std::size_t index) const override {
    Bytes record(placed_[index].size);
    std::string error;
    if (!sink_.ReadBack(placed_[index].offset, record, error)) {
      if (error_.empty()) error_ = "the payload written cannot be read back: " + error;
      record.clear();
    }
    return record;
  }
  const std::string& error() const { return error_; }

 private:
  PayloadSink& sink_;
  const std::vector<Placed>& placed_;
  mutable std::string error_;
};

// A record made and proved by itself, waiting for its place in the payload.
struct MadeRecord {
  Bytes encoded;
  std::string report;
  std::vector<std::string> warnings;  // of the record itself: its place, its old file
  std::string error;                   // why the list is refused; nothing else counts then
};

// Makes the list's record `index` and proves it by itself, keeping its files
// in `files` only while it does.
MadeRecord MakeOne(const RecordList& list, std::size_t index, SourceFiles& files, const DeltaOptions& options) {
  const ListedRecord& listed = list.records[index];
  MadeRecord made;
  std::string report;
  {
    payload_writer::Record record;
    if (!MakeRecord(listed, files, options, record, report, made.error)) {
      made.error = Where(listed) + made.error;
      files.Release();
      return made;
    }
    if (auto warning = PlaceWarning(listed)) made.warnings.push_back(Where(listed) + *warning);
    if (auto warning = UnrelatedWarning(listed, record)) made.warnings.push_back(Where(listed) + *warning);
    made.encoded = payload_writer::EncodeRecord(record);
  }
  made.error = CheckPayload(made.encoded, 0, RecordList{{listed}, {}, {}}, files);
  files.Release();
  made.report = "record " + std::to_string(index + 1) + " (line " + std::to_string(listed.line) + "): " + report;
  return made;
}

// Appends a made record to the sink behind every one before it; false with
// `error` saying why the list is refused.
bool PutInSink(MadeRecord& record, PayloadSink& sink, MadePayload& made, Placed& placed, std::string& error) {
  for (std::string& warning : record.warnings) made.warnings.push_back(std::move(warning));
  if (!record.error.empty()) {
    error = std::move(record.error);
    return false;
  }
  if (!sink.Append(record.encoded, error)) return false;
  if (auto warning = MappedFileWarning(record.encoded, made.size)) made.warnings.push_back(std::move(*warning));
  placed = {made.size, record.encoded.size()};
  made.size += record.encoded.size();
  made.report.push_back(std::move(record.report));
  return true;
}

// Makes every record, `options.jobs` at a time, and puts them into the sink
// in the list's order; the refusal, or nothing.
std::string MakeRecords(const RecordList& list, SourceFiles& files, PayloadSink& sink, const MakeOptions& options,
                        MakeProgress* progress, std::vector<Placed>& placed, MadePayload& made) {
  // The CRC makes its tables and picks its way on first use, with nothing
  // to keep two threads from doing so at once: done here, before the jobs.
  payload_writer::FileCrc({});
  std::mutex reads;
  std::deque<WorkerSourceFiles> worker_files;
  for (unsigned worker = 0; worker < std::max(options.jobs, 1u); ++worker) worker_files.emplace_back(files, reads);
  const std::size_t count = list.records.size();
  std::string error;
  MakeInOrder<MadeRecord>(
      count, {options.jobs, std::uint64_t{options.jobs} * kWaitingPerJob},
      [&](std::size_t index, unsigned worker) { return MakeOne(list, index, worker_files[worker], options.search); },
      [](const MadeRecord& record) { return std::uint64_t{record.encoded.size()}; },
      [&](std::size_t index, MadeRecord& record) { return PutInSink(record, sink, made, placed[index], error); },
      [&](std::size_t done) {
        if (progress) progress->Made(done, count);
      });
  return error;
}

// Every record is in the sink: proves what it holds, then runs the chains and
// an update stopped part-way through the engine; the refusal, or nothing.
std::string CheckWhole(const RecordList& list, SourceFiles& files, PayloadSink& sink,
                       const std::vector<Placed>& placed, MadePayload& made) {
  if (std::string error; !sink.Finish(error)) return "the payload written is not the one made: " + error;
  SinkRecords records(sink, placed);
  ChainCheck chains = CheckChains(list, records, files);
  if (!records.error().empty()) return records.error();
  if (!chains.error.empty()) return chains.error;
  for (std::string& warning : chains.warnings) made.warnings.push_back(std::move(warning));
  ResumeCheck resume = CheckResume(list, records, files);
  if (!records.error().empty()) return records.error();
  for (std::string& warning : resume.warnings) made.warnings.push_back(std::move(warning));
  if (!resume.suggestion.empty()) made.warnings.push_back(std::move(resume.suggestion));
  return {};
}

}  // namespace

MadePayload MakePayload(const RecordList& list, SourceFiles& files, PayloadSink& sink, const MakeOptions& options,
                        MakeProgress* progress) {
  MadePayload made;
  auto refuse = [&](std::string error) {
    files.Release();
    made.error = std::move(error);
    made.report.clear();
    return made;
  };
  std::vector<Placed> placed(list.records.size());
  if (std::string error = MakeRecords(list, files, sink, options, progress, placed, made); !error.empty()) {
    return refuse(std::move(error));
  }
  if (progress) progress->Checking();
  if (std::string error = CheckWhole(list, files, sink, placed, made); !error.empty()) return refuse(std::move(error));
  files.Release();
  if (auto warning = PatchFileSizeWarning(made.size)) made.warnings.push_back(std::move(*warning));
  return made;
}

MadePayload MakePayload(const RecordList& list, SourceFiles& files, const MakeOptions& options,
                        MakeProgress* progress) {
  MemorySink sink;
  MadePayload made = MakePayload(list, files, sink, options, progress);
  if (made.error.empty()) made.payload = std::move(sink.bytes);
  return made;
}

}  // namespace patch_maker
