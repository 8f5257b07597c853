#include "patch_program/engine.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "patch_program/folder_holds.h"
#include "patch_program/loader.h"
#include "patch_program/output_buffer.h"
#include "patch_program/percent.h"
#include "patch_program/progress_window.h"
#include "patch_program/record_observer.h"
#include "patch_program/target_path.h"
#include "platform/error_codes.h"
#include "platform/held_file.h"
#include "platform/quiet_protocol.h"

namespace patch {
namespace {

using namespace platform::error_codes;

// The pauses of a record's wait for a file another program holds.
constexpr unsigned kHeldPauses = platform::kHeldFilePauses;

// The most a command takes in the stream: a literal of the longest length.
constexpr std::size_t kLongestCommandSize = format::kCommandWordSize + format::kLongestCommand;
static_assert(kLongestCommandSize < kProgramViewHolds);
static_assert(sizeof(platform::kQuietFateLetters) - 1 == static_cast<unsigned>(RecordFate::kEnded) + 1 &&
                  platform::kQuietPassedOver == static_cast<unsigned>(RecordFate::kPassedOver) &&
                  platform::kQuietDeleted == static_cast<unsigned>(RecordFate::kDeleted),
              "a letter for each fate, in its order");

// The steps that put a file in place or remove it.
enum class Step : unsigned char { kDelete, kMove, kMoveReplacing, kHoldFolder };

// Within the command loop the window is served at a human rate: where a
// piece of the output has been written or the next whole percent reached,
// once a timer tick (10 to 16 ms) has passed since the last pump. A pump per
// command, which peeks at the message queue through a system call, would
// cost more than the command; so would reading the clock after each.
constexpr std::uint32_t kPumpIntervalMilliseconds = 10;

// What the loop keeps for the record in hand.
struct RecordWork {
  bool skip = false;
  bool time_stamp_only = false;
  std::uint32_t result_crc = 0;
  std::uint32_t new_length = 0;
  std::uint64_t written = 0;  // 64 bits: commands may add up past any 32-bit length
  unsigned percent_shown = 0;
  std::uint64_t next_percent_at = 0;  // the written count where the next whole percent begins
  std::size_t stream_position = 0;  // the next command; after the record, where the next one must begin
  std::optional<platform::FileHandle> output;
  std::size_t buffered = 0;  // bytes of output_buffer not yet written
  PathText temp_path;
  bool temp_path_fits = false;
};

// The shipped program has no observer, and carries nothing of one.
struct NoObserver {
  void Decided(std::size_t, RecordFate, std::size_t) {}
};

template <typename Observer>
class Engine {
 public:
  Engine(platform::PatchPlatform& platform, RunState& state, Observer& observer)
      : platform_(platform), state_(state), observer_(observer), window_(platform.ui),
        last_pump_(platform.clock.Ticks()) {}

  RunOutcome Run() {
    RunOutcome outcome = RecordLoop();
    // The record in hand ended the run, or stopped it.
    if (outcome != RunOutcome::kFinished) {
      Tell(outcome == RunOutcome::kStopped ? RecordFate::kStopped : RecordFate::kEnded, state_.record_position);
    }
    ReleaseOldFile();
    ReleaseHeldFolders(platform_.files, state_, 0);
    if (window_open_) window_.Destroy();
    return outcome;
  }

 private:
  RunOutcome RecordLoop() {
    for (;;) {
      held_pauses_left_ = kHeldPauses;
      if (auto end = LoadRecord()) return *end;
      OpenWindow();
      RecordWork work;
      ShowRecord(work);
      if (!DecideSource(work)) return RunOutcome::kStopped;
      Prepare(work);
      if (state_.header.Delete() ? !DeleteTarget() : !ApplyStream(work)) return RunOutcome::kStopped;
      if (auto end = Advance(work)) return *end;
    }
  }

