/*
 * Reads the text of a record list into records, or into one error that names its line. Settings
 * above the first heading are defaults; those below a heading belong to its record. They are
 * stored as text with their lines and parsed only when the next heading or the end of the text
 * closes the record, since a record's own value has to be weighed against the defaults first.
 * Records are closed in the order listed, because a record without an old file takes the one that
 * an earlier record left for the same target.
 */
#include "tools/patch_maker/record_list.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <map>

#include "tools/patch_maker/record_chains.h"
#include "tools/shift_jis/shift_jis.h"

namespace patch_maker {
namespace {

namespace format = patch::format;

// The keys each kind takes; defaults take all but target, old and new.
bool KindTakes(RecordKind kind, std::string_view key) {
  // These keys suit every kind. The others depend on the kind, and Find asks here again before it
  // uses a default: a default time is passed over by a delete record, while a time of its own is
  // an error in Setting.
  if (key == "target" || key == "description" || key == "folder" || key == "version") return true;
  switch (kind) {
    case RecordKind::kPatch: return key == "old" || key == "new" || key == "flags" || key == "time";
    case RecordKind::kTimeStampOnly: return key == "old" || key == "new" || key == "flags" || key == "time";
    case RecordKind::kNewFile: return key == "new" || key == "time";
    case RecordKind::kDelete:
    case RecordKind::kShowDocument: return false;
  }
  return false;
}

// The flags that mean something to a kind of record (the engine's reading of
// its flags byte); a record that sets others itself is refused.
std::uint8_t FlagsThatCount(RecordKind kind) {
  // Used as a mask: bits outside it are an error when the record gives them itself, and are taken
  // out with a warning when they come from the defaults.
  switch (kind) {
    case RecordKind::kPatch: return format::kOptionalFlag | format::kNoBackupFlag;
    case RecordKind::kTimeStampOnly: return format::kOptionalFlag;
    case RecordKind::kNewFile:
    case RecordKind::kDelete:
    case RecordKind::kShowDocument: break;
  }
  return 0;
}

// Why flags mean nothing to a kind of record.
std::string_view WhyFlagsMeanNothing(RecordKind kind) {
  switch (kind) {
    case RecordKind::kPatch: break;
    case RecordKind::kTimeStampOnly: return "a time-stamp record replaces no file, so it keeps no backup";
    case RecordKind::kNewFile: return "a new-file record passes over a file that is there and replaces none";
    case RecordKind::kDelete: return "a delete record passes over a missing file and keeps no backup";
    case RecordKind::kShowDocument: return "a show-document record only ends the run";
  }
  return {};
}

// The words come in the order of the table, joined by commas; a bit that has no word there adds
// nothing.
std::string FlagWordsOf(std::uint8_t flags) {
  std::string words;
  for (const format::FlagWord& flag : format::kFlagWords) {
    if (flags & flag.bit) words += (words.empty() ? "" : ", ") + std::string(flag.word);
  }
  return words;
}

// Lets Setting tell a misspelt key from one that the kind of record does not take. A new key has
// to be added both here and in KindTakes, or every record refuses it.
bool IsKnownKey(std::string_view key) {
  constexpr std::array<std::string_view, 8> kKeys = {"target", "old", "new", "flags", "time", "description", "folder",
                                                     "version"};
  return std::find(kKeys.begin(), kKeys.end(), key) != kKeys.end();
}

// A carriage return is taken off the end only, which is what lets lines ending in CR LF through,
// as the split is at the line feed.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Takes off one pair of quotes and leaves those inside alone. Setting trims before it calls this,
// so quotes are the way to keep blanks at either end of a value. A single quote mark is not a
// pair, hence the length of at least 2.
std::string Unquote(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return std::string(value);
}

// from_chars reports success when it stops at a character it cannot use, so the test of the end is
// what refuses "12x". An empty text, a leading blank and a number too large for the type fail by
// the error code.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// The flags a list may give by word: "optional, no-backup", or with their
// bits, "optional (0x01) and no-backup (0x02)".
std::string ListedFlagWords(bool with_bits) {
  std::vector<std::string> words;
  for (const format::FlagWord& flag : format::kFlagWords) {
    if ((flag.bit & format::kListedFlagBits) == 0) continue;
    // Just large enough: a blank, two brackets and 0x with two digits are 7 characters, and the
    // closing null is the eighth.
    char bit[8];
    std::snprintf(bit, sizeof bit, " (0x%02X)", flag.bit);
    words.push_back(flag.word + (with_bits ? std::string(bit) : std::string()));
  }
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The words are gathered first because the joint depends on whether the last one is next:
    // "and" stands before it when bits are shown, a comma otherwise.
    text += (i == 0 ? "" : with_bits && i + 1 == words.size() ? " and " : ", ") + words[i];
  }
  return text;
}

// "optional, no-backup", "none", or a number such as 0x01.
bool ParseFlags(std::string_view text, std::uint8_t& flags, std::string& error) {
  flags = 0;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    unsigned value = 0;
    const auto digits = text.substr(2);
    const auto [end, code] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // Digits must fill the rest of the text: "0x" alone, "0x1g" and "0x100" are all refused, while
    // "0x00" passes and means the same as none.
    if (code != std::errc() || end != digits.data() + digits.size() || value > 0xFF) {
      error = "flags: \"" + std::string(text) + "\" is not a byte";
      return false;
    }
    if (value & ~unsigned{format::kListedFlagBits}) {
      error = "flags: only " + ListedFlagWords(true) + " may be given; the kind of record comes from its heading";
      return false;
    }
    flags = static_cast<std::uint8_t>(value);
    return true;
  }
  std::size_t at = 0;
  bool any = false;
  // A comma, a blank or a tab each ends a word, so "optional, no-backup" yields an empty word
  // between the comma and the blank, which is skipped.
  while (at < text.size()) {
    const std::size_t end = text.find_first_of(", \t", at);
    const std::string_view word = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (word.empty()) continue;
    // Kept apart from the flags, since "none" leaves them 0 and is still an answer; a text of
    // separators alone is not.
    any = true;
    const auto named = std::find_if(std::begin(format::kFlagWords), std::end(format::kFlagWords),
                                    [&](const format::FlagWord& f) { return f.word == word; });
    // A word of the table that a list may not give fails with the same message as an unknown one.
    if (named != std::end(format::kFlagWords) && (named->bit & format::kListedFlagBits) != 0) {
      flags |= named->bit;
    } else if (word != "none") {
      error = "flags: unknown flag \"" + std::string(word) + "\" (expected none, " + ListedFlagWords(false) + ")";
      return false;
    }
  }
  if (!any) {
    error = "flags: empty (write none)";
    return false;
  }
  return true;
}

