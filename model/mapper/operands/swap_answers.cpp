/*
 * Polls the swap mailboxes of one operation's sources and takes each answer once, by clearing both
 * the mailbox's id and the source's request mark; unless the answer is the killed mark, the entry
 * it names then goes into the source and, where there is one, into the queue's record of the same
 * slot.
 */
#include "model/mapper/operands/swap_answers.hpp"

#include <cstdio>

#include "model/mapper/operands/register_pools.hpp"

namespace model::operands {

bool take_swap_answers(mapper& map, inst& op, Read_tag* queue, const char* unit) {
  const stat_& st = stat_of(map);
  for (int k = 0; k < kSourceSlots; ++k) {
    Inst_read_tag& source = op.read[k];
    if (source.swap_requested != 1) continue;  // nearly every source: no swap asked
    const Rename_entry_tag* sar = entry_of(source.rename);
    if (sar == nullptr || sar->not_in_amc != 1) continue;
    auto* box = static_cast<Swap_mailbox_tag*>(source.swap_box.addr);
    if (box == nullptr || box->iid != op.id || box->ttrace != op.trace) continue;
    // An answer counts only from its own cycle on: with `new_index_time` 100, a call at cycle 99
    // leaves the request standing and one at cycle 100 takes it.
    if (box->new_index == kSwapOpen || static_cast<std::int64_t>(cycle()) < box->new_index_time) continue;
    const std::int64_t index = box->new_index;
    box->iid = 0;
    source.swap_requested = 0;
    if (in_print_window(st) && st.amc_debug != 0)
      std::fprintf(stderr, "OBSERVE SWAP %s - id %d -trace %d reg %d index %d at %f\n", unit,
                   static_cast<int>(op.id), static_cast<int>(op.trace), static_cast<int>(sar->arch_reg),
                   static_cast<int>(index), time_now());
    if (index == kSwapKilled) continue;
    Rename_entry_tag* fresh = swapped_entry(map, op, *sar, index);
    if (fresh == nullptr) return false;
    const bool holds = fresh->arch_reg == sar->arch_reg && fresh->valid == 1 && fresh->trace_reg == op.trace;
    ptr_assign(&source.rename, header_of(&op), fresh, header_of(&map));
    // The source is re-pointed even if the entry is invalid or names another register or thread,
    // but then with writer id 0.
    source.inst_wid = holds ? fresh->wid : 0;
    if (queue == nullptr) continue;
    ptr_assign(&queue[k].rename, header_of(&map), source.rename.addr, source.rename.hdr);
    queue[k].inst_wid = source.inst_wid;
  }
  return true;
}

}  // namespace model::operands