  // Decodes the record at the record position, holds its folders and loads
  // its old file, after releasing the one of the record before. A record
  // that shows a document ends the run here.
  std::optional<RunOutcome> LoadRecord() {
    ReleaseOldFile();
    const DecodeResult decoded = DecodeRecordHeader(platform_, state_, window_.handle());
    if (decoded == DecodeResult::kFailed || !HoldFolders()) return RunOutcome::kStopped;
    if (decoded == DecodeResult::kShowDocument) return ShowDocument();
    if (!LoadOldFile(platform_, state_)) return RunOutcome::kStopped;
    return std::nullopt;
  }

  // A folder that is a link, or cannot be held, is reported as the path that
  // cannot be opened, as the header's checks report theirs (no owner).
  bool HoldFolders() {
    folder_missing_ = false;
    if (HoldRecordFolders(platform_.files, state_, [this](std::string_view folder) { return HoldFolder(folder); }))
      return true;
    ShowBox(platform_.ui, platform::WindowHandle{}, Box::kOpenFailed, target());
    return false;
  }

  // A missing folder holds nothing, and what another user might make in its
  // place is never worked through: the record ends as its steps would end in
  // a folder that is not there. One that needs its source stops here, with
  // the box of its source's opening; a new file is not made (its opening
  // fails), a deletion has nothing to do, and a document is shown as ever.
  bool HoldFolder(std::string_view folder) {
    held_folder_ = {};
    if (!Do(Step::kHoldFolder, folder)) {
      const std::uint8_t flags = state_.header.flags;
      if (!Missing() || (SourceDecides(flags) && !EndsTheRun(flags))) return false;
      folder_missing_ = true;
    }
    KeepHeldFolder(state_, held_folder_);
    return true;
  }

  bool Missing() const { return step_error_ == kErrorFileNotFound || step_error_ == kErrorPathNotFound; }

  // The window opens once the first record is loaded.
  void OpenWindow() {
    if (window_open_) return;
    window_.Open();
    window_open_ = true;
  }

  // A first record that shows a document ends the program quietly.
  RunOutcome ShowDocument() {
    if (window_open_) {
      window_.Show(Box::kShowingDocument);
      platform_.ui.ShellOpen(window_.handle(), target());
    }
    return RunOutcome::kDocumentShown;
  }

  // Takes the record's fields and shows the record in the window.
  void ShowRecord(RecordWork& work) {
    work.result_crc = state_.header.result_crc;
    work.new_length = state_.header.new_length;
    work.next_percent_at = WrittenForPercent(1, work.new_length);
    window_.ShowTarget(target());
    window_.ShowDescription(state_.header.description);
    window_.ShowPercent(0);
    window_.ResetBar();
  }

  // Whether the record is applied, read through (skip mode), or stops the run.
  bool DecideSource(RecordWork& work) {
    const RecordHeader& header = state_.header;
    if (header.source_crc != state_.source_crc && SourceDecides(header.flags)) {
      if (RequiresItsSource(header.flags)) {
        Pump();
        window_.Show(Box::kSourceCrcMismatch, target());
        return false;
      }
      work.skip = true;
    }
    // A new file never overwrites one that is already there.
    if (header.NewFile() && platform_.files.Find(target())) work.skip = true;
    return true;
  }

  // The temporary file's name and where the stream begins.
  void Prepare(RecordWork& work) {
    work.temp_path_fits = MakeTempPath(target(), work.temp_path);
    work.stream_position = state_.header.stream_start;
    Pump();
  }

  // A record with a stream: open, write, complete the bar, finish the file.
  bool ApplyStream(RecordWork& work) {
    if (work.skip) window_.ShowSkipping();
    if (!OpenOutput(work)) return false;
    if (!work.time_stamp_only && !WriteCommands(work)) return false;
    ReleaseOldFile();  // before the target is moved or deleted
    AdvanceBar(work, UINT64_MAX);
    Pump();
    if (work.skip) return true;  // nothing was opened or written
    return FinishFile(work);
  }