// The month must be 1 to 12, as it indexes the table. 2000 is a leap year by the rule of 400, 1900
// is not by the rule of 100.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// "new", or "YYYY-MM-DD HH:MM:SS".
bool ParseTime(std::string_view text, std::optional<payload_writer::TimeStamp>& time, std::string& error) {
  // No time is stored for "new"; FinishRecord then demands a new file of a time-stamp record, to
  // take the time from.
  if (text == "new") {
    time.reset();
    return true;
  }
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The length is tested first, so the fixed positions after it all lie inside the text.
  const bool shaped = text.size() == 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ' && text[13] == ':' &&
                      text[16] == ':' && ParseNumber(text.substr(0, 4), year) && ParseNumber(text.substr(5, 2), month) &&
                      ParseNumber(text.substr(8, 2), day) && ParseNumber(text.substr(11, 2), hour) &&
                      ParseNumber(text.substr(14, 2), minute) && ParseNumber(text.substr(17, 2), second);
  if (!shaped) {
    error = "time: \"" + std::string(text) + "\" is neither new nor YYYY-MM-DD HH:MM:SS";
    return false;
  }
  // The month is tested before the day, because DaysInMonth may only be called with a valid one.
  if (year < 1601 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    error = "time: \"" + std::string(text) + "\" is not a valid date and time";
    return false;
  }
  time = payload_writer::TimeStamp{static_cast<std::uint16_t>(year), static_cast<std::int8_t>(month),
                                   static_cast<std::int8_t>(day),   static_cast<std::int8_t>(hour),
                                   static_cast<std::int8_t>(minute), static_cast<std::int8_t>(second)};
  return true;
}

