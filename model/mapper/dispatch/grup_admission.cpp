// The admission test of a dispatch group, made by its leading op: the
// serialization scoreboards, the FPSCR and NON rename counts, a free
// completion-table entry, the BIQ and the branch and CR queues, the LRQ and
// SRQ shares, the stall windows, the fixed-point, unified, floating-point and
// vector issue queues with the mapping limit, the stall windows again and
// the rename rails. The first test that fails books its row and rejects;
// then the test gives up the attempt or goes back to its loop head (builds
// whose reject answers false) or repeats from the failed test's retry point.
#include <algorithm>
#include <bit>
#include <iterator>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/common/flush_codes.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/admission.hpp"
#include "model/mapper/dispatch/dispatch_build.hpp"
#include "model/mapper/dispatch/gct_sets.hpp"
#include "model/mapper/dispatch/rail_tests.hpp"
#include "model/mapper/dispatch/registers.hpp"
#include "model/mapper/dispatch/uniq_places.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/fx_taken.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace dispatch;

// Where a test sequence starts: the loop head and the retry points.
enum class Step { head, scoreboards, gct, biq, lrq, srq, windows, second_window };

// A failed test: its reject row, where it retries when the reject answers
// true, whether an answer of false gives up the attempt (return) or starts
// over (restart), the flag lowered before the retry, whether the retry
// first checks for a flush, and the test as the reject may retry it itself
// (admission.hpp: a retry that starts at the test, after a flush check, with
// no flag lowered).
struct Failure {
  RejectRow row;
  Step retry;
  bool restart;
  std::int64_t mapper::*lowered;
  bool flush_check;
  StillFails repeat;
};

// The completion-table test as the reject repeats it.
bool gct_entry_free(const mapper& map);
bool no_free_gct_entry(const Dispatch& d) { return !gct_entry_free(*d.map); }

constexpr Failure kSerialization{kOwnReason, Step::scoreboards, false, nullptr, true, nullptr};
constexpr Failure kGct{{2, 14, 50}, Step::gct, false, nullptr, true, &no_free_gct_entry};
static_assert(kGct.retry == Step::gct && kGct.lowered == nullptr && kGct.flush_check,
              "the reject's own retry starts at the test, after a flush check");
constexpr Failure kBiq{{9, 15, 54}, Step::biq, false, nullptr, false, nullptr};
constexpr Failure kBranchQueue{{9, 16, 54}, Step::biq, false, nullptr, false, nullptr};
constexpr Failure kBiqFill{{9, 15, 0}, Step::biq, false, nullptr, false, nullptr};
constexpr Failure kCrQueue{{9, 17, 55}, Step::biq, false, nullptr, false, nullptr};
constexpr Failure kLrq{{3, 18, 51}, Step::lrq, false, nullptr, false, nullptr};
constexpr Failure kSrq{{4, 19, 52}, Step::srq, false, nullptr, false, nullptr};
constexpr Failure kWindows{kOwnReason, Step::windows, false, &mapper::lj_vmx_issue_q, false, nullptr};
constexpr Failure kFxQueue{{5, 20, 53}, Step::windows, true, &mapper::lj_fx_issue_q, false, nullptr};
constexpr Failure kUnifiedQueues{{5, 21, 53}, Step::windows, true, &mapper::lj_fx_issue_q, false, nullptr};
constexpr Failure kMappingLimit{{6, 22, 69}, Step::windows, true, &mapper::lj_fp_issue_q, false, nullptr};
constexpr Failure kFpQueue{{6, 23, 56}, Step::windows, true, &mapper::lj_fp_issue_q, false, nullptr};
constexpr Failure kVmxQueue{{10, 23, 57}, Step::windows, true, &mapper::lj_vmx_issue_q, false, nullptr};
constexpr Failure kSecondWindows{kOwnReason, Step::second_window, true, &mapper::lj_vmx_issue_q, true, nullptr};
constexpr Failure kRails{{}, Step::windows, true, &mapper::lj_rename, false, nullptr};  // row by class

