/*
 * Gives an op its order among the ops dispatched with it, and adds per-side op counts to the
 * unified queue's totals. kFourThreads decides both: it takes the order from a running count per
 * half and skips slot assignment, while otherwise the order follows from the op's slot.
 */
#include "model/mapper/dispatch/process_callees.hpp"
#include "model/mapper/issue/unified_queue.hpp"

#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/mapper/issue/issue_words.hpp"
#include "model/mapper/operands/built_calls.hpp"

namespace model::issue {
namespace {

// The second op of a store pair shares the first's order.
void order_in_half(mapper& m, inst& op) {
  // Sides 0 and 1 share the first counter, sides 2 and 3 the second.
  std::int64_t& count = m.all_side_count[op.myside / 2].count;
  const bool second_of_pair = op.access == 2 && (unit_class(op.etype) == 4 || (op.issue_flag & 0x200) != 0) &&
                              (op.issue_flag & 0x4) == 0;
  // With count at 2, a first op takes 2 and leaves 3; its second takes 3 - 1 = 2 and leaves the
  // count alone, so the next op gets 3. This relies on the first having been counted immediately
  // before in the same half.
  op.uniq_order = second_of_pair ? count - 1 : count++;
}

}  // namespace

void take_unified_position(kernel::Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& op = *c.data<inst>();
  if (kFourThreads) {
    order_in_half(m, op);
  } else {
    run_built_here<methods::mapper::assign_slot_inst, &assign_slot>(c);
    // A failed step returns before uniq_order is written.
    if (kernel::failed()) return;
    run_built_here<methods::mapper::log_slot_inst, &log_slot>(c);
    if (kernel::failed()) return;
    // Slots 0, 1, 2 give orders 0, 1, 2, and slot 3 starts again at 0.
    op.uniq_order = op.groop_slot % 3;
  }
  if (issue_gate(stat_of(m)))
    std::fprintf(stderr, "UNIQ_ORDER %d - id %d trace %d myside %d myslot %d groop_slot %d issue_flag %8x at %f\n",
                 static_cast<int>(op.uniq_order), static_cast<int>(op.id), static_cast<int>(op.trace),
                 static_cast<int>(op.myside), static_cast<int>(op.myslot), static_cast<int>(op.groop_slot),
                 static_cast<unsigned>(op.issue_flag), kernel::pass_time());
}

void add_to_unified_counts(mapper& m, const Temp_q_count_tag& all) {
  if constexpr (kFourThreads) {
    // Even and odd sides are summed here, unlike the other branch: side counts 1, 2, 3, 4 add 4
    // and 6 here, 3 and 7 there.
    m.unified_queue_count[0].count += all.side0 + all.side2;
    m.unified_queue_count[1].count += all.side1 + all.side3;
  } else {
    m.unified_queue_count[0].count += all.side0 + all.side1;
    m.unified_queue_count[1].count += all.side2 + all.side3;
    const std::int64_t quads[] = {all.side0, all.side1, all.side2, all.side3};
    for (int q = 0; q < 4; ++q) m.unified_queue_quad[q].count += quads[q];
  }
}

}  // namespace model::issue
