#include "tools/patch_maker/delta_search.h"

#include <algorithm>
#include <array>
#include <limits>

namespace patch_maker {
namespace {

using payload_writer::CommandStream;
using payload_writer::kLongestCommand;

constexpr std::uint32_t kCopyCost = 6;
constexpr std::uint32_t kLiteralHeaderCost = 2;
constexpr std::uint32_t kUnreachable = std::numeric_limits<std::uint32_t>::max() / 2;
constexpr std::uint32_t kNotACopy = std::numeric_limits<std::uint32_t>::max();

// One command of a parse, by its place in the new file.
struct Piece {
  std::uint32_t start;
  std::uint32_t length;
  bool copy;
  std::uint32_t offset;  // in the old file, for a copy
};

// Writes pieces as commands, joining neighbours that continue each other: two
// literal runs side by side, or copies of adjacent runs of the old file.
class Emitter {
 public:
  Emitter(CommandStream& stream, ByteView new_file) : stream_(stream), new_(new_file) {}

  void Add(const Piece& piece) {
    if (pending_.length > 0 && pending_.copy == piece.copy &&
        (piece.copy ? pending_.offset + pending_.length == piece.offset : true)) {
      pending_.length += piece.length;
      return;
    }
    Flush();
    pending_ = piece;
  }

  void Flush() {
    if (pending_.length == 0) return;
    if (pending_.copy) {
      stream_.Copy(pending_.offset, pending_.length);
    } else {
      stream_.Literal(new_.subspan(pending_.start, pending_.length));
    }
    pending_ = {};
  }

 private:
  CommandStream& stream_;
  ByteView new_;
  Piece pending_{};
};

// The optimal parse of new_file[begin, end): a copy of any prefix of the match
// found at a position, or literal bytes, at the least total cost. Because
// the cheapest cost of a prefix never falls as the prefix grows, the best
// copy that ends at a position is the one that starts earliest among those
// reaching it; a queue of starts with growing reach finds it in constant time.
//
// The tables are made once for the largest window and reused: every entry a
// window reads is written by it first.
struct ParseTables {
  explicit ParseTables(std::size_t positions)
      : match_offset(positions), match_length(positions), best(positions + 1), literal(positions + 1),
        copy_from(positions + 1), run_starts(positions + 1) {}