constexpr std::int64_t kQueuePositions = 10;  // positions of a queue a group may start in
constexpr std::int64_t kCrPositions = 8;
constexpr std::int64_t kSlotMax = 28;
constexpr std::int64_t kRegClasses = std::extent_v<decltype(Grup_tag::reg_type)>;

// Whether n entries fit in positions 0 .. P-1 of a queue before its first
// occupied position; sets the queue's start position for the group's ops and
// leaves in op.z the count a walk of the positions from 0 leaves (n counted
// down at each free one). `first_held(limit)` gives the lowest occupied
// position below limit, or limit: no position past it is read.
template <class FirstHeld>
bool queue_fits(inst& op, std::int64_t n, std::int64_t P, std::int64_t& start, FirstHeld first_held) {
  if constexpr (kFourThreads) {
    // The walk stops where the count reaches 0: the first n positions.
    const std::int64_t h = first_held(n >= 1 ? std::min(n, P) : P);
    if (n >= 1 && n <= h) {
      op.z = 0;
      start = n - 1;
      return true;
    }
    op.z = n - h;
    return false;
  }
  // The walk counts down to 0 (a count of 0 or less stays) and ends at the
  // first occupied position, below which the ops end.
  const std::int64_t h = first_held(P);
  op.z = n > h ? n - h : std::min<std::int64_t>(n, 0);
  if (h == P) {
    start = P - 1;
    return true;
  }
  if (op.z > 0) return false;
  start = h - 1;
  return true;
}

// The first-occupied search of a queue whose positions are read one by one.
template <class Occupied>
auto by_position(Occupied occupied) {
  return [occupied](std::int64_t limit) {
    std::int64_t s = 0;
    while (s < limit && !occupied(s)) ++s;
    return s;
  };
}

// Asked every cycle a group is held, mostly of a full table: only the
// entries in the table's kept set of those not valid are read (GctSets, told
// of every write of an entry's `valid`), so a full table costs a word, not a
// line of every entry.
bool gct_entry_free(const mapper& map) {
  for (std::uint32_t left = GctSets::of(map).not_valid; left != 0; left &= left - 1) {
    const Cmpl_tag& e = map.cmpl[std::countr_zero(left)];
    if (e.valid == 0 && reached(e.ready_time + 1)) return true;
  }
  return false;
}

// The lowest of the FX/LS queue's positions below limit where either half
// holds an op, limit when none does. Only the positions with a taken bit are
// read (issue::FxTaken: every entry that holds an id has its bit), not an
// entry line of each half at every position.
std::int64_t first_fx_held(const mapper& map, std::int64_t limit) {
  static_assert(kQueuePositions < 64, "the positions lie in the taken bits' first word");
  const issue::FxTaken& taken = issue::fx_taken(map);
  for (std::uint64_t bits = (taken.half[0].word[0] | taken.half[1].word[0]) & ((std::uint64_t{1} << limit) - 1);
       bits != 0; bits &= bits - 1) {
    const int s = std::countr_zero(bits);
    if (fx_entry(map, 0, s).iid != 0 || fx_entry(map, 1, s).iid != 0) return s;
  }
  return limit;
}

// The FX/LS queue positions the group's scan covers: the positions a group may
// start in, or as many as the group needs when it needs more. The address and
// data operations of an FP store each take a position (they do not share one
// as a fixed-point store's do), so a one-thread group of six FP stores needs
// 12; started at the top of the usual positions, its ops would run past
// position 0. It starts at its count less one instead, once every position
// below that is free. A group has at most 16 ops: the span stays within the
// taken bits' first word.
std::int64_t fx_scan_positions(const Grup_tag& g) {
  static_assert(std::extent_v<decltype(Grup_tag::op)> < 64, "a group's ops lie in the taken bits' first word");
  return std::max(g.fx_issues, kQueuePositions);
}

// The room an LRQ or SRQ test finds: the thread's share of the capacity (the
// whole capacity with one active thread) against the count that goes with it.
bool queue_short(const Dispatch& d, std::int64_t needed, std::int64_t core_count, std::int64_t thread_count) {
  inst& op = *d.op;
  op.w = kBuild.lsq_margin;
  const std::int64_t n = d.map->ifetch_number_of_traces;
  op.x = n == 1 ? kBuild.capacity : kBuild.capacity / n;
  op.y = n == 1 ? core_count : thread_count;
  return needed != 0 && op.x < op.y + op.w;
}

