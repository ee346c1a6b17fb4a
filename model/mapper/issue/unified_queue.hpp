// What the FX/LS and the FP/VSX issue queues share of the unified queue: the
// position an entering op takes, the quad counts of an occupancy row, and the
// occupancy each queue's manager adds to the counts that dispatch tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/common/common.hpp"

namespace model::issue {

// The entering op's unified-queue position and its order among the ops
// dispatched with it (uniq_order); four threads take no position, only the
// order among the ops of their half dispatched this cycle.
void take_unified_position(kernel::Ctx c);

// A temp_q_count row's count of quad q (0 to 7). The quads are fields of
// their own, side by side: the field is reached from the row's own address,
// since an index from the first field's address reaches no other field, and
// the optimiser may take the others for untouched.
static_assert(std::is_standard_layout_v<Temp_q_count_tag>);
static_assert(offsetof(Temp_q_count_tag, side7) - offsetof(Temp_q_count_tag, side0) == 7 * sizeof(std::int64_t));
template <typename Row>  // Temp_q_count_tag, const or not
auto& quad_count(Row& row, std::int64_t q) {
  using Count = std::conditional_t<std::is_const_v<Row>, const std::int64_t, std::int64_t>;
  using Byte = std::conditional_t<std::is_const_v<Row>, const std::byte, std::byte>;
  Byte* const base = reinterpret_cast<Byte*>(&row) + offsetof(Temp_q_count_tag, side0);
  return *std::launder(reinterpret_cast<Count*>(base + q * static_cast<std::int64_t>(sizeof(std::int64_t))));
}

// Adds a queue's occupancy, the all-threads row of temp_q_count, to the
// counts per half and (not four threads) per quad.
void add_to_unified_counts(mapper& m, const Temp_q_count_tag& all);

}  // namespace model::issue