  // Opens the temporary file as a new file (whatever had its name loses it
  // first), or the target itself for a time-stamp-only record, which is
  // opened only as a plain file of its own. Nothing is opened in skip mode.
  bool OpenOutput(RecordWork& work) {
    switch (OpeningOf(state_.ProgramView(), state_.InView(work.stream_position))) {
      case StreamOpening::kOutsideImage:
        return Damaged(work);
      case StreamOpening::kTimeStampOnly:
        work.time_stamp_only = true;
        work.stream_position += format::kTimeStampOnlySize;
        if (work.skip) return true;
        ReleaseOldFile();  // its CRC is all the record needed of it
        work.output = platform_.files.OpenForWritingInPlace(target());
        if (!work.output) {
          window_.Show(Box::kTargetOpenFailed, target());
          return false;
        }
        break;
      case StreamOpening::kCommands:
        if (work.skip) return true;
        if (work.temp_path_fits && !folder_missing_) work.output = platform_.files.CreateNew(work.temp_path.view());
        if (!work.output) {
          window_.Show(Box::kTempOpenFailed, work.temp_path.view());
          return false;
        }
        break;
    }
    window_.ShowSize(work.new_length);
    return true;
  }

  // Every command, until the new length is reached.
  bool WriteCommands(RecordWork& work) {
    CommandReader commands(state_.ProgramView(), state_.InView(work.stream_position), work.new_length);
    do {
      // Where the view ends before the payload does, it moves on before it
      // could hold less than a whole command.
      if (commands.remaining() <= kLongestCommandSize && !state_.ViewReachesEnd()) {
        if (!ViewProgram(platform_, state_, work.stream_position)) {
          CloseOutput(work);
          return false;
        }
        commands.Continue(state_.ProgramView(), state_.InView(work.stream_position));
      }
      Command command;
      if (commands.Next(command) != CommandStatus::kRead) return Damaged(work);
      if (!work.skip && !OutputCommand(work, command)) return false;
      work.stream_position = state_.program_offset + commands.position();
      work.written = commands.total();
      if (work.written >= work.next_percent_at) {
        AdvanceBar(work, work.written);
        PumpWhenDue();
      }
    } while (!commands.Done());
    return work.skip || FlushOutput(work);
  }

  void Pump() {
    platform_.ui.PumpMessages();
    last_pump_ = platform_.clock.Ticks();
  }

  void PumpWhenDue() {
    if (platform_.clock.Ticks() - last_pump_ >= kPumpIntervalMilliseconds) Pump();
  }

  // Only bytes of the old file may be copied, and only when there is one: a
  // new-file record has none.
  bool OutputCommand(RecordWork& work, const Command& command) {
    ByteView old_file = state_.old_file.bytes();
    ByteView bytes;
    if (!CommandBytes(command, state_.header.NewFile() ? nullptr : &old_file, bytes)) return Damaged(work);
    return Output(work, bytes);
  }

  // Adds a command's bytes to the output, writing out what is gathered first
  // when they do not fit.
  bool Output(RecordWork& work, ByteView bytes) {
    if (sizeof(output_buffer) - work.buffered < bytes.size()) {
      if (!FlushOutput(work)) return false;
      PumpWhenDue();
    }
    std::memcpy(output_buffer + work.buffered, bytes.data(), bytes.size());
    work.buffered += bytes.size();
    return true;
  }

  // Writes what is gathered; a failure is reported with the temporary file's
  // path and the file is closed.
  bool FlushOutput(RecordWork& work) {
    ByteView pending(output_buffer, work.buffered);
    work.buffered = 0;
    if (platform_.files.Write(*work.output, pending)) return true;
    window_.Show(Box::kWriteFailed, work.temp_path.view());
    CloseOutput(work);
    return false;
  }

  // One bar step and one percent text for every whole percent that `written`
  // bytes reach (UINT64_MAX: all that are left). Each percent's beginning
  // is worked out only when the one before is reached, not at every command.
  void AdvanceBar(RecordWork& work, std::uint64_t written) {
    while (work.percent_shown < 100 && written >= work.next_percent_at) {
      ++work.percent_shown;
      window_.StepBar();
      window_.ShowPercent(work.percent_shown);
      work.next_percent_at =
          work.percent_shown < 100 ? WrittenForPercent(work.percent_shown + 1, work.new_length) : UINT64_MAX;
    }
  }