  std::vector<std::uint32_t> match_offset;
  std::vector<std::uint16_t> match_length;
  // best[j]: least cost of the window's first j bytes; literal[j]: the same
  // with a literal run still open at its end.
  std::vector<std::uint32_t> best, literal;
  std::vector<std::uint32_t> copy_from;  // where the copy that ends at j starts, or kNotACopy
  std::vector<std::uint8_t> run_starts;  // whether the literal run that ends at j starts at j - 1
  std::vector<std::uint32_t> starts;     // copy starts with growing reach
};

// The match at each position of the window, cut at its end, into
// tables.match_offset and tables.match_length.
void FindMatches(const OldFileIndex& index, ByteView new_file, std::uint32_t begin, std::uint32_t end,
                 const DeltaOptions& options, ParseTables& tables) {
  const std::uint32_t size = end - begin;
  auto& match_offset = tables.match_offset;
  auto& match_length = tables.match_length;
  // Between two edits the new file usually continues at the same distance
  // from the old one as before the edit (code moved as a whole), so the
  // alignments of recent matches are tried before the index is searched.
  Match followed{};
  std::uint32_t covered_until = 0;  // the end of the last match of follow_length or more
  std::array<std::int64_t, 4> recent_shifts{};
  std::size_t shifts_known = 0;
  for (std::uint32_t i = 0; i < size; ++i) {
    const std::uint32_t at = begin + i;
    const ByteView text = new_file.subspan(at);
    const auto longest = static_cast<std::uint32_t>(std::min<std::size_t>(kLongestCommand, text.size()));
    Match match{followed.offset, std::min(followed.length, longest)};
    for (std::size_t k = 0; k < shifts_known && match.length < options.follow_length; ++k) {
      const std::int64_t offset = std::int64_t{at} + recent_shifts[k];
      if (offset < 0 || offset >= static_cast<std::int64_t>(index.old_size())) continue;
      const std::uint32_t length = index.MatchAt(static_cast<std::uint32_t>(offset), text, longest);
      if (length > match.length) match = {static_cast<std::uint32_t>(offset), length};
    }
    // A match that runs into the old file's end may continue elsewhere.
    const bool cut_by_old_end = match.length < longest && match.offset + match.length == index.old_size();
    if ((match.length < options.follow_length && at >= covered_until) || cut_by_old_end) {
      const std::int64_t hint = std::int64_t{at} + (shifts_known > 0 ? recent_shifts[0] : 0);
      const auto near = static_cast<std::uint32_t>(std::clamp<std::int64_t>(hint, 0, index.old_size()));
      const Match found = index.Longest(text, longest, near);
      if (found.length > match.length) match = found;
    }
    match_offset[i] = match.offset;
    match_length[i] = static_cast<std::uint16_t>(std::min(match.length, end - at));
    followed = match.length > 1 ? Match{match.offset + 1, match.length - 1} : Match{};
    const std::int64_t shift = std::int64_t{match.offset} - at;
    if (match.length >= options.follow_length) covered_until = std::max(covered_until, at + match.length);
    if (match.length >= options.follow_length && (shifts_known == 0 || recent_shifts[0] != shift)) {
      std::copy_backward(recent_shifts.begin(), recent_shifts.end() - 1, recent_shifts.end());
      recent_shifts[0] = shift;
      shifts_known = std::min(shifts_known + 1, recent_shifts.size());
    }
  }
}

// The least cost of each prefix of the window's `size` bytes, and how it ends:
// tables.best, literal, copy_from and run_starts from the matches found.
void CheapestParse(std::uint32_t size, ParseTables& tables) {
  const auto& match_length = tables.match_length;
  auto& best = tables.best;
  auto& literal = tables.literal;
  auto& copy_from = tables.copy_from;
  auto& run_starts = tables.run_starts;
  auto& starts = tables.starts;
  starts.clear();
  std::size_t head = 0;
  best[0] = 0;
  literal[0] = kUnreachable;
  for (std::uint32_t j = 0;; ++j) {
    if (j > 0) {
      while (head < starts.size() && starts[head] + match_length[starts[head]] < j) ++head;
      std::uint32_t by_copy = kUnreachable;
      if (head < starts.size()) by_copy = best[starts[head]] + kCopyCost;
      if (by_copy <= literal[j]) {
        best[j] = by_copy;
        copy_from[j] = starts[head];
      } else {
        best[j] = literal[j];
        copy_from[j] = kNotACopy;
      }
    }
    if (j == size) break;
    if (match_length[j] > 1 &&
        (head == starts.size() || j + match_length[j] > starts.back() + match_length[starts.back()])) {
      starts.push_back(j);
    }
    const std::uint32_t extend = literal[j] + 1, open = best[j] + kLiteralHeaderCost + 1;
    literal[j + 1] = std::min(extend, open);
    run_starts[j + 1] = open < extend;
  }
}

// The cheapest parse's pieces, in the order of the new file, walked back from
// the window's end.
std::vector<Piece> PiecesOf(std::uint32_t begin, std::uint32_t size, const ParseTables& tables) {
  const auto& copy_from = tables.copy_from;
  const auto& run_starts = tables.run_starts;
  std::vector<Piece> pieces;
  for (std::uint32_t j = size; j > 0;) {
    if (copy_from[j] != kNotACopy) {
      const std::uint32_t from = copy_from[j];
      pieces.push_back({begin + from, j - from, true, tables.match_offset[from]});
      j = from;
    } else {
      std::uint32_t k = j;
      while (!run_starts[k]) --k;
      pieces.push_back({begin + k - 1, j - (k - 1), false, 0});
      j = k - 1;
    }
  }
  std::reverse(pieces.begin(), pieces.end());
  return pieces;
}

std::vector<Piece> ParseWindow(const OldFileIndex& index, ByteView new_file, std::uint32_t begin,
                               std::uint32_t end, const DeltaOptions& options, ParseTables& tables) {
  FindMatches(index, new_file, begin, end, options, tables);
  CheapestParse(end - begin, tables);
  return PiecesOf(begin, end - begin, tables);
}

}  // namespace

CommandStream MakeCommandStream(const OldFileIndex& old_index, ByteView new_file, const DeltaOptions& options) {
  CommandStream stream;
  if (new_file.empty()) return stream.Literal({});
  Emitter emitter(stream, new_file);
  const auto size = static_cast<std::uint32_t>(new_file.size());
  std::uint32_t position = 0;
  ParseTables tables(std::min<std::size_t>(size, std::size_t{options.window} + options.overlap));
  while (position < size) {
    const std::uint32_t window_end = size - position > options.window ? position + options.window : size;
    const std::uint32_t parse_end = size - window_end > options.overlap ? window_end + options.overlap : size;
    const std::vector<Piece> pieces = ParseWindow(old_index, new_file, position, parse_end, options, tables);
    // Keep what starts inside the window; the overlap is parsed again with
    // the next window, from the first piece that was not kept.
    for (const Piece& piece : pieces) {
      if (parse_end < size && piece.start >= window_end) break;
      emitter.Add(piece);
      position = piece.start + piece.length;
    }
  }
  emitter.Flush();
  return stream;
}

CommandStream MakeLiteralStream(ByteView new_file) {
  CommandStream stream;
  return stream.Literal(new_file);
}

}  // namespace patch_maker
