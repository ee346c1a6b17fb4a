/*
 * Claims the queue slot named by the unit's running alloc_btag, fills it from the branch, then
 * works out its predicted direction and target. The checks that can stall or reject come before
 * the entry and the counters are written, so a stalled branch can be tried again on the same slot.
 * The used flag goes through the mask helpers, whose counts the occupancy statistics later take
 * instead of walking the queue.
 */
#include "model/front/branch/biq.hpp"

#include "model/common/block_walk.hpp"
#include "model/common/host_stores.hpp"
#include "model/front/branch/biq_busy.hpp"

namespace model::branch {

namespace {

// The history snapshot a queue entry keeps for repair; the long TAGE history
// stays with the instruction.
void copy_repair_history(Flush_info_tag& to, const Flush_info_tag& from) {
  for (int i = 0; i < 4; ++i) to.ghist[i] = from.ghist[i];
  to.gclock = from.gclock;
  to.global_pattern = from.global_pattern;
  to.compress_flag = from.compress_flag;
  to.no_br_counter = from.no_br_counter;
  to.LK_stack[0] = from.LK_stack[0];
  to.LK_stack[1] = from.LK_stack[1];
  to.LK_popped = from.LK_popped;
  to.LK_active = from.LK_active;
}

// The entry's predicted direction and target. A branch that did not cut its
// group was not guessed taken: it falls through.
Bad set_predicted_target(ifetch_unit& ifu, My_BIQ_tag& q, Inst_tag& in) {
  if (in.bht_redirect == 0) {
    q.guess_taken = 0;
    q.target_addr = q.br_addr + 4;
    return {};
  }
  q.guess_taken = in.guess_info.guess_taken;
  if (q.guess_taken == 0) {
    q.target_addr = q.br_addr + 4;
    q.target_addr_up = in.target_addr_up;
    return {};
  }
  // Beyond 0, only 1 is a valid guess; another value is reported as bad before the guessed target
  // is copied.
  if (q.guess_taken != 1) return bad_here();
  q.target_addr = in.guess_info.target_addr;
  q.target_addr_up = in.guess_info.target_addr_up;
  const bool count_register = in.br_type > 5;
  if constexpr (CORVANE_THREADS != 4) {
    // A count-cache target lies in the branch's own upper address word.
    if (count_register && (in.update_cnt_cache == 3 || in.update_cnt_cache == 4)) {
      // Codes 3 and 4 both set the alternate upper word, but only 3 also replaces the upper word
      // of the prediction itself, in the entry and the instruction alike.
      in.guess_info.target_addr1_up = in.iaddr_d;
      if (in.update_cnt_cache == 3) q.target_addr_up = in.guess_info.target_addr_up = in.iaddr_d;
    }
  }
  // The lower address words agree and only the upper ones differ, so a comparison of target_addr
  // alone would call this taken count-register prediction correct.
  if (in.target_addr == in.guess_info.target_addr && count_register && in.actually_taken != 0 &&
      in.guess_info.target_addr_up != in.target_addr_up && in.id <= kWrongPath)
    ifu.bht_specs.resolve_addr = 0;
  return {};
}

}  // namespace

Allocation allocate_biq_entry(ifetch_unit& ifu, const Decode_buf_save0_tag& g, Inst_tag& in, ctrl& d, Bad& bad) {
  auto& bru = *deref<br_unit>(ifu.bru);
  auto& st = *deref<stat_>(ifu.stat_);
  // alloc_btag itself is never wrapped here, so slots are handed out in ring order and the full
  // tag tells apart successive users of one slot.
  const std::int64_t slot = ifu.alloc_btag % kBiqEntries;
  My_BIQ_tag& q = ifu.BIQ[slot];
  ptr_assign(&d.inst_1, header_of(&d), &in, header_of(&ifu));
  auto stall = [&](std::int64_t why) {
    ifu.btcalc_state = 1;
    ifu.btcalc_clb_hold = 1;
    d.u = why;
    return Allocation::stalled;
  };
  if (q.used != 0 && q.used != 1) {
    bad = bad_here();
    return Allocation::stalled;
  }
  if (q.used == 1) return stall(0);
  const bool link_or_count = in.br_type > 3;
  const bool links = in.branch_and_link != 0;
  // With 35 in flight the branch passes and makes 36; with 36 it stalls. A type above 3 that also
  // links must pass both limits and is counted in both.
  if (link_or_count && ifu.number_br_link_ctr + 1 > kInFlightLimit) return stall(1);
  if (links && ifu.number_br_and_link + 1 > kInFlightLimit) return stall(2);
  // The confidence indexes shared_biqs below, where element 4 is the total, so it must stay within
  // 0 to 3.
  if (in.br_confidence < 0 || in.br_confidence > 3) {
    bad = bad_here();
    return Allocation::stalled;
  }

  const std::int64_t t = now();
  st.biq_allocate += 1;
  in.btag = ifu.alloc_btag;
  if (link_or_count) ifu.number_br_link_ctr += 1;
  if (links) ifu.number_br_and_link += 1;
  ifu.last_biq_assign_time = t;
  set_biq_used(ifu, slot, 1);
  q.btag = ifu.alloc_btag;
  ifu.br_total_decodes += 1;
  ifu.br_decodes_this_cycle += 1;

  q.br_addr = in.iaddr;
  q.id = q.iid = in.id;
  q.br_type = in.br_type;
  q.branch_and_link = in.branch_and_link;
  q.actually_taken = in.actually_taken;
  q.actual_target_addr = in.target_addr;
  copy_in_line(q.guess_info, in.guess_info);
  q.br_confidence = in.br_confidence;
  q.br_confidence_t = t + 2;
  q.resolved_t = 0;
  // Must follow set_biq_used, which drops the old note and sets the mask bit, and the writes of
  // br_type, br_confidence and resolved_t, which the note captures.
  note_biq_entry(ifu, slot);
  q.acquire_t = t;
  q.ifar_address = g.previous_fetch_addr != 0 ? g.previous_fetch_addr : g.fetch_addr;
  q.btac_tag_h = g.btac_tag_h;
  q.btac_index_h = g.btac_index_h;
  q.path = g.path;
  bru.shared_biqs[4].count += 1;
  bru.shared_biqs[q.br_confidence].count += 1;
  copy_repair_history(q.flush_info, in.flush_info);
  // A bad guess leaves the entry taken and the tag advanced, so the result alone does not tell the
  // caller of it.
  bad = set_predicted_target(ifu, q, in);
  ifu.alloc_btag += 1;
  return Allocation::taken;
}

void record_biq_occupancy(ifetch_unit& ifu) {
  const auto& bru = *deref<br_unit>(ifu.bru);
  auto& st = *deref<stat_>(ifu.stat_);
  const std::int64_t t = ifu.trace_if;
  const TakenBiq taken = count_taken_biq(ifu);
  const std::int64_t used = taken.used;
  std::int64_t tage = 0;
  visit_busy_blocks<8>(bru.tage_biq, &Tage_biq_tag::iid,
                       [&](const Tage_biq_tag& e) { tage += e.iid != 0 && e.tra == t; });
  // Each row is a histogram indexed by the count: five used entries add one to bin 5 of row 4, and
  // an empty queue adds to bin 0.
  for (int k = 0; k < 3; ++k) st.BIQ[k][t][taken.by_confidence[k]].count += 1;
  st.BIQ[3][t][tage].count += 1;
  st.BIQ[4][t][used].count += 1;
  st.biq_count[t].count = used;
}

}  // namespace model::branch
