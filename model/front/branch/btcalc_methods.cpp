// The small methods of the branch-target-calculation stage: the hand-over of
// a group to decode, its instruction-buffer and viewer stamps, the quartet
// count of a group cut by a taken branch, the delayed release of the
// in-flight counters, and the queue dumps.
#include <cstdio>

#include "kernel/method.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "model/front/branch/groups.hpp"
#include "model/inventory/steps.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace branch;

// Decode may take the group two cycles from now. With four threads it takes
// three, unless no older group waits and the decode-cache ghost is not busy.
void advance_to_decode(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  Decode_buf_save0_tag& g = current_group(ifu);
  const std::int64_t t = now();
  ifu.bbr_decode_ptr = fetch_slot(g);
  g.idu_bypassed = 0;
  if constexpr (CORVANE_THREADS == 4) {
    g.valid_time = t + 3;
    if (ifu.decode_count == ifu.btcalc_count && ifu.ghost_quad[t % 10].xt != t) {
      g.valid_time = t + 2;
      g.idu_bypassed = 2;
    }
  } else {
    g.valid_time = t + 2;
  }
}

// Visits the group's fetched instructions from its fetch slot in order, up to
// the end of the group, the first record with id 0 or at least `stop_id`, or
// just after a branch taken in the trace. False for a bad layout.
template <class Visit>
bool walk_fetched(ifetch_unit& ifu, Decode_buf_save0_tag& g, std::int64_t stop_id, Visit visit) {
  const std::optional<GroupSpan> span = group_span(g);
  if (!span) return false;
  ifu.total_sectors = span->total_sectors;
  ifu.end_slot = span->end_slot;
  for (ifu.br_btcalc_ptr = fetch_slot(g); ifu.br_btcalc_ptr < span->end_slot; ++ifu.br_btcalc_ptr) {
    Inst_tag& in = g.inst[ifu.br_btcalc_ptr];
    if (in.id == 0 || in.id >= stop_id) break;
    visit(in);
    if (in.br_type > 1 && in.actually_taken == 1) break;
  }
  return true;
}

// The cycle from which the group's instructions, and every internal operation
// of a cracked or millicoded one in the thread's ring, sit in the
// instruction buffer.
void assign_clb_valid_times(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  auto& tr = *deref<trace_read>(ifu.trace_read);
  const std::int64_t ready = now() + 1;
  auto stamp = [&](Inst_tag& in) {
    in.cycle_ibuf = ready;
    if (in.expand_max <= 1) return;
    for (std::int64_t id = in.id; id < in.id + in.expand_max; ++id) tr.I[id % ring::kSlots].cycle_ibuf = ready;
  };
  if (!walk_fetched(ifu, current_group(ifu), kWrongPath + 1, stamp)) return fail_unhandled();
}

// Viewer milestone 3 for every instruction, and internal operation, that
// passes the stage.
void assign_btcalc_times(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  const std::int64_t context = ifu.trace_if + 100;
  auto stamp = [context](const Inst_tag& in) {
    milestone(3, context, in.id);
    for (std::int64_t id = in.id + 1; id < in.id + in.expand_max; ++id) milestone(3, context, id);
  };
  if (!walk_fetched(ifu, current_group(ifu), kWrongPath, stamp)) return fail_unhandled();
}

// A group cut by a predicted-taken branch in slot br_decode_ptr keeps only the
// quad words up to that branch.
void update_buf_quartets(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  Decode_buf_save0_tag& g = current_group(ifu);
  const std::int64_t s = ifu.br_decode_ptr;
  std::int64_t& q = g.quartets_used;
  switch (q) {
    case 1:
      break;
    case 2:
      if (g.duble == 2) {
        if (static_cast<std::uint64_t>(s - fetch_slot(g)) <= 3) q = 1;
      } else if (g.duble == 0) {
        if (s < 4) q = 1;
      } else if (g.duble == 3) {
        if (s < 8) q = 1;
      } else {
        return fail_unhandled();
      }
      break;
    case 3:
      if (s <= 7)
        q = 1;
      else if (s <= 11)
        q = 2;
      break;
    case 4:
      if (s <= 3)
        q = 1;
      else if (s <= 7)
        q = 2;
      else if (s <= 11)
        q = 3;
      break;
    default: {
      const Inst_tag& in = g.inst[s & (kGroupSlots - 1)];
      std::fprintf(stderr, " update_buf_quartets %d id %d addr %8x t %f \n", static_cast<int>(q),
                   static_cast<int>(in.id), static_cast<unsigned>(in.iaddr), pass_time());
      std::fprintf(stderr, " backward_br %d end %d hold_ifar %d \n", static_cast<int>(ifu.backward_br),
                   static_cast<int>(ifu.backward_br_end), static_cast<int>(ifu.decode_cache_hold_ifar));
      std::fprintf(stderr, " btcalc_decode_buf use %d validt %d stager_count %d \n", static_cast<int>(g.used),
                   static_cast<int>(g.stager_valid_time), static_cast<int>(ifu.stager_count % kDecodeBufs));
      java_exit(pass_time());
    }
  }
}