// The entries the group needs on the two unified queues (four threads:
// sides 0 and 2, and 1 and 3); a first attempt counts a need of 1 to 3 as 3.
bool unified_queues_full(const Dispatch& d, const Grup_tag& g) {
  const mapper& map = *d.map;
  inst& op = *d.op;
  auto need = [&g](int side) { return g.fx_side_issues[side].count + g.fp_side_issues[side].count; };
  op.x = kFourThreads ? need(0) + need(2) : need(0) + need(1);
  op.v = kFourThreads ? need(1) + need(3) : need(2) + need(3);
  if (map.first_try_dsp != 0) {
    if (op.x >= 1 && op.x <= 3) op.x = 3;
    if (op.v >= 1 && op.v <= 3) op.v = 3;
  }
  const std::int64_t q0 = map.unified_queue_count[0].count;
  const std::int64_t q1 = map.unified_queue_count[1].count;
  if (debug(*d.st, d.st->issue_debug > 4))
    std::fprintf(stderr, "testing DSP id %d trace %d with x %d v %d a %d b %d at %f\n", w(op.id),
                 w(op.trace), w(op.x), w(op.v), w(q0), w(q1), pass_time());
  if (q0 + op.x <= kBuild.uniq_limit && q1 + op.v <= kBuild.uniq_limit) return false;
  op.z = q0;
  op.w = q1;
  return true;
}

// Whether the members of the group from the testing op on, in their order,
// take places that cannot all be filled (the members before it have
// dispatched): a place dispatch takes is filled again by the next cycle's
// refill, so a second group of one cycle in the same half finds the places
// the first one took.
bool places_run_out(const Grup_tag& g, std::int64_t first, Uniq_buffer_tag (&places)[2][kPlaces]) {
  for (std::int64_t k = first; k < g.number && k < static_cast<std::int64_t>(std::size(g.op)); ++k) {
    const Op_tag& m = g.op[k];
    const std::int64_t half = m.my_side / 2;
    if (m.iid == 0 || m.own_uniq == 0 || half < 0 || half > 1) continue;
    const PlaceChoice c = choose_place(g, m.slot, half, places[half]);
    if (c.place < 0) return true;
    places[half][c.place].index = kEmptyPlace;
  }
  return false;
}

// The group holds while a member would find its pre-picked place of the
// unified queue empty. A group that would run out of places of a whole
// buffer as well is not held: no refill would let it pass.
bool uniq_places_short(const Dispatch& d, const Grup_tag& g) {
  if constexpr (kFourThreads) return false;
  const mapper& map = *d.map;
  const std::int64_t first = d.op->op_number;
  Uniq_buffer_tag places[2][kPlaces];
  std::copy(&map.uniq_buffer[0][0], &map.uniq_buffer[0][0] + 2 * kPlaces, &places[0][0]);
  if (!places_run_out(g, first, places)) return false;
  for (auto& half : places)
    for (Uniq_buffer_tag& place : half) place.index = 0;
  return !places_run_out(g, first, places);
}

