// A per-cycle unit's knowledge that a table of its owner holds nothing. The
// unit's walk sets it on finding the table empty; every write that fills an
// entry drops it, and so does the unit's start. While it holds, the unit's
// cycle has no entry to read. It names the one owner it holds for: a walk
// over another owner's table reads the table.
#pragma once

namespace model {

// One mark per table, told apart by the tag type.
template <class Tag>
struct EmptyMark {
  static bool known(const void* owner) { return owner == empty_owner; }
  static void set(const void* owner) { empty_owner = owner; }
  static void drop() { empty_owner = nullptr; }

 private:
  inline static const void* empty_owner = nullptr;
};

}  // namespace model
