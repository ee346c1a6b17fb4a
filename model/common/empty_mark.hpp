// A per-cycle unit's knowledge that a table of its owner holds nothing. The
// unit's walk sets it on finding the table empty; every write that fills an
// entry drops it, and so does the unit's start. While it holds, the unit's
// cycle has no entry to read. It names the one owner it holds for by the
// owner's creation serial, which no later structure takes: a walk over
// another owner's table, or a new owner's at the same address, reads the
// table.
#pragma once

#include <cstdint>

#include "kernel/structures.hpp"

namespace model {

// One mark per table, told apart by the tag type.
template <class Tag>
struct EmptyMark {
  static bool known(const void* owner) { return serial_of(owner) == empty_serial; }
  static void set(const void* owner) { empty_serial = serial_of(owner); }
  static void drop() { empty_serial = 0; }

 private:
  inline static std::int32_t empty_serial = 0;  // serials start at 1
};

}  // namespace model
