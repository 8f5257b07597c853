#include "patch_program/engine.h"

#include <cstring>
#include <optional>

#include "patch_program/main.h"
#include "patch_program/output_buffer.h"
#include "patch_program/progress_window.h"

namespace patch {
namespace {

// Shown when the record's time stamp is not a calendar date, as the system
// reports a time it cannot convert (ERROR_INVALID_PARAMETER).
constexpr std::uint32_t kErrorInvalidParameter = 87;

// What the loop keeps for the record in hand.
struct RecordWork {
  bool skip = false;
  bool time_stamp_only = false;
  std::uint32_t result_crc = 0;
  std::uint32_t new_length = 0;
  std::uint64_t written = 0;  // 64 bits: commands may add up past any 32-bit length
  unsigned percent_shown = 0;
  std::size_t stream_position = 0;
  std::size_t end_of_payload = 0;  // no record starts at or past it
  std::optional<platform::FileHandle> output;
  std::size_t buffered = 0;  // bytes of output_buffer not yet written
  PathText temp_path;
  bool temp_path_fits = false;
};

class Engine {
 public:
  Engine(platform::PatchPlatform& platform, RunState& state)
      : platform_(platform), state_(state), window_(platform.ui) {}

  RunOutcome Run() {
    window_.Open();
    RunOutcome outcome = RecordLoop();
    ReleaseBlock(platform_.memory, state_.old_file);
    window_.Destroy();
    return outcome;
  }

 private:
  RunOutcome RecordLoop() {
    for (;;) {
      RecordWork work;
      ShowRecord(work);
      if (!DecideSource(work)) return RunOutcome::kStopped;
      Prepare(work);
      if (state_.header.Delete()) {
        // A missing target is no failure; the record has no stream.
        platform_.files.Delete(target());
      } else if (!ApplyStream(work)) {
        return RunOutcome::kStopped;
      }
      if (auto end = Advance(work)) return *end;
    }
  }

  // Takes the record's fields and shows the record in the window.
  void ShowRecord(RecordWork& work) {
    work.result_crc = state_.header.result_crc;
    work.new_length = state_.header.new_length;
    window_.ShowTarget(target());
    window_.ShowDescription(state_.header.description);
    window_.ShowPercent(0);
    window_.ResetBar();
  }

