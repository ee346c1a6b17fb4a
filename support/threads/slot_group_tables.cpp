#include <cstdio>
#include <cstdlib>

#include "kernel/parms/run_parameters.hpp"
#include "model/front/decode/decode_rules.hpp"
#include "support/threads/group_rules.hpp"
#include "support/threads/thread_groups.hpp"

namespace {

// A dispatch-slot table of one register side: each slot names the thread
// group whose rename rails it serves, and a target mapped through a slot of
// another group stops the run at dispatch.
struct TableSide {
  GroupRule rule;
  const char* table;
  decltype(model::mapper::slot_grup) model::mapper::*slots;
};

constexpr TableSide kSides[] = {
    {kGprGroups, "slot_grup", &model::mapper::slot_grup},
    {kFprGroups, "slot_grup_fpr", &model::mapper::slot_grup_fpr},
};

// An operation takes the unified-mapper and rename rails of its dispatch
// slot, so two positions of one decode group on one slot leave the second
// operation an emptied rail and stop the run at its first target.
void check_own_slot(int fetch_group, int position, const model::mapper& map) {
  const std::int64_t slot = map.grup_slot[fetch_group][position].slot;
  for (int earlier = 0; earlier < position; ++earlier) {
    if (map.grup_slot[fetch_group][earlier].slot != slot) continue;
    std::fprintf(stderr,
                 " grup_slot[%d][%d].slot = %d ??? position %d of the decode group of fetch group %d takes dispatch "
                 "slot %d, which position %d takes too (grup_slot[%d][%d].slot); each position needs a slot of its "
                 "own, whose rename rails its operation takes at dispatch\n",
                 fetch_group, position, static_cast<int>(slot), position, fetch_group, static_cast<int>(slot), earlier,
                 fetch_group, earlier);
    std::exit(1);
  }
}

}  // namespace

void check_slot_group_tables(int thread, const model::mapper& map) {
  if constexpr (CORVANE_THREADS == 4) return;  // slots are rails there, with no tables
  const kernel::RunParameters& p = kernel::run_parameters;
  const int fetch_group = calc_trace_grup_ifu(thread);
  // The non-branch positions a decode group of single width fills.
  for (int position = 0; position < model::decode::kRules.nonbranch_slots; ++position) {
    check_own_slot(fetch_group, position, map);
    const std::int64_t slot = map.grup_slot[fetch_group][position].slot;
    for (const TableSide& s : kSides) {
      const int group = s.rule.group_of(thread);
      const std::int64_t served = (map.*s.slots)[slot].trace_grup_slot;
      if (served == group) continue;
      std::fprintf(stderr,
                   " %s = %d ??? it puts thread %d in thread group %d, but position %d of its decode group "
                   "(fetch group %d, trace_grup_alg_ifu = %d) takes dispatch slot %d (grup_slot[%d][%d].slot), "
                   "which %s[%d].trace_grup_slot gives thread group %d\n",
                   s.rule.name, p.*s.rule.value, thread, group, position, fetch_group, p.trace_grup_alg_ifu,
                   static_cast<int>(slot), fetch_group, position, s.table, static_cast<int>(slot),
                   static_cast<int>(served));
      std::exit(1);
    }
  }
}