// "major.minor", each a byte, at most format version 104.
bool ParseVersion(std::string_view text, std::uint8_t& major, std::uint8_t& minor, std::string& error) {
  const std::size_t dot = text.find('.');
  unsigned high = 0, low = 0;
  // Splits at the first dot, so "1.4.2" fails: "4.2" is not wholly a number.
  if (dot == std::string_view::npos || !ParseNumber(text.substr(0, dot), high) ||
      !ParseNumber(text.substr(dot + 1), low) || high > 255 || low > 255) {
    error = "version: \"" + std::string(text) + "\" is not major.minor (such as 1.4)";
    return false;
  }
  const unsigned version = format::FormatVersion(static_cast<std::uint8_t>(high), static_cast<std::uint8_t>(low));
  if (!format::VersionAccepted(version)) {
    error = "version: format version " + std::to_string(version) + " is above " +
            std::to_string(format::kNewestVersion) + ", which the patch program refuses";
    return false;
  }
  // Written only once the version is accepted; a refused text leaves both as they were.
  major = static_cast<std::uint8_t>(high);
  minor = static_cast<std::uint8_t>(low);
  return true;
}

// The settings a record or the defaults have been given.
struct Settings {
  // The line is kept because a value is parsed long after it was read: a default that proves wrong
  // when a record uses it is reported at the default's own line.
  std::map<std::string, std::pair<std::string, int>> values;  // key -> value, line
};

