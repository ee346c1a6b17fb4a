// The wait loop of every fixed-point and load-store operation, from its place
// in the unified issue queue until it leaves for its unit, is flushed, or (a
// shadow load) goes to the load-store address queue. Units re-enter it from
// its start after a reject; it never returns.
#include <array>
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/mapper/waiting/fx_loop.hpp"
#include "model/mapper/waiting/own_test.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::waiting {
namespace {

using namespace kernel;
using namespace operands;

constexpr std::int64_t kLateLhsReject = 1 << 13;
constexpr std::int64_t kShadowLoad = 1 << 20;
constexpr std::int64_t kUpperStore = 1 << 9;
constexpr std::int64_t kShadowLoadKind = 8;

bool shadow_load(const inst& op) {
  return op.expand_seq > 1 && (op.issue_flag & kShadowLoad) != 0 && op_kind(op.etype) == kShadowLoadKind;
}

// The unit methods by the operation's kind, tested in order.
struct UnitRow {
  std::int64_t fxu;        // -1: any
  std::int64_t access;     // -1: any
  bool upper_store_flag;   // the row of `issue_flag` bit 9
  std::int64_t fx_on_lsu;  // -1: unchanged
  bool load_store_side;    // counted in `ls_sources_rdy`, else `fx_sources_rdy`
  MethodId method;
  const char* fatal;       // a kind that no unit takes
};

const std::array<UnitRow, 7> kUnits = {{
    {-1, -1, true, 2, true, methods::fx_unit::upper_store_inst, nullptr},
    {0, 0, false, -1, true, methods::fx_unit::lsu_stagen_inst, nullptr},
    {0, 1, false, -1, true, methods::fx_unit::lsu_load_inst, nullptr},
    {0, 2, false, -1, true, {}, " store going to lsu?\n"},
    {1, 0, false, -1, false, methods::fx_unit::upper_inst, nullptr},
    {1, 2, false, -1, false, methods::fx_unit::upper_store_inst, nullptr},
    {1, 1, false, -1, false, {}, " load going to fxu? id %d time %f\n"},
}};

const UnitRow& unit_of(const inst& op) {
  for (const UnitRow& row : kUnits) {
    if (row.upper_store_flag) {
      if ((op.issue_flag & kUpperStore) != 0) return row;
    } else if (row.fxu == op.fxu && row.access == op.access) {
      return row;
    }
  }
  return kUnits[0];  // not reached: fxu and access were checked
}

// The entry line of the operation's loop (`j` holds the simple test's answer).
void print_entry(inst& op) {
  op.b = mailbox_of(op)->go;
  std::fprintf(stderr,
               "ENTER AWAIT_FX - fxu %d simple %d slot/2 %d  id %d trace %d retry_issue %d go %d side %d "
               "myslot %d at %f\n",
               as_int(op.fxu), as_int(op.j), as_int(op.myslot / 2), as_int(op.id), as_int(op.trace),
               as_int(op.retry_issue), as_int(op.b), as_int(op.myside), as_int(op.myslot), time_now());
}

void clear_late_reject(inst& op, bool print) {
  if ((op.issue_flag & kLateLhsReject) == 0) return;
  op.issue_flag &= ~kLateLhsReject;
  if (print)
    std::fprintf(stderr, "id %d trace %d late LHS clear reject flag at %f\n", as_int(op.id), as_int(op.trace),
                 time_now());
}

// Waits for the operation's first cycle; entered only before it.
Task<std::int64_t> dispatch_cycle_wait(Ctx c) {
  auto* map = pinned(c.self<mapper>());
  auto* op = pinned(c.data<inst>());
  const stat_& st = stat_of(*map);
  while (cycle() < cyc(op->cycle_dispatch)) {
    if (shows(st, st.issue_debug != 0))
      std::fprintf(stderr, "LOOP cycle_dispatch IN AWAIT_FX - id %d trace %d cycle_dispatch %d at %f\n", as_int(op->id),
                   as_int(op->trace), as_int(op->cycle_dispatch), time_now());
    count_stall(*map, *op, 1);
    co_await wait_for(1);
    if (co_await test_own<refresh_flushed>(c, map, op, true)) co_return kFlushed;
    op_milestone(70, *op);
  }
  co_return kGoOn;
}

// The store's claim on an address-generation slot is released.
void release_agen_claim(const stat_& st, inst& op) {
  auto* claim = static_cast<Issue_srq_tag*>(op.issue_srq_held.addr);
  if (op.id < 800000000 && claim != nullptr && (op.norm_store_forward > 100 || op.access == 2) &&
      claim->iid == op.id && claim->ttrace == op.trace) {
    claim->issue_t = 0;
    if (shows(st, st.shl_debug != 0))
      std::fprintf(stderr, "Clear issue_srq by id %d trace %d at %f\n", as_int(op.id), as_int(op.trace), time_now());
  }
}

Task<> await_fx_issue(Ctx c) {
  auto* map = pinned(c.self<mapper>());
  auto* op = pinned(c.data<inst>());
  check_mailbox(*map, *op, "enter");
  if (op->fxu != 0 && op->fxu != 1) co_await fail(15, Line{__LINE__});
  std::int64_t next = kGoOn;
  if (shadow_load(*op)) {
    if (co_await kernel::call<&shadow_load_wait>(c.object) == kFlushed) {
      co_await call(methods::mapper::flush_fx_issue_inst, c.object);
      co_await transfer(methods::mapper::clear_and_die_inst, c.object);
      co_return;
    }
    co_await transfer(methods::mapper::await_lsqa_issue_inst, c.object);
    co_return;
  }
  // The entry steps after the mailbox check, then the phases until the
  // operation is selected (or flushed). A phase runs in a frame of its own
  // only when it has cycles to wait.
  const stat_& st = stat_of(*map);
  const bool print = shows(st, st.issue_debug != 0);
  op->myhalf = 0;
  if (print) {
    op->j = co_await call(methods::mapper::test_fx_issue_simple_inst, c.object);
    print_entry(*op);
  }
  clear_late_reject(*op, print);
  op->cycle_in_q = 0;
  if (cycle() < cyc(op->cycle_dispatch)) next = co_await kernel::call<&dispatch_cycle_wait>(c.object);
  if (next == kGoOn) {
    release_agen_claim(st, *op);
    if constexpr (!kFourThreads) {
      if (op->retry_issue == 0) next = co_await kernel::call<&dispatch_window>(c.object);
      if (next == kGoOn && op->rq == 0) {
        const std::int64_t held = co_await kernel::call<&watch_sources>(c.object);
        if (held != 0) next = co_await kernel::call<&swap_watch>(c.object, held);
        if (next == kGoOn && op->retry_issue == 0) mailbox_of(*op)->go = 2;
      }
    } else if (op->retry_issue == 0) {
      mailbox_of(*op)->go = 2;
    }
  }
  if (next == kGoOn) {
    co_await kernel::call<&retry_decisions>(c.object);
    if (op->retry_issue >= 2) next = co_await kernel::call<&spin>(c.object);
  }
  if (next == kGoOn && holds_apply(*op)) next = co_await kernel::call<&holds>(c.object);
  if (next == kGoOn || next == kQueueNoWait) next = co_await kernel::call<&queue_wait>(c.object, next == kQueueNoWait);
  if (next == kFlushed) {
    co_await call(methods::mapper::flush_fx_issue_inst, c.object);
    co_await transfer(methods::mapper::clear_and_die_inst, c.object);
    co_return;
  }
  begin_issue(*map, *op);
  co_await call(methods::mapper::log_power_issue_inst, c.object);
  take_issue_code(*map, *op);
  co_await call(methods::mapper::set_dep_load_write_inst, c.object);
  end_issue(*map, *op);
  if (op->access < 0 || op->access > 2) co_await fail(15, Line{__LINE__});
  const UnitRow& unit = unit_of(*op);
  if (unit.fatal != nullptr) {
    std::fprintf(stderr, unit.fatal, as_int(op->id), time_now());
    java_exit(time_now());
  }
  if (unit.fx_on_lsu >= 0) op->fx_on_lsu = unit.fx_on_lsu;
  ++(unit.load_store_side ? map->ls_sources_rdy : map->fx_sources_rdy)[op->myside].count;
  add_eligible(*map, *op, -1);
  co_await transfer(unit.method, map->cluster[op->myside % 4].fxu);
}

const bool defined = define_method<&await_fx_issue>(methods::mapper::await_fx_issue_inst);

}  // namespace
}  // namespace model::waiting
