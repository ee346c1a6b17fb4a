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
    return slots_[find(serial_of(structure), start)].record;
  }

  // The same for a caller that names its structure by a small number (below
  // N): the slot where that number's record was last found is tried first,
  // so a record is found in one test however many structures are kept.
  template <class Start>
  Record& of(const void* structure, int number, Start start) {
    const std::int32_t serial = serial_of(structure);
    int& last = last_found_[number];
    if (slots_[last].serial != serial) last = find(serial, start);
    return slots_[last].record;
  }

 private:
  struct Slot {
    std::int32_t serial = 0;
    Record record{};
  };

  // The slot of the record with this serial, taken afresh if there is none.
  template <class Start>
  int find(std::int32_t serial, Start start) {
    for (int k = 0; k < N; ++k)
      if (slots_[k].serial == serial) return k;
    const int k = taken_++ % N;
    slots_[k].serial = serial;
    start(slots_[k].record);
    return k;
  }

  Slot slots_[N];
  int last_found_[N] = {};
  int taken_ = 0;
};

}  // namespace model
