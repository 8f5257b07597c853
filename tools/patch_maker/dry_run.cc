#include "tools/patch_maker/dry_run.h"

#include <chrono>
#include <map>

#include "patch_program/crc32.h"
#include "patch_program/engine.h"
#include "patch_program/target_path.h"
#include "platform/calendar.h"
#include "tools/patch_maker/file_io.h"
#include "tools/shift_jis/shift_jis.h"

namespace patch_maker {
namespace {

// A window service that only records. `event` is called before each call is
// taken down, so that the run can tell which record it belongs to.
class RecordingUi : public platform::PatchUi {
 public:
  std::function<void()> event;
  std::vector<ShownBox> boxes;
  std::vector<std::pair<int, std::string>> texts;  // control id, text
  std::vector<std::string> opened;

  platform::WindowHandle CreateProgressWindow() override {
    Note();
    return platform::WindowHandle{1};
  }
  void SetItemText(platform::WindowHandle, int id, platform::TextView text) override {
    Note();
    texts.emplace_back(id, std::string(text));
  }
  void ResetBar(platform::WindowHandle) override {}
  void StepBar(platform::WindowHandle) override {}
  void DestroyWindow(platform::WindowHandle) override {}
  void PumpMessages() override {}
  void MessageBox(platform::WindowHandle owner, platform::TextView body, platform::TextView caption,
                  unsigned type) override {
    Note();
    boxes.push_back({owner.value != 0, std::string(body), std::string(caption), type});
  }
  void ShellOpen(platform::WindowHandle, platform::TextView path) override {
    Note();
    opened.emplace_back(path);
  }

 private:
  void Note() {
    if (event) event();
  }
};

// The machine's clock as SystemTimeToFileTime takes a calendar time, at an
// offset of 0 from UTC: the time a file gets is the record's own.
class DryClock : public platform::Clock {
 public:
  std::optional<platform::FileTime> LocalToUtc(const platform::SystemTime& t) override {
    return platform::CalendarToFileTime(t);
  }
  void Sleep(std::uint32_t) override {}
  std::uint32_t Ticks() override { return ticks_ += 16; }

 private:
  std::uint32_t ticks_ = 0;
};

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

// The text the progress window's size line shows while a record is read
// through, as the program's own window gives it.
std::string SkippingText() {
  RecordingUi ui;
  patch::ProgressWindow window(ui);
  window.Open();
  window.ShowSkipping();
  return ui.texts.back().second;
}

// One path as a record found it.
struct Held {
  std::string name;
  std::shared_ptr<MemoryBody> body;
  std::uint64_t version = 0;
  platform::FileTime last_write{};
};

class Runner {
 public:
  Runner(MemoryFiles& files, const RunPlace& place, std::function<bool()> reached_unknown)
      : files_(files), place_(place), system_(place), reached_unknown_(std::move(reached_unknown)) {
    ui_.event = [this] { Event(); };
  }

  DryRunResult Run(std::span<const std::uint8_t> image, std::size_t first_record) {
    patch::RunState state;
    state_ = &state;
    state.module_path.Assign(place_.module_path);
    state.windows_folder.Assign(place_.windows_folder);
    state.program = platform::FileMapping{image.data(), static_cast<std::uint32_t>(image.size())};
    state.record_position = first_record;
    platform::PatchPlatform platform{files_, clock_, system_, ui_};
    result_.outcome = patch::ApplyRecords(platform, state);
    Event();  // a first record that shows a document ends the run without a word
    FinishRecord();
    result_.boxes = ui_.boxes;
    const std::string skipping = SkippingText();
    for (RecordRun& record : result_.records) {
      for (std::size_t i = record_texts_[&record - result_.records.data()]; i < TextEnd(record); ++i) {
        if (ui_.texts[i].first == patch::kSizeLineId && ui_.texts[i].second == skipping) {
          record.fate = RecordFate::kPassedOver;
        }
      }
    }
    if (!result_.records.empty() && result_.outcome != patch::RunOutcome::kFinished) {
      result_.records.back().fate =
          result_.outcome == patch::RunOutcome::kStopped ? RecordFate::kStopped : RecordFate::kEnded;
    }
    return std::move(result_);
  }

