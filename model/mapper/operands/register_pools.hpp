// The rename pools of the register classes, as one table: which pool holds a
// class's entries, how it is split by thread group, its allocation count,
// and what happens to an entry freed when a younger writer finishes.
#pragma once

#include <cstdint>
#include <span>

#include "model/mapper/operands/operand_records.hpp"

namespace model::operands {

// How a pool is split between thread groups.
enum class GroupBy : std::uint8_t { None, Gpr, Vsx };

struct PoolClass {
  std::int64_t reg_class;     // unified register number / 100
  GroupBy group_by;
  bool stop_dealloc;          // an entry marked `stop_dealloc` stays allocated
  bool unified_mapper;        // the class is mapped through the unified mapper
  std::int64_t free_delay;    // cycles from the finish until a freed entry can be taken
  std::int64_t free_delay_4;  // the same in the four-thread core
  std::span<Rename_entry_tag> (*entries)(mapper&, std::int64_t group);
  std::int64_t& (*used)(mapper&, std::int64_t group);
};

// The class's row, or null for a class with no pool (7, and 9 upward).
const PoolClass* pool_class(std::int64_t reg_class);

// The thread group of the operation whose entries a class uses.
std::int64_t pool_group(const PoolClass& pc, const inst& op);

// A swap mailbox's answers beside an entry index: none yet, and the swap
// killed (the SAR bypass then reads the value at issue).
inline constexpr std::int64_t kSwapOpen = 1000, kSwapKilled = 1001;

// Entry `index` of the pool that holds the old entry's class (general or
// floating point) for the operation's group: the entry a finished swap of the
// old entry's value answered with. Null for an index outside the pool.
Rename_entry_tag* swapped_entry(mapper& map, const inst& op, const Rename_entry_tag& old, std::int64_t index);

}  // namespace model::operands
