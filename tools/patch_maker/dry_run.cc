#include "tools/patch_maker/dry_run.h"

#include <map>
#include <mutex>

#include "patch_program/crc32.h"
#include "patch_program/engine.h"
#include "platform/calendar.h"

namespace patch_maker {
namespace {

// The machine's clock as SystemTimeToFileTime takes a calendar time, at an
// offset of 0 from UTC: the time a file gets is the record's own.
class DryClock : public platform::Clock {
 public:
  std::optional<platform::FileTime> LocalToUtc(const platform::SystemTime& t) override {
    return platform::CalendarToFileTime(t);
  }
  void Sleep(std::uint32_t) override {}
  // Time moves 16 ms with each question, so a loop that waits for the clock comes to an end
  // although Sleep returns at once.
  std::uint32_t Ticks() override { return ticks_ += 16; }

 private:
  std::uint32_t ticks_ = 0;
};

// Answers from the RunPlace it was given, which must outlive it.
class PlaceSystem : public platform::System {
 public:
  explicit PlaceSystem(const RunPlace& place) : place_(place) {}
  std::size_t ModulePath(char* buffer, std::uint32_t capacity) override {
    return platform::WriteAnswer(place_.module_path, buffer, capacity);
  }
  std::size_t WindowsFolder(char* buffer, std::uint32_t capacity) override {
    return platform::WriteAnswer(place_.windows_folder, buffer, capacity);
  }
  std::uint32_t PlatformId() override { return 2; }

 private:
  const RunPlace& place_;
};

// One path as a record found it.
struct Held {
  std::string name;
  // Null when no file is there. Sharing ownership keeps the body alive, so its address cannot pass
  // to another file while FinishRecord compares by address.
  std::shared_ptr<MemoryBody> body;
  // Copied out with the time below, because the body itself changes in place when the file is
  // written.
  std::uint64_t version = 0;
  platform::FileTime last_write{};
};

// Runs the engine, taking down each record as the engine tells its fate:
// the boxes shown and the files changed since the record before.
class Runner : public patch::RecordObserver {
 public:
  Runner(MemoryFiles& files, const RunPlace& place, std::function<bool()> reached_unknown)
      : files_(files), place_(place), system_(place), reached_unknown_(std::move(reached_unknown)) {}

  DryRunResult Run(std::span<const std::uint8_t> image, std::size_t first_record) {
    patch::RunState state;
    state.module_path.Assign(place_.module_path);
    state.windows_folder.Assign(place_.windows_folder);
    state.program = platform::FileMapping{image.data(), static_cast<std::uint32_t>(image.size())};
    state.record_position = first_record;
    platform::PatchPlatform platform{files_, clock_, system_, ui_};
    before_ = Now();
    result_.outcome = patch::ApplyRecords(platform, state, *this);
    // The box that ends the run comes after the last record's fate.
    if (!result_.records.empty()) {
      std::vector<ShownBox>& last = result_.records.back().boxes;
      last.insert(last.end(), ui_.boxes.begin() + static_cast<std::ptrdiff_t>(record_boxes_), ui_.boxes.end());
    }
    result_.boxes = ui_.boxes;
    return std::move(result_);
  }

  void Decided(std::size_t position, RecordFate fate, std::size_t end) override {
    RecordRun& record = result_.records.emplace_back();
    record.position = position;
    record.fate = fate;
    record.end = end;
    record.boxes.assign(ui_.boxes.begin() + static_cast<std::ptrdiff_t>(record_boxes_), ui_.boxes.end());
    record_boxes_ = ui_.boxes.size();
    if (fate == RecordFate::kEnded && ui_.opened.size() > documents_) record.document = ui_.opened.back();
    documents_ = ui_.opened.size();
    if (reached_unknown_ && !unknown_seen_ && reached_unknown_()) unknown_seen_ = record.unknown = true;
    record.changes = Changes();
    before_ = Now();
  }

 private:
  // Every path known now, and before first sight what the source gave.
  std::map<std::string, Held> Now() const {
    std::map<std::string, Held> now;
    for (const auto& [key, named] : files_.Known()) {
      now[key] = {named.name, named.body, named.body ? named.body->version : 0,
                  named.body ? named.body->last_write : platform::FileTime{}};
    }
    return now;
  }

  // What changed since the record before.
  std::vector<FileChange> Changes() const {
    // What each path held before the record: as known then, or as the
    // source gave it at first sight during the record.
    std::map<std::string, Held> before = before_;
    for (const auto& [key, named] : files_.Known()) {
      if (!before.contains(key)) before[key] = {named.name, named.first, 0, named.first_last_write};
    }
    std::map<const MemoryBody*, const Held*> by_body;
    for (const auto& [key, held] : before) {
      if (held.body) by_body.emplace(held.body.get(), &held);
    }
    std::vector<FileChange> changes;
    for (const auto& [key, held] : Now()) {
      const Held& was = before.at(key);
      if (was.body == held.body && was.version == held.version && was.last_write == held.last_write) continue;
      if (!held.body && !was.body) continue;
      changes.push_back(ChangeOf(held, was, by_body));
    }
    return changes;
  }

  FileChange ChangeOf(const Held& held, const Held& was, const std::map<const MemoryBody*, const Held*>& by_body) const {
    FileChange change;
    change.name = held.name;
    if (!held.body) {
      change.gone = true;
      return change;
    }
    auto earlier = by_body.find(held.body.get());
    if (earlier != by_body.end() && held.body != was.body) change.was = earlier->second->name;
    change.rewritten = earlier == by_body.end() || earlier->second->version != held.version;
    const bool stamped =
        earlier == by_body.end() ? held.last_write.ticks != 0 : earlier->second->last_write != held.last_write;
    if (stamped) change.stamped = held.last_write;
    change.size = held.body->size;
    if (change.rewritten) change.crc = patch::Crc32(*files_.Content(*held.body));
    return change;
  }

  MemoryFiles& files_;
  const RunPlace& place_;
  DryClock clock_;
  PlaceSystem system_;
  BoxRecordingUi ui_;
  std::function<bool()> reached_unknown_;
  bool unknown_seen_ = false;
  DryRunResult result_;
  std::size_t record_boxes_ = 0;  // boxes shown before the record in hand
  std::size_t documents_ = 0;     // documents opened before it
  std::map<std::string, Held> before_;
};

}  // namespace

DryRunResult DryRun(std::span<const std::uint8_t> image, std::size_t first_record, MemoryFiles& files,
                    const RunPlace& place, std::function<bool()> reached_unknown) {
  // The engine is the program's own, made for its one thread: it gathers
  // what it writes in one buffer of the process (patch_program/output_buffer.h).
  // Dry runs on several threads (make's jobs) take turns.
  static std::mutex engine_turn;
  const std::lock_guard<std::mutex> turn(engine_turn);
  return Runner(files, place, std::move(reached_unknown)).Run(image, first_record);
}

}  // namespace patch_maker
