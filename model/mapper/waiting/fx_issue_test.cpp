// Whether a fixed-point or load-store operation may issue in this cycle: one
// fixed sequence of tests, asked by the selectors, by the readiness census in
// probe mode and by the operation's own wait loop. The first failing test
// ends it and is recorded as the failure table says.
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/fx_unit_busy.hpp"
#include "model/mapper/operands/built_calls.hpp"
#include "model/mapper/operands/settled_sources.hpp"
#include "model/mapper/operands/source_test.hpp"
#include "model/mapper/operands/unwritten_source.hpp"
#include "model/mapper/waiting/fx_loop.hpp"
#include "model/mapper/waiting/issue_failures.hpp"
#include "model/mapper/waiting/issue_rules.hpp"

namespace model::waiting {
namespace {

using namespace kernel;
using namespace operands;

// The record of one kind, its row folded in; one function per kind.
template <std::size_t K>
void record_as(mapper& map, inst& op, bool probe) {
  record(map, op, static_cast<Kind>(K), probe);
}

using Recorder = void (*)(mapper&, inst&, bool);

template <std::size_t... K>
constexpr std::array<Recorder, sizeof...(K)> recorders(std::index_sequence<K...>) {
  return {&record_as<K>...};
}

constexpr auto kRecorders = recorders(std::make_index_sequence<kFailures.size()>{});

// The unit-busy code of an operation of unit `fxu` on side `side` with busy
// class `ebusy`, dispatched in cycle `dispatched`: 2 a result-bus conflict, 1
// a busy unit or a trial on the load-store pipes, else 0.
[[gnu::always_inline]] inline std::int64_t unit_busy_code(const mapper& map, std::int64_t fxu, std::int64_t side,
                                                          std::int64_t ebusy, std::int64_t dispatched, Cycle now) {
  std::int64_t b = 0;
  if (fxu == 1 && map.testing_fx_ops_to_lsu == 0 && map.no_check_bus_issue_id == 0) {
    const Cycle bus = now + 2 + cyc(ebusy);
    const Result_bus_fxu_tag& e = map.result_bus_fxu[side][bus % 128];
    if (cyc(e.bbusy_time) == bus && e.eebusy == 4 && ebusy == 1 && now > cyc(dispatched) + 4) b = 2;
  }
  if (cyc(map.fx_unit[fxu][side].free_time) > now + 2) b = 1;
  if (map.testing_fx_ops_to_lsu != 0) b = 1;
  return b;
}

// The store's address operation, the partner of its data operation, in half
// 0 of the queue: for the third piece of opcode 62/2 the first slot of the
// thread two ids back, else slot `a` one id back. Null when there is none.
const Fx_slot_tag* store_partner(const mapper& map, inst& op) {
  if (!kFourThreads && op.expand_seq == 3 && op.opcode == 62 && op.opcode_ext == 2) {
    for (std::int64_t i = 0; i < 112; ++i) {
      const Fx_slot_tag& s = fx_entry(map, 0, i);
      if (s.trace_iss == op.trace && s.iid + 2 == op.id) {
        op.a = i;
        return &s;
      }
    }
    return nullptr;
  }
  if (op.a < 0 || op.a >= 112) return nullptr;
  const Fx_slot_tag& s = fx_entry(map, 0, op.a);
  return s.iid + 1 == op.id ? &s : nullptr;
}

// The four-thread core's partner check: a partner that issued one or two
// cycles ago holds the operation.
[[maybe_unused]] bool partner_in_step(const Fx_slot_tag& partner, const inst& op, Cycle now) {
  if (now <= cyc(op.cycle_dispatched) + 3) return true;
  if (partner.iid == 0 || partner.iid == 999999998 || partner.last_issue_time == 0) return true;
  const Cycle v = cyc(partner.last_issue_time);
  return v + 3 <= now || v == now;
}

// The four-thread core's two partner checks after the source test: a store's
// data with its address operation, and a fixed-point operation's data.
[[maybe_unused]] std::optional<Kind> agen_partner_check(const mapper& map, const inst& op, Cycle now) {
  const bool slot = op.a >= 0 && op.a < 112;
  const bool no_agen = (op.issue_flag & 0x4) == 0;
  if (slot && op.access == 2 && no_agen && ((op.issue_flag & 0x200) != 0 || op_kind(op.etype) == 4) &&
      !partner_in_step(fx_entry(map, 0, op.a), op, now))
    return kDataNotWithAgen;
  if (slot && (op.etype & 0x20) != 0 && no_agen && !partner_in_step(fx_entry(map, 1, op.a), op, now))
    return kFxdataWaitAgen;
  return std::nullopt;
}

// Tests 10 to 13: the store partner, the reorder queue entries and the store
// data of a forwarding load.
std::optional<Kind> queue_tests(mapper& map, inst& op, Cycle now) {
  const stat_& st = stat_of(map);
  if (op.access == 2) {
    const Fx_slot_tag* partner = store_partner(map, op);
    if (partner != nullptr && !real_entry(partner->srq_used, partner->srq_used_time, kRealSrqLimit, now))
      return kWaitSrqPartner;
  }
  if (op.access == 1 && !real_entry(op.lrq_used, op.lrq_used_time, kRealLrqLimit, now)) return kWaitLrq;
  if (op.uses_a_srq == 1 && !real_entry(op.srq_used, op.srq_used_time, kRealSrqLimit, now)) return kWaitSrq;
  if (op.follow_store_id != 0 && op.follow_store_id > map.complete[op.trace].last_int_op_id) {
    const auto* dcache = deref<L1Dcache>(map.dcache);
    const bool print = shows(st, st.shl_debug != 0);
    for (std::int64_t k = 0; k < 254; ++k) {
      const LRQ_tag& store = dcache->SRQ[k];
      if (store.iid != op.follow_store_id || store.trace_cpr != op.trace) continue;
      op.b = k;
      if (store.in_sdq != 0) {
        if (print)
          std::fprintf(stderr, "Load id %d trace %d PASS on SDQ update via lhs_table at %f\n", as_int(op.id),
                       as_int(op.trace), time_now());
        return std::nullopt;
      }
      if (print)
        std::fprintf(stderr, "Load id %d trace %d WAIT on SDQ update via lhs_table, store has SRQ[%d] at %f\n",
                     as_int(op.id), as_int(op.trace), as_int(k), time_now());
      return kLhs;
    }
    if (print)
      std::fprintf(stderr, "Load id %d trace %d WAIT on SDQ update via lhs_table, store has no SRQat %f\n",
                   as_int(op.id), as_int(op.trace), time_now());
    return kLhs;
  }
  return std::nullopt;
}

// The extended opcodes of opcode 31 that are simple: add, and, nand, or, nor,
// xor, eqv, andc, orc.
constexpr int kSimpleExtended[] = {266, 28, 476, 444, 124, 316, 284, 60, 412};

// Those as a set of the 1,024 extended opcodes, bit e for opcode e.
constexpr auto kSimpleExtendedSet = [] {
  std::array<std::uint64_t, 16> set{};
  for (const int e : kSimpleExtended) set[e / 64] |= std::uint64_t{1} << (e % 64);
  return set;
}();

// A simple fixed-point operation that a load-store pipe may execute: add,
// and, nand, or, nor, xor, eqv, andc, orc without record bit, and addi,
// addis, ori, oris, xori, xoris; never one predicated by a short forward
// branch or marked complex. Without a branch: which tests decide changes
// from operation to operation as if at random.
bool simple_op(const inst& op) {
  const auto u = [](std::int64_t v) { return static_cast<std::uint64_t>(v); };
  const bool held = (u(op.bcp8) - 1 < 3) | ((op.bcp8 == 4) & (op.expand_seq == 2)) | (op.complex != 0);
  const std::uint64_t ext = u(op.opcode_ext);
  const bool listed = (ext < 1024) & ((kSimpleExtendedSet[(ext / 64) % 16] >> (ext % 64)) & 1);
  const bool register_form = (op.opcode == 31) & ((op.image & 1) == 0) & listed;
  const bool immediate_form = ((op.opcode | 1) == 15) | (u(op.opcode) - 24 < 4);
  return !held & (register_form | immediate_form);
}

// The issue test, in probe mode (the mapper marked as probing) or outside it:
// one body, the mode known where it is built, so that the census's probes
// leave out the tests and lines of the other mode.
template <bool probe>
bool issue_test(Ctx c) {
  auto* map = c.self<mapper>();
  auto* op = c.data<inst>();
  const stat_& st = stat_of(*map);
  const Cycle now = cycle();
  if (!probe && shows(st, st.issue_debug > 1))
    std::fprintf(stderr, "in test_fx_issue id %d trace %d myside %d mode %d at %f\n", as_int(op->id), as_int(op->trace),
                 as_int(op->myside), as_int(op->mode), time_now());
  std::optional<Kind> failed;
  if (map->block_issue_id != 0 && (map->block_issue_id != op->id || map->block_issue_trace != op->trace)) {
    failed = kNotNtf;
  } else if (map->cur_ntc_plz_gtag != 0 && op->fxu == 0 &&
             (op->trace != map->cur_ntc_plz_tr || !next_to_complete(*map, *op))) {
    failed = kNotNtcPlease;
  } else if (op->rq != 0) {
    return true;
  } else if (op->serialize != 0 && op->serialize != 1) {
    kernel::fail_body(15, __LINE__);
    return false;
  } else if (op->serialize == 1 && !serialization_passes(*map, *op, now)) {
    failed = kSerialize;
  }
  if (!failed) {
    // `fxu` names the unit's row of the unit table and the stall reason of a busy unit.
    if (op->fxu != 0 && op->fxu != 1) {
      kernel::fail_body(15, __LINE__);
      return false;
    }
    op->b = unit_busy_code(*map, op->fxu, op->myside, op->ebusy, op->cycle_dispatched, now);
    if (op->b == 0 || probe) {
      // The built unit-busy test passes a probe at once; one a test put in
      // its place runs.
      if (!(probe && stands_built<methods::mapper::check_fx_unit_busy_inst, &check_fx_unit_busy>()) &&
          test_built_here<methods::mapper::check_fx_unit_busy_inst, &check_fx_unit_busy>(c, c.object))
        failed = kUnitBusy2;
      if (kernel::failed()) return false;
    } else {
      // A simple fixed-point operation may take a load-store pipe not reused this cycle.
      op->j = 0;
      if (op->b != 2 && map->testing_fx_ops_to_lsu != 0 && (op->issue_flag & 1) == 0 &&
          map->lsu_reuse[op->myside].issued == 0 && simple_op(*op))
        op->j = 1;
      if (op->j == 1)
        map->issueing_fx_ops_to_lsu = 1;
      else
        failed = op->b == 2 ? kResultBus : kUnitBusy;
    }
  }
  if (!failed && !source_test(*map, *op)) failed = kSources;
  if (kernel::failed()) return false;
  if constexpr (kFourThreads) {
    if (!failed) failed = agen_partner_check(*map, *op, now);
  }
  if (!failed) failed = queue_tests(*map, *op, now);
  if (!failed) return true;
  kRecorders[*failed](*map, *op, probe);
  return false;
}

}  // namespace

bool test_fx_issue(Ctx c) {
  return c.self<mapper>()->check_fx_ready_on == 1 ? issue_test<true>(c) : issue_test<false>(c);
}

// The readiness census's probe: the issue test in probe mode, which records
// a failure as a probe does and marks the mapper as probing while it runs
// (the mark stays set after a probe that stops the run). The four-thread
// core has no probe mode: its probe applies the serialisation rule and asks
// the source test.
bool test_fx_ready(Ctx c) {
  auto* map = c.self<mapper>();
  if constexpr (kFourThreads) {
    auto* op = c.data<inst>();
    if (op->serialize != 0 && op->serialize != 1) {
      kernel::fail_body(15, __LINE__);
      return false;
    }
    if (op->serialize == 1 && !serialization_passes(*map, *op, cycle())) return false;
    return source_test(*map, *op);
  }
  map->check_fx_ready_on = 1;
  const bool ready = issue_test<true>(c);
  if (kernel::failed()) return false;
  map->check_fx_ready_on = 0;
  return ready;
}

bool unwritten_probes_apply(const mapper& map) {
  if constexpr (kFourThreads) return false;
  return map.block_issue_id == 0 && stands_built<methods::mapper::test_fx_ready_inst, &test_fx_ready>() &&
         stands_built<methods::mapper::check_fx_unit_busy_inst, &check_fx_unit_busy>();
}

void leave_unit_busy_code(const mapper& map, inst& op, const Fx_slot_tag& e, std::int64_t fxu, Cycle now) {
  op.b = unit_busy_code(map, fxu, e.side, e.ebusy, e.tstamp, now);
}

template <int Name>
bool simple_fixed_point(Ctx c) {
  return simple_op(*c.data<inst>());
}

template bool simple_fixed_point<0>(Ctx c);
template bool simple_fixed_point<1>(Ctx c);

namespace {

const bool defined = define_method<&test_fx_issue>(methods::mapper::test_fx_issue_inst) &&
                     define_method<&test_fx_ready>(methods::mapper::test_fx_ready_inst) &&
                     define_method<&simple_fixed_point<0>>(methods::mapper::test_fx_issue_simple_inst) &&
                     define_method<&simple_fixed_point<1>>(methods::mapper::test_fx_issue_2_ls_inst);

}  // namespace
}  // namespace model::waiting
