#include "tools/patch_maker/payload_maker.h"

#include "tools/patch_maker/chain_check.h"
#include "tools/patch_maker/payload_check.h"
#include "tools/patch_maker/payload_scan.h"
#include "tools/patch_maker/program_limits.h"
#include "tools/patch_maker/record_maker.h"
#include "tools/patch_maker/record_place.h"
#include "tools/patch_maker/resume_check.h"
#include "tools/patch_maker/unrelated_old_file.h"

namespace patch_maker {
namespace {

std::string Where(const ListedRecord& listed) { return "line " + std::to_string(listed.line) + " (" + listed.target + "): "; }

// Where a record lies in the payload.
struct Placed {
  std::uint64_t offset = 0;
  std::size_t size = 0;
};

// The records made so far, read back from where the sink wrote them. The
// first failure to read back is kept; the records it could not give are
// empty.
class SinkRecords : public EncodedRecords {
 public:
  SinkRecords(PayloadSink& sink, const std::vector<Placed>& placed) : sink_(sink), placed_(placed) {}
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

// Makes the list's record `index`, proves it and appends it to the sink;
// false with `error` saying why the list is refused.
bool MakeOne(const RecordList& list, std::size_t index, SourceFiles& files, PayloadSink& sink,
             const DeltaOptions& options, MadePayload& made, Placed& placed, std::string& error) {
  const ListedRecord& listed = list.records[index];
  std::string report;
  Bytes encoded;
  {
    payload_writer::Record record;
    if (!MakeRecord(listed, files, options, record, report, error)) {
      error = Where(listed) + error;
      return false;
    }
    if (auto warning = PlaceWarning(listed)) made.warnings.push_back(Where(listed) + *warning);
    if (auto warning = UnrelatedWarning(listed, record)) made.warnings.push_back(Where(listed) + *warning);
    encoded = payload_writer::EncodeRecord(record);
  }
  if (std::string problem = CheckPayload(encoded, 0, RecordList{{listed}, {}}, files); !problem.empty()) {
    error = std::move(problem);
    return false;
  }
  if (!sink.Append(encoded, error)) return false;
  if (auto warning = MappedFileWarning(encoded, made.size)) made.warnings.push_back(std::move(*warning));
  placed = {made.size, encoded.size()};
  made.size += encoded.size();
  files.Release();
  made.report.push_back("record " + std::to_string(index + 1) + " (line " + std::to_string(listed.line) + "): " + report);
  return true;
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

MadePayload MakePayload(const RecordList& list, SourceFiles& files, PayloadSink& sink, const DeltaOptions& options,
                        MakeProgress* progress) {
  MadePayload made;
  auto refuse = [&](std::string error) {
    files.Release();
    made.error = std::move(error);
    made.report.clear();
    return made;
  };
  DeltaOptions record_options = options;
  if (progress) {
    record_options.progress = [progress](std::uint32_t done, std::uint32_t total) { progress->Within(done, total); };
  }
  std::vector<Placed> placed(list.records.size());
  for (std::size_t i = 0; i < list.records.size(); ++i) {
    if (progress) progress->Record(i, list.records.size(), list.records[i]);
    std::string error;
    if (!MakeOne(list, i, files, sink, record_options, made, placed[i], error)) return refuse(std::move(error));
  }
  if (progress) progress->Checking();
  if (std::string error = CheckWhole(list, files, sink, placed, made); !error.empty()) return refuse(std::move(error));
  files.Release();
  if (auto warning = PatchFileSizeWarning(made.size)) made.warnings.push_back(std::move(*warning));
  return made;
}

MadePayload MakePayload(const RecordList& list, SourceFiles& files, const DeltaOptions& options,
                        MakeProgress* progress) {
  MemorySink sink;
  MadePayload made = MakePayload(list, files, sink, options, progress);
  if (made.error.empty()) made.payload = std::move(sink.bytes);
  return made;
}

}  // namespace patch_maker