  // Whether the record is applied, read through (skip mode), or stops the run.
  bool DecideSource(RecordWork& work) {
    const RecordHeader& header = state_.header;
    if (header.source_crc != state_.source_crc && !header.NewFile() && !header.Delete()) {
      if (!header.Optional()) {
        platform_.ui.PumpMessages();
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
    work.end_of_payload = image().size() - 1;
    platform_.ui.PumpMessages();
  }

  // A record with a stream: open, write, complete the bar, finish the file.
  bool ApplyStream(RecordWork& work) {
    if (work.skip) window_.ShowSkipping();
    if (!OpenOutput(work)) return false;
    if (!work.time_stamp_only && !WriteCommands(work)) return false;
    AdvanceBar(work, 100);
    platform_.ui.PumpMessages();
    if (work.skip) return true;  // nothing was opened or written
    return FinishFile(work);
  }

  // Opens the temporary file, or the target itself for a time-stamp-only
  // record. Nothing is opened in skip mode.
  bool OpenOutput(RecordWork& work) {
    ByteCursor cursor(image(), work.stream_position);
    std::uint16_t first_word = 0;
    if (!cursor.ReadU16(first_word)) return Damaged(work);
    if (first_word == kTimeStampOnlyWord) {
      work.time_stamp_only = true;
      work.stream_position += kTimeStampOnlyLength;
      if (work.skip) return true;
      work.output = platform_.files.OpenForWritingInPlace(target());
      if (!work.output) {
        window_.Show(Box::kTargetOpenFailed, target());
        return false;
      }
    } else {
      if (work.skip) return true;
      if (work.temp_path_fits) work.output = platform_.files.CreateAlways(work.temp_path.view());
      if (!work.output) {
        window_.Show(Box::kTempOpenFailed, work.temp_path.view());
        return false;
      }
    }
    window_.ShowSize(work.new_length);
    return true;
  }

  // Every command, until the new length is reached.
  bool WriteCommands(RecordWork& work) {
    for (;;) {
      Command command;
      std::size_t next = 0;
      if (!ReadCommand(image(), work.stream_position, command, next)) return Damaged(work);
      if (!work.skip) {
        ByteView bytes = command.literal;
        if (command.copy) {
          // Only bytes of the old file may be copied, and only when there is one.
          if (!state_.old_file || !FitsInside(state_.old_file.size, command.copy_offset, command.length)) {
            return Damaged(work);
          }
          bytes = state_.old_file.view().subspan(command.copy_offset, command.length);
        }
        if (!Output(work, bytes)) return false;
      }
      work.stream_position = next;
      work.written += command.length;
      AdvanceBar(work, PercentOf(work));
      platform_.ui.PumpMessages();
      if (work.written >= work.new_length) return work.skip || FlushOutput(work);
      if (work.stream_position >= work.end_of_payload) return Damaged(work);
    }
  }

  // Adds a command's bytes to the output, writing out what is gathered first
  // when they do not fit.
  bool Output(RecordWork& work, ByteView bytes) {
    if (sizeof(output_buffer) - work.buffered < bytes.size() && !FlushOutput(work)) return false;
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

  // Whole percent written; a record with nothing to write is complete at once.
  static unsigned PercentOf(const RecordWork& work) {
    if (work.new_length == 0 || work.written >= work.new_length) return 100;
    return static_cast<unsigned>(work.written * 100 / work.new_length);
  }

  // One bar step and one percent text for every whole percent passed.
  void AdvanceBar(RecordWork& work, unsigned percent) {
    while (work.percent_shown < percent) {
      ++work.percent_shown;
      window_.StepBar();
      window_.ShowPercent(work.percent_shown);
    }
  }

  // Stamps, closes and verifies the new file, then puts it in place.
  bool FinishFile(RecordWork& work) {
    StampOutput(work);
    CloseOutput(work);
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
    if (!utc) {
      window_.ShowTimeStampFailure(kErrorInvalidParameter);
    } else if (!platform_.files.SetLastWriteTime(*work.output, *utc)) {
      window_.ShowTimeStampFailure(platform_.files.LastError());
    }
  }

  // Puts the temporary file in the target's place. The target path always
  // holds either the previous or the new version: a replacement without a
  // backup happens in one step, and a target already moved to its backup name
  // is moved back when the new file cannot take its place.
  bool ReplaceTarget(RecordWork& work) {
    std::string_view temp = work.temp_path.view();
    if (state_.header.NewFile()) return MoveIntoPlace(temp, false);
    if (state_.header.NoBackup()) return MoveIntoPlace(temp, true);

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
    if (found && !platform_.files.Delete(backup.view())) {
      window_.Show(Box::kBackupDeleteFailed, backup.view());
      return false;
    }
    if (!platform_.files.Move(target(), backup.view())) {
      window_.Show(Box::kBackupRenameFailed, backup.view());
      return false;
    }
    if (!platform_.files.Move(temp, target())) {
      platform_.files.Move(backup.view(), target());
      window_.Show(Box::kTargetRenameFailed, target());
      return false;
    }
    return true;
  }

  bool MoveIntoPlace(std::string_view temp, bool replacing) {
    bool moved = replacing ? platform_.files.MoveReplacing(temp, target()) : platform_.files.Move(temp, target());
    if (!moved) window_.Show(Box::kTargetRenameFailed, target());
    return moved;
  }

  // The end of the payload, the next record, or a damaged payload.
  std::optional<RunOutcome> Advance(RecordWork& work) {
    if (work.stream_position >= work.end_of_payload) {
      platform_.ui.PumpMessages();
      window_.Show(Box::kFinished);
      return RunOutcome::kFinished;
    }
    if (!MagicAt(image(), work.stream_position)) {
      window_.Show(Box::kPayloadDamaged);
      return RunOutcome::kStopped;
    }
    ReleaseBlock(platform_.memory, state_.old_file);
    state_.record_position = work.stream_position;
    switch (DecodeRecordHeader(platform_, state_, window_.handle())) {
      case DecodeResult::kShowDocument:
        window_.Show(Box::kShowingDocument);
        platform_.ui.ShellOpen(window_.handle(), target());
        return RunOutcome::kDocumentShown;
      case DecodeResult::kFailed:
        return RunOutcome::kStopped;
      case DecodeResult::kReady:
        break;
    }
    if (!LoadOldFile(platform_, state_)) return RunOutcome::kStopped;
    return std::nullopt;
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

  ByteView image() const { return state_.program.view(); }
  std::string_view target() const { return state_.target_path.view(); }

  platform::PatchPlatform& platform_;
  RunState& state_;
  ProgressWindow window_;
};

std::size_t NameStart(std::string_view path) {
  std::size_t backslash = FindLastBackslash(path);
  return backslash == std::string_view::npos ? 0 : backslash + 1;
}

}  // namespace

RunOutcome ApplyRecords(platform::PatchPlatform& platform, RunState& state) { return Engine(platform, state).Run(); }

bool MakeTempPath(std::string_view target_path, PathText& temp_path) {
  return temp_path.Assign({target_path.data(), NameStart(target_path)}) && temp_path.Append("UPDATE.TMP");
}

bool MakeBackupPath(std::string_view target_path, PathText& backup_path) {
  // Everything from the name's first dot on is replaced. A trail byte is
  // never 0x2E, so the first dot found is a real one.
  std::size_t end = NameStart(target_path);
  while (end < target_path.size() && target_path[end] != '.') ++end;
  bool fits = backup_path.Assign({target_path.data(), end});
  return fits && backup_path.Append(".OLD");
}

}  // namespace patch