// Parse sends each line to Heading or Setting, and FinishRecord turns the gathered settings into a
// record. After the first failure nothing more is read. Parse moves the result out at the end, so
// a Parser serves for one text.
class Parser {
 public:
  RecordList Parse(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a UTF-8 byte order mark
    int line_number = 0;
    std::size_t at = 0;
    // The last line may lack a line feed: it sets the position to one past the size, which ends
    // the loop. For "a\nb" the lines start at 0 and 2, and the position then becomes 4.
    while (at <= text.size() && result_.error.empty()) {
      const std::size_t end = text.find('\n', at);
      const std::string_view line = Trim(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
      at = end == std::string_view::npos ? text.size() + 1 : end + 1;
      ++line_number;
      // A # opens a comment only at the start of a line, after blanks; later in a line it is part
      // of the value.
      if (line.empty() || line.front() == '#') continue;
      if (line.front() == '[') {
        Heading(line, line_number);
      } else {
        Setting(line, line_number);
      }
    }
    // No heading follows the last record to close it.
    if (result_.error.empty()) FinishRecord();
    // Waits for the last record, so that one warning can name them all.
    if (result_.error.empty()) WarnOfFlagsLeftOut();
    if (result_.error.empty() && result_.records.empty()) result_.error = "the record list holds no record";
    if (!result_.error.empty()) {
      // The caller gets a whole list or an error, never the records from before the error.
      result_.records.clear();
      result_.warnings.clear();
    }
    return std::move(result_);
  }

 private:
  void Fail(int line, const std::string& message) {
    // The first error stays, so a failure that follows from it cannot replace it.
    if (result_.error.empty()) result_.error = "line " + std::to_string(line) + ": " + message;
  }

  void Heading(std::string_view line, int line_number) {
    // Closes the record before this heading while kind_ and line_ still describe it, so its errors
    // come before any error in the heading.
    FinishRecord();
    if (!result_.error.empty()) return;
    // Also refuses a line of "[" alone, so the size() - 2 below cannot wrap.
    if (line.back() != ']') return Fail(line_number, "a heading must end with ]");
    const std::string_view name = Trim(line.substr(1, line.size() - 2));
    const auto kind = std::find_if(std::begin(format::kKindWords), std::end(format::kKindWords),
                                   [&](const format::KindWord& k) { return k.word == name; });
    if (kind == std::end(format::kKindWords)) {
      return Fail(line_number,
                  "unknown record kind [" + std::string(name) + "] (expected patch, new-file, delete, time-stamp or "
                  "show-document)");
    }
    // FinishRecord above has already added the previous record, so the last one in the list is the
    // one just before this heading.
    if (!result_.records.empty() && result_.records.back().kind == RecordKind::kShowDocument) {
      return Fail(line_number, "no record may follow a show-document record: the patch program never reads past it");
    }
    open_ = true;
    kind_ = kind->kind;
    line_ = line_number;
    // Only the record's own settings start afresh; the defaults hold for the whole list.
    record_ = {};
  }

  void Setting(std::string_view line, int line_number) {
    // The first equals sign divides the line, so the value may hold others.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return Fail(line_number, "expected key = value or a [heading]");
    const std::string key(Trim(line.substr(0, equals)));
    const std::string value = Unquote(Trim(line.substr(equals + 1)));
    if (!IsKnownKey(key)) return Fail(line_number, "unknown key \"" + key + "\"");
    // No record is open only before the first heading: a later heading that closes one opens the
    // next or fails, which ends the parse.
    Settings& settings = open_ ? record_ : defaults_;
    if (!open_ && (key == "target" || key == "old" || key == "new")) {
      return Fail(line_number, "\"" + key + "\" belongs to a record: put it below a [heading]");
    }
    if (open_ && !KindTakes(kind_, key)) {
      return Fail(line_number, "a " + std::string(format::WordOf(kind_)) + " record takes no \"" + key + "\"");
    }
    // Looks in one place only: a record may give again what the defaults give, but neither may
    // give a key twice.
    if (settings.values.contains(key)) return Fail(line_number, "\"" + key + "\" is given twice");
    settings.values[key] = {value, line_number};
  }

  // The record's value, else the default's, else nothing.
  const std::pair<std::string, int>* Find(const std::string& key) const {
    // A record's own value wins even when it is empty: "folder =" in a record turns a default
    // folder off.
    if (auto it = record_.values.find(key); it != record_.values.end()) return &it->second;
    if (KindTakes(kind_, key)) {
      if (auto it = defaults_.values.find(key); it != defaults_.values.end()) return &it->second;
    }
    return nullptr;
  }

  // The record's own flags, which must all mean something to it, else the
  // defaults' that do; the others are named in a warning at the end.
  bool Flags(ListedRecord& record) {
    std::string error;
    if (const auto own = record_.values.find("flags"); own != record_.values.end()) {
      if (!ParseFlags(own->second.first, record.flags, error)) {
        Fail(own->second.second, error);
      } else if (record.flags & ~FlagsThatCount(kind_)) {
        Fail(own->second.second, "flags: " + FlagWordsOf(record.flags & ~FlagsThatCount(kind_)) +
                                     " has no effect on a " + format::WordOf(kind_) + " record");
      }
      return result_.error.empty();
    }
    // Looked up directly and not through Find, which would hide the default from the kinds that
    // take no flags, and they could not be named in the warning.
    const auto defaults = defaults_.values.find("flags");
    if (defaults == defaults_.values.end()) return true;
    if (!ParseFlags(defaults->second.first, record.flags, error)) {
      Fail(defaults->second.second, error);
      return false;
    }
    // With the default "optional, no-backup", a time-stamp record keeps optional, and no-backup is
    // noted for the warning.
    if (const std::uint8_t left_out = record.flags & ~FlagsThatCount(kind_)) {
      flags_left_out_.push_back({line_, kind_, left_out});
      record.flags &= FlagsThatCount(kind_);
    }
    return true;
  }

  // One warning for the default flags that some records could not take.
  void WarnOfFlagsLeftOut() {
    if (flags_left_out_.empty()) return;
    std::string records, reasons;
    for (const FlagsLeftOut& left : flags_left_out_) {
      records += (records.empty() ? "" : ", ") + std::string("line ") + std::to_string(left.line) + " (" +
                 format::WordOf(left.kind) + ": " + FlagWordsOf(left.flags) + ")";
      const std::string why(WhyFlagsMeanNothing(left.kind));
      // Records of one kind share a reason, which is given once.
      if (reasons.find(why) == std::string::npos) reasons += "; " + why;
    }
    // The default flags are sure to be there, since only they put anything in flags_left_out_.
    result_.warnings.push_back("line " + std::to_string(defaults_.values.at("flags").second) +
                               ": the default flags mean nothing to the records of " + records +
                               ", which are made without them" + reasons);
  }

  void FinishRecord() {
    // The first heading, and the end of a list without headings, have no record to close.
    if (!open_) return;
    open_ = false;
    ListedRecord record;
    record.line = line_;
    record.kind = kind_;
    std::string error;
    const auto* target = Find("target");
    if (target == nullptr || target->first.empty()) return Fail(line_, "the record has no target");
    record.target = target->first;
    if (const auto* v = Find("description")) record.description = v->first;
    if (const auto* v = Find("folder")) record.folder = v->first;
    // With no version given here or in the defaults, the record keeps the version that
    // ListedRecord starts with.
    if (const auto* v = Find("version"); v && !ParseVersion(v->first, record.major, record.minor, error)) {
      return Fail(v->second, error);
    }
    // Has to follow the reading of both folder and version, and counts a default folder like the
    // record's own.
    if (!record.folder.empty() && !format::HasDestinationFolder(format::FormatVersion(record.major, record.minor))) {
      return Fail(line_, "a folder needs format version 1.1 or higher; version " + std::to_string(record.major) + "." +
                             std::to_string(record.minor) + " records have no folder");
    }
    if (!Flags(record)) return;
    if (const auto* v = Find("time"); v && !ParseTime(v->first, record.time, error)) return Fail(v->second, error);
    if (const auto* v = Find("new")) record.new_file = v->first;
    if (const auto* v = Find("old")) record.old_file = v->first;

    // Needs the folder and target set above, as the two together name the chain.
    const std::string chain_key = ChainKey(record);
    if ((kind_ == RecordKind::kPatch || kind_ == RecordKind::kNewFile) && record.new_file.empty()) {
      return Fail(line_, "the record has no new file");
    }
    if ((kind_ == RecordKind::kPatch || kind_ == RecordKind::kTimeStampOnly) && record.old_file.empty()) {
      const auto it = leaves_.find(chain_key);
      // An empty entry is one that a delete record cleared: the target was known, but no file is
      // left to patch.
      if (it == leaves_.end() || it->second.empty()) {
        return Fail(line_, "the record has no old file, and no earlier record leaves one for " + record.target);
      }
      // After a new-file record with new = v1, a patch record with new = v2 and no old gets v1 as
      // its old file and leaves v2 for the next.
      record.old_file = it->second;
    }
    // A time of "new" counts as none here, since ParseTime leaves it empty.
    if (kind_ == RecordKind::kTimeStampOnly && !record.time && record.new_file.empty()) {
      return Fail(line_, "a time-stamp record needs a time, or a new file to take it from");
    }
    // Notes what the target holds for later records, after this one has taken its own old file
    // from the same entry.
    switch (kind_) {
      case RecordKind::kPatch:
      case RecordKind::kNewFile: leaves_[chain_key] = record.new_file; break;
      // Only the time changes, so the next record finds the old file's contents.
      case RecordKind::kTimeStampOnly: leaves_[chain_key] = record.old_file; break;
      case RecordKind::kDelete: leaves_[chain_key].clear(); break;
      case RecordKind::kShowDocument: break;
    }
    result_.records.push_back(std::move(record));
  }

  struct FlagsLeftOut {
    int line;
    RecordKind kind;
    std::uint8_t flags;
  };

  RecordList result_;
  std::vector<FlagsLeftOut> flags_left_out_;  // of the records that could not take the default flags
  Settings defaults_;
  Settings record_;
  bool open_ = false;
  RecordKind kind_ = RecordKind::kPatch;
  // The heading's line, for errors about something missing, which has no line of its own.
  int line_ = 0;
  std::map<std::string, std::string> leaves_;  // folder\target -> the file it holds after the records so far
};

}  // namespace

RecordList ParseRecordList(std::string_view text) { return Parser().Parse(text); }

std::string ChainKey(const ListedRecord& record) {
  // A text with no code page 932 form is refused when the record is made;
  // until then it stands for itself.
  const auto folder = shift_jis::Utf8ToCp932(record.folder), target = shift_jis::Utf8ToCp932(record.target);
  // Folder and target fall back separately, so one may be converted while the other stands as it
  // was written.
  return TargetKey(folder ? *folder : record.folder, target ? *target : record.target);
}

}  // namespace patch_maker
