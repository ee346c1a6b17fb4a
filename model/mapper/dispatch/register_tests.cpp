// Tests a dispatch group's admission makes of its registers and special
// registers: room in a rename class, the SPR-write scoreboard and the drains
// before an eieio (with four threads also isync and sync), and the count of
// architected instructions in the completion table, which nothing starts.
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/flush_codes.hpp"
#include "model/inventory/built_steps.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/admission.hpp"
#include "model/mapper/dispatch/dispatch.hpp"
#include "model/mapper/dispatch/serializer.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace dispatch;

// A rename class of the dispatch tests: its stall code, reject milestone and
// dispatch-stall column.
struct RenameClass {
  std::int64_t stall_code;
  std::int64_t milestone;
  int column;
};
constexpr RenameClass kClasses[] = {
    {1, 58, 3},  // GPR
    {2, 59, 4},  // FPR
    {3, 60, 5},  // CR
    {4, 66, 6},  // LKCT
    {5, 61, 7},  // XER
    {6, 61, 8},  // FPSCR
    {7, 61, 9},  // NON
    {8, 49, 4},  // VMX
};

template <class Entry, std::size_t N>
std::uint64_t free_entries(const Entry (&pool)[N]) {
  std::uint64_t f = 0;
  for (const Entry& e : pool) f += e.valid == 0 && reached(e.ready_time);
  return f;
}

// The FPSCR and NON room: the pool's entries less the use sampled in the
// previous cycle. A thread's last write of each register keeps its entry
// until a younger write of that register finishes, so the written NON
// registers of eight threads alone can take 100 entries of their pool of 500;
// a room of 100 then held every thread's dispatch for ever.
template <std::size_t N>
std::uint64_t sampled_room(const Used_tag (&ring)[kDelaySlots], const Rename_entry_tag (&)[N]) {
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(N) - ring[ring_index(now() - 1, kDelaySlots)].used);
}

std::uint64_t free_entries(const mapper& map, const inst& op, std::int64_t cls) {
  switch (cls) {
    case 0: return free_entries(map.gpr_rename[half(op.trace_grup)]);
    case 1: return free_entries(map.fpr_rename[half(op.trace_grup_vsx)]);
    case 2: return free_entries(map.cr_rename);
    case 3: return free_entries(map.lkct_rename);
    case 4: return free_entries(map.xer_rename);
    case 5: return sampled_room(map.delay_fpscr_used, map.fpscr_rename);
    case 6: return sampled_room(map.delay_non_used, map.non_rename);
    default: return free_entries(map.vmx_rename[half(op.trace_grup_vsx)]);
  }
}

// Whether class y has reg free entries; a shortage rejects the attempt.
Task<bool> test_reg(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  mapper& map = *d.map;
  inst& op = *d.op;
  if (op.y < 0 || op.y >= static_cast<std::int64_t>(std::size(kClasses))) co_await fail(15, here());
  const RenameClass& k = kClasses[op.y];
  for (;;) {
    d.st->lj_rename_pool = k.stall_code;
    if (d.flushed()) {
      release(map.serializer, op.trace_grup_ifu);
      release(map.dispatcher_busy, op.trace_grup_ifu);
      map.lj_rename = 0;
      co_await end_agent();
    }
    if (free_entries(map, op, op.y) >= static_cast<std::uint64_t>(op.reg)) co_return true;
    if (!co_await reject(d, {1, k.column, k.milestone})) co_return false;
  }
}

bool any_traffic(const mapper& map, int t, std::int64_t lmq_slot, std::int64_t lsu_slot) {
  return map.delay_lmq_used[t][ring_index(lmq_slot, kDelaySlots)].used != 0 ||
         map.delay_fx_issue_lsu[t][ring_index(lsu_slot, kDelaySlots)].used != 0;
}

// A scoreboard or drain hold: the reason, logjam code 7 or 8, milestone and
// dispatch-stall column.
struct Hold {
  std::int64_t reason, logjam, milestone;
  int column;
};
constexpr Hold kSprHold{1, 7, 68, 10};
constexpr Hold kIsyncHold{2, 8, 64, 11};
constexpr Hold kSyncHold{3, 8, 67, 12};

void book_hold(const Dispatch& d, const Hold& h) {
  d.op->held_at_dispatch = h.reason;
  d.map->test_grup_logjam = h.logjam;
  dispatch_milestone(h.milestone, *d.op);
  count_stall(*d.st, *d.op, h.column);
}