 private:
  std::size_t TextEnd(const RecordRun& record) const {
    const std::size_t index = static_cast<std::size_t>(&record - result_.records.data());
    return index + 1 < record_texts_.size() ? record_texts_[index + 1] : ui_.texts.size();
  }

  // Every call of the window services comes here first: a record position
  // not seen before opens the record.
  void Event() {
    if (result_.records.empty() || result_.records.back().position != state_->record_position) {
      FinishRecord();
      RecordRun record;
      record.position = state_->record_position;
      result_.records.push_back(std::move(record));
      record_texts_.push_back(ui_.texts.size());
      record_boxes_ = ui_.boxes.size();
      before_ = Now();
    }
    if (reached_unknown_ && !unknown_seen_ && reached_unknown_()) {
      unknown_seen_ = true;
      result_.records.back().unknown = true;
    }
  }

  // Every path known now, and before first sight what the source gave.
  std::map<std::string, Held> Now() const {
    std::map<std::string, Held> now;
    for (const auto& [key, named] : files_.Known()) {
      now[key] = {named.name, named.body, named.body ? named.body->version : 0,
                  named.body ? named.body->last_write : platform::FileTime{}};
    }
    return now;
  }

  void FinishRecord() {
    if (result_.records.empty()) return;
    RecordRun& record = result_.records.back();
    record.boxes.assign(ui_.boxes.begin() + static_cast<std::ptrdiff_t>(record_boxes_), ui_.boxes.end());
    if (!ui_.opened.empty() && !record.document) record.document = ui_.opened.back();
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
    for (const auto& [key, held] : Now()) {
      const Held& was = before.at(key);
      if (was.body == held.body && was.version == held.version && was.last_write == held.last_write) continue;
      FileChange change;
      change.name = held.name;
      if (!held.body) {
        if (!was.body) continue;
        change.gone = true;
        record.changes.push_back(change);
        continue;
      }
      auto earlier = by_body.find(held.body.get());
      if (earlier != by_body.end() && held.body != was.body) change.was = earlier->second->name;
      change.rewritten = earlier == by_body.end() || earlier->second->version != held.version;
      const bool stamped = earlier == by_body.end() ? held.last_write.ticks != 0
                                                     : earlier->second->last_write != held.last_write;
      if (stamped) change.stamped = held.last_write;
      change.size = held.body->size;
      if (change.rewritten) change.crc = patch::Crc32(*files_.Content(*held.body));
      record.changes.push_back(change);
    }
  }

  MemoryFiles& files_;
  const RunPlace& place_;
  DryClock clock_;
  PlaceSystem system_;
  RecordingUi ui_;
  std::function<bool()> reached_unknown_;
  bool unknown_seen_ = false;
  patch::RunState* state_ = nullptr;
  DryRunResult result_;
  std::vector<std::size_t> record_texts_;  // where each record's texts begin
  std::size_t record_boxes_ = 0;
  std::map<std::string, Held> before_;
};

}  // namespace

ShownBox CatalogueBox(patch::Box box, std::string_view body) {
  RecordingUi ui;
  patch::ShowBox(ui, platform::WindowHandle{1}, box, body);
  return ui.boxes.back();
}

std::string Quoted(std::string_view cp932) { return "\"" + shift_jis::Cp932ToUtf8(cp932) + "\""; }

std::string BoxText(const ShownBox& box) {
  return "the box " + Quoted(box.caption) + ": " + Quoted(box.body) + (box.owned ? "" : " (no owner window)");
}

DryRunResult DryRun(std::span<const std::uint8_t> image, std::size_t first_record, MemoryFiles& files,
                    const RunPlace& place, std::function<bool()> reached_unknown) {
  return Runner(files, place, std::move(reached_unknown)).Run(image, first_record);
}

}  // namespace patch_maker
