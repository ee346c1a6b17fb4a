// Side records of the model's structures, one per structure, kept beside them
// and found by the structure's creation serial (never reused, and never 0), so
// that a new structure at a freed one's address starts with a fresh record.
// There is room for N structures; a further one takes the place of the oldest,
// whose record starts afresh if it comes back.
#pragma once

#include <cstdint>

#include "kernel/structures.hpp"

namespace model {

template <class Record, int N>
class BySerial {
 public:
  // The record of `structure` (a structure's user part); start(record) makes
  // a new one ready.
  template <class Start>
  Record& of(const void* structure, Start start) {
    const std::int32_t serial = serial_of(structure);
    for (Slot& s : slots_)
      if (s.serial == serial) return s.record;
    Slot& s = slots_[taken_++ % N];
    s.serial = serial;
    start(s.record);
    return s.record;
  }

 private:
  struct Slot {
    std::int32_t serial = 0;
    Record record{};
  };
  Slot slots_[N];
  int taken_ = 0;
};

}  // namespace model