Task<bool> test_grup_properties(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  co_await group_record(d);
  mapper& map = *d.map;
  inst& op = *d.op;
  stat_& st = *d.st;
  Grup_tag& g = *d.group();
  const int t = d.t();
  trace_line(d, "fresh test dispatch");
  Step step = Step::head;
  // The rails' failure, whose row names the failing class.
  Failure rails_failure = kRails;
  for (;;) {
    // The failed test's constant, pointed at: a copy made at each test
    // would be a block of code of its own on the held group's way.
    const Failure* failed = nullptr;
    switch (step) {
      case Step::head:
        trace_line(d, "loop test dispatch");
        co_await call(methods::mapper::clear_lj_inst, c.object);
        if (g.ggtag != op.gtag) {
          op.x = map.grup_next[t].next_grup;
          op.y = g.ggtag;
          std::fprintf(stderr, " first inst id %d tr %d couldnt find grup gtag %d ggtag %d next_grup %d time %f \n",
                       w(op.id), w(op.trace), w(op.gtag), w(op.y), w(op.x), pass_time());
          co_await call(methods::mapper::look_at_grups_inst, c.object);
          stop_run();
        }
        map.lj_serialize = 1;
        map.start_dsp_sb_wait = now();
        if (d.flushed()) co_await end_dispatch(d);
        [[fallthrough]];

      case Step::scoreboards: {
        if (!scoreboards_pass(d) && !co_await test(methods::mapper::test_scoreboards_inst, c.object)) {
          failed = &kSerialization;
          break;
        }
        map.lj_serialize = 0;
        map.lj_rename = 1;
        st.lj_rename_pool = 0;
        // Of the eight classes only the FPSCR and NON counts are tested; op.y
        // and op.reg are left as a walk of all eight leaves them, without a
        // read of the other classes' lines.
        bool room = true;
        for (std::int64_t y = kFpscr; y <= kNon && room; ++y) {
          if (g.reg_type[y].nwrite == 0) continue;
          op.y = y;
          op.reg = g.reg_type[y].nwrite;
          room = co_await test(methods::mapper::test_reg_inst, c.object);
        }
        if (!room) {
          step = Step::head;
          continue;
        }
        op.y = kRegClasses - 1;
        op.reg = g.reg_type[kRegClasses - 1].nwrite;
        map.lj_rename = 0;
        st.lj_rename_pool = 0;
        map.lj_cmpl = 1;
        if (d.flushed()) co_await end_dispatch(d);
      }
        [[fallthrough]];

      case Step::gct:
        if (!gct_entry_free(map)) {
          failed = &kGct;
          break;
        }
        map.lj_cmpl = 0;
        trace_line(d, "pass GCT dispatch");
        map.lj_biq = 1;
        [[fallthrough]];

      case Step::biq: {
        bool held = false;
        if (g.num_branches != 0) {
          for (int v = 0; v < static_cast<int>(std::size(g.has_branch)) && !held; ++v) {
            if (g.has_branch[v].iid == 0) continue;
            op.x = g.has_branch[v].iid;
            held = !co_await test(methods::ifetch_unit::check_biq_inst, map.traces[v].ifu);
          }
        }
        if (held) {
          if (op.expand_seq == 1) co_await hold_flush(d, flush_code::kBiqShort, &mapper::lj_biq);
          if (debug(st, st.gct_debug > 1))
            std::fprintf(stderr, "id %d reject on BIQ trace %d at %f\n", w(op.id), w(op.trace), pass_time());
          failed = &kBiq;
          break;
        }
        if (g.num_branches != 0 &&
            !queue_fits(op, g.num_branches, kQueuePositions, map.grup_br_issue_q_start,
                        by_position([&map](std::int64_t s) { return map.br_slot[s].iid != 0; }))) {
          failed = &kBranchQueue;
          break;
        }
        if (st.biq_count[t].count > kBuild.biq_threshold) {
          op.x = op.id;
          if (co_await test(methods::ifetch_unit::biq_full_since_me_inst, map.traces[t].ifu)) {
            if (op.expand_seq == 1) co_await hold_flush(d, flush_code::kBiqShort, &mapper::lj_biq);
            failed = &kBiqFill;
            break;
          }
        }
        if (g.has_cr_logicals != 0 &&
            !queue_fits(op, g.has_cr_logicals, kCrPositions, map.grup_cr_issue_q_start,
                        by_position([&map](std::int64_t s) { return map.cr_slot[s].iid != 0; }))) {
          failed = &kCrQueue;
          break;
        }
      }
        [[fallthrough]];

      case Step::lrq:
        map.lj_biq = 0;
        map.lj_load_q_used = 1;
        if (d.flushed()) co_await end_dispatch(d);
        if (queue_short(d, g.loads, d.dcache()->load_q_used, map.flush[t].lrq_used)) {
          failed = &kLrq;
          break;
        }
        [[fallthrough]];

      case Step::srq:
        map.lj_load_q_used = 0;
        map.lj_store_q_used = 1;
        if (d.flushed()) co_await end_dispatch(d);
        if (queue_short(d, g.stores, d.dcache()->store_q_used, d.dcache()->complete[t].srq_used)) {
          failed = &kSrq;
          break;
        }
        map.lj_store_q_used = 0;
        [[fallthrough]];

      case Step::windows:
        if (d.flushed()) co_await end_dispatch(d);
        op.v = 0;
        if (!co_await test(methods::mapper::test_delay_dispatch_inst, c.object)) {
          map.lj_vmx_issue_q = 1;
          failed = &kWindows;
          break;
        }
        op.v = 0;
        for (int k = 0; k < 4; ++k) g.fx_issue[k].slot_max = kSlotMax;
        map.lj_fx_issue_q = 1;
        if (d.flushed()) co_await end_dispatch(d);
        if (g.fx_issues != 0 &&
            !queue_fits(op, g.fx_issues, fx_scan_positions(g), map.grup_fx_issue_q_start,
                        [&map](std::int64_t limit) { return first_fx_held(map, limit); })) {
          failed = &kFxQueue;
          break;
        }
        if (unified_queues_full(d, g)) {
          failed = &kUnifiedQueues;
          break;
        }
        map.lj_fx_issue_q = 0;
        if (!reached(map.issued_too_many_uniq_xtime + 1)) {
          map.lj_fp_issue_q = 1;
          failed = &kMappingLimit;
          break;
        }
        for (int k = 0; k < 4; ++k) g.fp_issue[k].slot_max = kSlotMax;
        op.v = 0;
        if (d.flushed()) co_await end_dispatch(d);
        map.lj_fp_issue_q = 1;
        if (g.fp_issues != 0 &&
            !queue_fits(op, g.fp_issues, kQueuePositions, map.grup_fp_issue_q_start,
                        by_position([&map](std::int64_t s) { return map.fp_slot[s].iid != 0; }))) {
          failed = &kFpQueue;
          break;
        }
        map.lj_fp_issue_q = 0;
        map.lj_vmx_issue_q = 1;
        for (op.v = 0; op.v < 4; ++op.v) {
          op.z = 3 - op.v;
          if ((g.vmx_shared_issue[op.v].slot != 0 && map.vmx_shared_slot[op.z].iid != 0) ||
              (g.vmx_private_issue[op.v].slot != 0 && map.vmx_private_slot[op.z].iid != 0))
            break;
        }
        if (op.v < 4) {
          failed = &kVmxQueue;
          break;
        }
        map.lj_vmx_issue_q = 0;
        [[fallthrough]];

      case Step::second_window: {
        if (!co_await test(methods::mapper::test_delay_dispatch_inst, c.object)) {
          map.lj_vmx_issue_q = 1;
          failed = &kSecondWindows;
          break;
        }
        trace_line(d, "pass queues dispatch");
        const RailTest rails = test_rails(d);
        if (rails.outcome == RailTest::no_rule) co_await fail(15, here());
        if (rails.outcome == RailTest::empty) {
          rails_failure.row = rails.row;
          failed = &rails_failure;
          break;
        }
        trace_line(d, "pass regs dispatch");
        // Last, so that a group it holds would have dispatched otherwise.
        if (uniq_places_short(d, g)) {
          map.lj_fx_issue_q = 1;
          failed = &kUnifiedQueues;
          break;
        }
        trace_line(d, "pass all dispatch");
        g.assign_time = now();
        co_return true;
      }
    }

    if (!co_await reject(d, failed->row, failed->repeat)) {
      if (!failed->restart) co_return false;
      step = Step::head;
      continue;
    }
    if (failed->lowered != nullptr) map.*failed->lowered = 0;
    if (failed->lowered == &mapper::lj_rename) st.lj_rename_pool = 0;
    if (failed->flush_check && d.flushed()) co_await end_dispatch(d);
    step = failed->retry;
  }
}

const bool defined = define_method<&test_grup_properties>(methods::mapper::test_grup_properties_inst);

}  // namespace
}  // namespace model