  // Stamps, closes and verifies the new file, then puts it in place. Its
  // data is on the disk before it takes the target's name, so that no power
  // cut leaves a target of the right name with its content missing.
  bool FinishFile(RecordWork& work) {
    StampOutput(work);
    const bool on_disk = work.time_stamp_only || platform_.files.Flush(*work.output);
    CloseOutput(work);
    if (!on_disk) {
      window_.Show(Box::kWriteFailed, work.temp_path.view());
      return false;
    }
    if (work.time_stamp_only) return true;
    std::uint32_t crc = 0;
    if (!FileCrc(platform_, work.temp_path.view(), crc)) return false;
    if (crc != work.result_crc) {
      window_.Show(Box::kResultCrcMismatch, target());
      return false;
    }
    return ReplaceTarget(work);
  }

  // The record's time stamp as last-write time; a failure is reported and
  // the run goes on.
  void StampOutput(RecordWork& work) {
    auto utc = platform_.clock.LocalToUtc(state_.header.time);
    // A time stamp that is no calendar date is reported as the system
    // reports a time it cannot convert.
    if (!utc) {
      window_.ShowTimeStampFailure(kErrorInvalidParameter);
    } else if (!platform_.files.SetLastWriteTime(*work.output, *utc)) {
      window_.ShowTimeStampFailure(platform_.files.LastError());
    }
  }

  // Puts the temporary file in the target's place. The target path always
  // holds either the previous or the new version: a replacement without a
  // backup happens in one step, and so does one with a backup wherever the
  // backup can be made as a second name of the target.
  bool ReplaceTarget(RecordWork& work) {
    std::string_view temp = work.temp_path.view();
    if (state_.header.NewFile()) return MoveIntoPlace(temp, false);
    if (state_.header.NoBackup()) return MoveIntoPlace(temp, true);

    // A target whose backup name is its own (DATA.OLD) would be deleted as
    // its own older backup.
    PathText backup;
    if (!MakeBackupPath(target(), backup)) {
      window_.Show(Box::kBackupRenameFailed, backup.view());
      return false;
    }
    auto found = platform_.files.Find(backup.view());
    if (found && found->IsDirectory()) {
      window_.Show(Box::kTargetRenameFailed, target());
      return false;
    }
    if (found && state_.header.Optional()) return MoveIntoPlace(temp, true);  // the older backup stays
    if (found && !Do(Step::kDelete, backup.view())) {
      window_.Show(Box::kBackupDeleteFailed, backup.view());
      return false;
    }
    return ReplaceKeepingBackup(temp, backup.view());
  }

  // The backup becomes a second name of the target, then the new file takes
  // the target's name in one step. Where the volume or the system has no
  // second names (FAT, the Windows 95 family), or the target cannot be
  // replaced (a read-only file, which also keeps its second name), the
  // target moves to its backup name first and is moved back if the new file
  // cannot follow.
  bool ReplaceKeepingBackup(std::string_view temp, std::string_view backup) {
    platform::Files& files = platform_.files;
    auto attributes = files.Attributes(target());
    if ((attributes.value_or(0) & platform::kAttributeReadOnly) == 0 && files.Link(target(), backup)) {
      if (Do(Step::kMoveReplacing, temp, target())) return true;
      files.Delete(backup);
    }
    if (!Do(Step::kMove, target(), backup)) {
      window_.Show(Box::kBackupRenameFailed, backup);
      return false;
    }
    if (!Do(Step::kMove, temp, target())) {
      files.Move(backup, target());
      window_.Show(Box::kTargetRenameFailed, target());
      return false;
    }
    return true;
  }

  bool MoveIntoPlace(std::string_view temp, bool replacing) {
    bool moved = Do(replacing ? Step::kMoveReplacing : Step::kMove, temp, target());
    if (!moved) window_.Show(Box::kTargetRenameFailed, target());
    return moved;
  }

  // The end of the payload, the next record's position, or a damaged payload.
  std::optional<RunOutcome> Advance(const RecordWork& work) {
    if (!ViewProgram(platform_, state_, work.stream_position)) return RunOutcome::kStopped;
    const WalkStatus status = AfterRecord(state_.ProgramView(), state_.InView(work.stream_position));
    if (status == WalkStatus::kDamaged) {
      window_.Show(Box::kPayloadDamaged);
      return RunOutcome::kStopped;
    }
    Tell(FateOf(work), work.stream_position);
    if (status == WalkStatus::kEndOfPayload) {
      Pump();
      window_.Show(Box::kFinished);
      return RunOutcome::kFinished;
    }
    state_.record_position = work.stream_position;
    return std::nullopt;
  }

