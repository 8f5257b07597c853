// Work for each of a file's pieces, handed out in the order of the pieces,
// done on the workers a few pieces ahead of the caller: every piece has its
// work in one of a fixed set of slots, and a slot takes up new work only
// once the caller is done with the piece it held. Nothing is shared between
// slots, so no lock is needed; the caller reaches a slot only after joining
// its work.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/workers.h"

namespace patch_resource {

// Slot: a platform::Work with `void Prepare(std::size_t piece)`, which the
// ring calls on the caller's thread, in the order of the pieces, just before
// it starts the slot's work for that piece.
template <class Slot>
class PieceRing {
 public:
  // `make_slot()` gives each slot: a piece for every worker and one more,
  // which the caller works on meanwhile, never more than there are pieces
  // nor than `most_slots` (at least one).
  template <class MakeSlot>
  PieceRing(platform::Workers& workers, std::size_t pieces, std::size_t most_slots, MakeSlot make_slot)
      : workers_(workers), pieces_(pieces) {
    constexpr std::size_t kMostWorkers = 32;
    const std::size_t working = std::min<std::size_t>(std::max<std::uint32_t>(workers.Count(), 1), kMostWorkers);
    for (std::size_t i = std::min({working + 1, pieces, std::max<std::size_t>(most_slots, 1)}); i > 0; --i) {
      slots_.push_back(make_slot());
    }
    tokens_.resize(slots_.size());
    running_.resize(slots_.size(), false);
    for (std::size_t i = 0; i < slots_.size() && i < pieces_; ++i) Launch(i, i);
    launched_ = std::min(slots_.size(), pieces_);
  }
  ~PieceRing() {
    for (std::size_t i = 0; i < slots_.size(); ++i) JoinSlot(i);
  }
  PieceRing(const PieceRing&) = delete;
  PieceRing& operator=(const PieceRing&) = delete;

  // The slot of the next piece, its work done; null after the last piece.
  // It is the caller's until the next call.
  Slot* Next() {
    if (handed_out_ > 0 && launched_ < pieces_) {
      Launch((handed_out_ - 1) % slots_.size(), launched_);
      ++launched_;
    }
    if (handed_out_ == pieces_) return nullptr;
    const std::size_t slot = handed_out_++ % slots_.size();
    JoinSlot(slot);
    return slots_[slot].get();
  }

 private:
  void Launch(std::size_t slot, std::size_t piece) {
    slots_[slot]->Prepare(piece);
    tokens_[slot] = workers_.Start(*slots_[slot]);
    running_[slot] = true;
  }
  void JoinSlot(std::size_t slot) {
    if (!running_[slot]) return;
    workers_.Join(tokens_[slot]);
    running_[slot] = false;
  }

  platform::Workers& workers_;
  std::size_t pieces_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<platform::WorkToken> tokens_;
  std::vector<bool> running_;
  std::size_t launched_ = 0;
  std::size_t handed_out_ = 0;
};

}  // namespace patch_resource