// Releases the in-flight counts a flush deferred (in `ctr` and `link`) one
// cycle after the flush.
Task<> biq_ext_clear_on_bru(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  co_await wait_for(1);
  const auto& d = *c.data<ctrl>();
  ifu.number_br_link_ctr -= d.ctr;
  ifu.number_br_and_link -= d.link;
}

void print_biqs_i(Ctx c) {
  const auto& ifu = *c.self<ifetch_unit>();
  std::fprintf(stderr, "\n");
  std::fprintf(stderr, " BIQ  trace %d alloc %d balloc %d time %f \n", static_cast<int>(c.data<inst>()->trace),
               static_cast<int>(ifu.alloc_btag % kBiqEntries), static_cast<int>(ifu.alloc_btag), pass_time());
  for (int n = 0; n < kBiqEntries; ++n) {
    const My_BIQ_tag& q = ifu.BIQ[n];
    std::fprintf(stderr, " num %d used %d id %d btag %d type %d bl %d  tak %d \n", n, static_cast<int>(q.used),
                 static_cast<int>(q.id), static_cast<int>(q.btag), static_cast<int>(q.br_type),
                 static_cast<int>(q.branch_and_link), static_cast<int>(q.actually_taken));
  }
}

void print_biqs(Ctx c) {
  const auto& ifu = *c.self<ifetch_unit>();
  std::fprintf(stderr, " BIQ  alloc %d balloc %d time %f \n", static_cast<int>(ifu.alloc_btag % kBiqEntries),
               static_cast<int>(ifu.alloc_btag), pass_time());
  for (int n = 0; n < kBiqEntries; ++n) {
    const My_BIQ_tag& q = ifu.BIQ[n];
    std::fprintf(stderr, " num %d acq %d used %d id %d btag %d type %d bl %d  tak %d \n", n,
                 static_cast<int>(q.acquire_t), static_cast<int>(q.used), static_cast<int>(q.id),
                 static_cast<int>(q.btag), static_cast<int>(q.br_type), static_cast<int>(q.branch_and_link),
                 static_cast<int>(q.actually_taken));
  }
}

// Viewer milestone 316, 317 or 318 (by `dummy2`) of instruction `dummy1`,
// three cycles from now.
Task<> scroll_if5(Ctx c) {
  co_await wait_for(3);
  const auto& d = *c.data<ctrl>();
  if (d.dummy2 < 1 || d.dummy2 > 3) co_await unhandled_value();
  if (kScrollPrints) milestone(315 + d.dummy2, c.self<ifetch_unit>()->trace_if + 100, d.dummy1);
}

const bool defined = define_method<&advance_to_decode>(methods::ifetch_unit::advance_to_decode_ctrl) &&
                     define_method<&assign_clb_valid_times>(methods::ifetch_unit::assign_clb_valid_times_ctrl) &&
                     define_method<&assign_btcalc_times>(methods::ifetch_unit::assign_btcalc_times_ctrl) &&
                     define_method<&update_buf_quartets>(methods::ifetch_unit::update_buf_quartets_ctrl) &&
                     define_method<&biq_ext_clear_on_bru>(methods::ifetch_unit::biq_ext_clear_on_bru_ctrl) &&
                     define_method<&print_biqs_i>(methods::ifetch_unit::print_biqs_i_inst) &&
                     define_method<&print_biqs>(methods::ifetch_unit::print_biqs_ctrl) &&
                     define_method<&scroll_if5>(methods::ifetch_unit::scroll_if5_ctrl);

}  // namespace
}  // namespace model