  // A record that neither stopped nor ended the run.
  RecordFate FateOf(const RecordWork& work) const {
    if (state_.header.Delete()) return RecordFate::kDeleted;
    if (work.skip) return RecordFate::kPassedOver;
    return state_.header.NewFile() ? RecordFate::kCreated : RecordFate::kApplied;
  }

  // The window services hear of it too: a run without anyone at the screen
  // tells the front end what became of each record.
  void Tell(RecordFate fate, std::size_t end) {
    platform_.ui.RecordDecided(static_cast<unsigned>(fate), target());
    observer_.Decided(state_.record_position, fate, end);
  }

  // A missing target is no failure (a delete record whose target is not
  // there has nothing to do); any other is. The record has no stream.
  bool DeleteTarget() {
    if (folder_missing_ || Do(Step::kDelete, target()) || Missing()) return true;
    window_.Show(Box::kTargetDeleteFailed, target());
    return false;
  }

  // One step, tried again while another program holds the file whose name
  // it takes away (a deletion's file, a move's source, a replacement's
  // target; platform/held_file.h), or the folder it holds (whose hold meets
  // another's as a move of the folder would): a move's new name is not there
  // yet. Every other failure, and a file still held once the record's pauses
  // are spent, is the step's failure, with the step's error in step_error_.
  // The pauses are shared by the steps of one record, so that a step tried
  // in another way after a held one does not wait again.
  bool Do(Step step, std::string_view from, std::string_view to = {}) {
    platform::Files& files = platform_.files;
    for (;; --held_pauses_left_) {
      if (step == Step::kDelete          ? files.Delete(from)
          : step == Step::kMove          ? files.Move(from, to)
          : step == Step::kMoveReplacing ? files.MoveReplacing(from, to)
                                         : HoldInto(from)) {
        return true;
      }
      const std::uint32_t error = step_error_ = files.LastError();
      bool held = platform::HeldByAnotherProgram(files, step == Step::kMoveReplacing ? to : from,
                                                 platform::FileStep::kRemovesName, error);
      if (!held || held_pauses_left_ == 0) return false;
      platform_.clock.Sleep(platform::kHeldFilePauseMilliseconds);
      Pump();
    }
  }

  bool HoldInto(std::string_view folder) {
    auto held = platform_.files.HoldFolder(folder);
    if (held) held_folder_ = *held;
    return held.has_value();
  }

  bool Damaged(RecordWork& work) {
    window_.Show(Box::kPayloadDamaged);
    CloseOutput(work);
    return false;
  }

  void CloseOutput(RecordWork& work) {
    if (work.output) platform_.files.Close(*work.output);
    work.output.reset();
  }

  // The old file serves the copy commands only; a mapped file must not be
  // moved or written.
  void ReleaseOldFile() { ReleaseWholeFile(platform_.files, state_.old_file); }

  std::string_view target() const { return state_.target_path.view(); }

  platform::PatchPlatform& platform_;
  RunState& state_;
  Observer& observer_;
  ProgressWindow window_;
  bool window_open_ = false;
  std::uint32_t last_pump_;  // tick count after the last pump
  std::uint32_t step_error_ = 0;  // the error of the last step Do gave up on
  unsigned held_pauses_left_ = 0;  // of the record's wait for held files
  platform::FileHandle held_folder_{};  // the folder the last hold took
  bool folder_missing_ = false;  // a folder of the record in hand was not there
};

}  // namespace

RunOutcome ApplyRecords(platform::PatchPlatform& platform, RunState& state) {
  NoObserver none;
  return Engine<NoObserver>(platform, state, none).Run();
}

RunOutcome ApplyRecords(platform::PatchPlatform& platform, RunState& state, RecordObserver& observer) {
  return Engine<RecordObserver>(platform, state, observer).Run();
}

}  // namespace patch
