// What the engine tells of each record it has done with: its fate and where
// it ends. The shipped program has no observer; the patch maker's dry run
// takes its predictions from one.
#pragma once

#include <cstddef>

namespace patch {

// In this order the front end reads them (platform/quiet_protocol.h).
enum class RecordFate : unsigned char {
  kApplied,     // rebuilt and put in place, or only re-stamped
  kPassedOver,  // read through in skip mode; nothing changed
  kCreated,     // a new-file record made its file
  kDeleted,     // a delete record removed its target, or found none
  kStopped,     // the run stopped at this record
  kEnded,       // a show-document record ended the run
};

class RecordObserver {
 public:
  // `position` is where the record begins in the program's file, `end`
  // where the next record must begin; the record that stopped or ended the
  // run, which none follows, gives its own position. A record's fate is
  // told after the boxes of its work, before the box that ends the run.
  virtual void Decided(std::size_t position, RecordFate fate, std::size_t end) = 0;

 protected:
  ~RecordObserver() = default;
};

}  // namespace patch