// The hold the scoreboard and drain tests find, if any; op.x as the tests
// leave it (the scoreboard that holds, or the drains' traffic count).
enum class Found { none, spr, isync, sync };

Found find_hold(const Dispatch& d, std::int64_t& writes) {
  const mapper& map = *d.map;
  inst& op = *d.op;
  const int t = d.t();
  for (std::int64_t x = 0; x < 3; ++x) {
    writes = map.dispatch[t].spr_score_board[x].count;
    if (op.member_spr_read_grp[x].count == 0 || writes == 0) continue;
    op.x = x;
    return Found::spr;
  }
  const std::int64_t now = dispatch::now();
  if constexpr (kFourThreads) {
    if (op.isync_in_group_member != 0) {
      op.x = (any_traffic(map, t, now, now) && map.first_try_dsp != 0) + any_traffic(map, t, now - 1, now - 1);
      if (op.x != 0) return Found::isync;
    }
  }
  const bool eieio = op.opcode == 31 && op.opcode_ext == 854;
  const bool sync = kFourThreads && has(op.etype, 0x20000);
  if (eieio || sync) {
    const std::int64_t k = eieio ? 4 : 1;
    op.x = any_traffic(map, t, now, now) + any_traffic(map, t, now - k, now - k + 1);
    if (op.x != 0) return Found::sync;
  }
  return Found::none;
}

Task<bool> test_scoreboards(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  inst& op = *d.op;
  std::int64_t writes = 0;
  const Found found = find_hold(d, writes);
  if (found == Found::none) co_return true;
  if (found == Found::spr) {
    if (op.expand_seq == 1) co_await hold_flush(d, flush_code::kSprScoreboard, &mapper::lj_serialize);
    if (debug(*d.st, d.st->issue_debug > 4))
      std::fprintf(stderr, "hold scoreboards, spr write count, id %d trace %d x %d count %d at %f\n", w(op.id),
                   w(op.trace), w(op.x), w(writes), pass_time());
    book_hold(d, kSprHold);
    co_return false;
  }
  if (found == Found::isync) {
    if (op.expand_seq == 1) co_await hold_flush(d, flush_code::kIsyncDrain, &mapper::lj_serialize);
    book_hold(d, kIsyncHold);
    co_return false;
  }
  if (kFourThreads && op.expand_seq == 1) co_await hold_flush(d, flush_code::kSyncDrain, &mapper::lj_serialize);
  book_hold(d, kSyncHold);
  co_return false;
}

bool test_arch_limit(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  mapper& map = *d.map;
  const inst& op = *d.op;
  for (Count_tag& n : map.cmpl_count_tr) n.count = 0;
  for (Count_tag& n : map.cmpl_count_trg) n.count = 0;
  map.cmpl_count_tot = 0;
  for (const Cmpl_tag& e : map.cmpl) {
    if (e.valid == 0) continue;
    for (int s = 0; s < 2; ++s) {
      if (e.sub_iid[s].iid == 0) continue;
      const std::int64_t n = e.grp_number[s].number_in_group_arch;
      map.cmpl_count_tr[e.trace_cmp].count += n;
      map.cmpl_count_trg[e.trace_grup_cmp].count += n;
      map.cmpl_count_tot += n;
    }
  }
  if (debug(*d.st, d.st->issue_debug > 4))
    std::fprintf(stderr, "id %d trace %d trace_grup %d check ARCH tr %d trg %d tot %d at %f\n", w(op.id),
                 w(op.trace), w(op.trace_grup), w(map.cmpl_count_tr[op.trace].count),
                 w(map.cmpl_count_trg[op.trace_grup].count), w(map.cmpl_count_tot), pass_time());
  return true;
}

const bool defined = define_method<&test_reg>(methods::mapper::test_reg_inst) &&
                     define_method<&test_scoreboards>(methods::mapper::test_scoreboards_inst) &&
                     define_method<&test_arch_limit>(methods::mapper::test_arch_limit_inst);

}  // namespace

namespace dispatch {

bool scoreboards_pass(const Dispatch& d) {
  if (!body_stands_built<methods::mapper::test_scoreboards_inst, &test_scoreboards>()) [[unlikely]]
    return false;
  std::int64_t writes = 0;
  return find_hold(d, writes) == Found::none;
}

}  // namespace dispatch
}  // namespace model
