// The ends of a prefetch operation in the load pipe: its line is already in
// the L1 data cache (the run parameter kill_prefetch_in_L1D says whether its
// stream dies with it), or it has been rejected too often. The earlier form
// of the L1-hit check, which looks the L1 directory up itself, is kept; no
// method starts it.
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/lsu_prefetch/prefetch_end.hpp"

namespace model {
namespace {

using namespace kernel;
using prefetch::is_stream;
using prefetch::prq_gate;

constexpr std::int64_t kRejectLimit = prefetch::kFourThreads ? 14 : 30;
constexpr std::int64_t kLineShift = 7;         // 128-byte lines
constexpr std::int64_t kTagMask = 0x1ffffff;
constexpr std::int64_t kBlockLines = 0x180;     // line bits of a 512-byte block
constexpr std::int64_t kSetMask = lsu::kSizes.l1d_sets - 1;

enum : int {
  kTouchHit = 31, kL1TouchKilled = 33, kStreamKilled = 118, kRejectKilled = 134, kL2TouchKilled = 135
};

void count(stat_& st, int k) { ++st.FDCP[k].count; }

Task<> prefetch_hit_L1(Ctx c) {
  fx_unit& unit = *c.self<fx_unit>();
  L1Dcache& l1 = dcache_of(unit);
  stat_& st = stat_of(unit);
  inst& op = *c.data<inst>();
  op.u = 0;
  switch (st.kill_prefetch_in_L1D) {
    case 0: break;
    case 1:
    case 2: op.u = 1; break;
    case 3: op.u = (op.addr & kBlockLines) == 0 ? 1 : 0; break;
    default: co_await fail(15, here());
  }
  if (op.u == 1) {
    if (!is_stream(op.stream)) co_await fail(15, here());
    count(st, kStreamKilled);
    lsu::kill_stream(l1.tessel_prq[op.stream]);
  }
  count(st, op.prefetch <= lsu::kLastL1TouchKind ? kL1TouchKilled : kL2TouchKilled);
  prefetch_milestone(243, op);
  lsu::print_hit_in_L1(st, "kill", op);
  if (!lsu::leave_machine(l1, op)) co_await fail(15, here());
  co_await end_agent();
}

// Below the limit the reject goes on in the load pipe; past it the operation
// ends and its stream lives on.
Task<> check_prefetch_reject_limit(Ctx c) {
  fx_unit& unit = *c.self<fx_unit>();
  stat_& st = stat_of(unit);
  inst& op = *c.data<inst>();
  if (++op.reject_me <= kRejectLimit) co_return;
  prefetch_milestone(263, op);
  if (prq_gate(st, 2))
    std::fprintf(stderr,
                 "PREFETCH - hit reject limit %d, kill, for id %d trace %d prefetch %d stream %d addr %08x side %d at "
                 "%f\n",
                 as_int(op.reject_me), as_int(op.id), as_int(op.trace), as_int(op.prefetch), as_int(op.stream),
                 static_cast<unsigned>(op.addr), as_int(op.myside), pass_time());
  count(st, kRejectKilled);
  if (!lsu::leave_machine(dcache_of(unit), op)) co_await fail(15, here());
  co_await end_agent();
}

// The way of the operation's line in the L1 data directory, or -1.
std::int64_t l1_way(const L1Dcache& l1, const inst& op) {
  if (op.lwarx != 0) return -1;
  const auto& set = l1.dir[(op.xaddr_a >> kLineShift) & kSetMask];
  const std::int64_t tag = (op.addr >> kLineShift) & kTagMask;
  for (std::int64_t w = 0; w < std::ssize(set); ++w) {
    const Dir4_tag& e = set[w];
    if (e.tag == tag && e.valid != 0 && e.tag2 == op.addr_b && e.tstamp != 0) return w;
  }
  return -1;
}

// An L1 touch whose line is in the L1 ends there when d_prefetch_select is 2,
// by the kill_prefetch_in_L1D rule: 1 ends the operation only, 2 kills its
// stream too (a miss marks the stream as not hitting), 3 makes the stream the
// oldest.
Task<> old_L1D_prefetching_check(Ctx c) {
  fx_unit& unit = *c.self<fx_unit>();
  L1Dcache& l1 = dcache_of(unit);
  stat_& st = stat_of(unit);
  inst& op = *c.data<inst>();
  if (op.prefetch < 1 || op.prefetch > lsu::kLastL1TouchKind) co_return;
  const std::int64_t way = l1_way(l1, op);
  const bool hit = way >= 0;
  if (hit) {
    op.repl_slot = way;
    count(st, kTouchHit);
  }
  switch (st.d_prefetch_select) {
    case 1: co_return;
    case 2: break;
    default: co_await fail(15, here());
  }
  const std::int64_t rule = st.kill_prefetch_in_L1D;
  if (rule < 0 || rule > 3) co_await fail(15, here());
  if (rule == 0) co_return;
  if ((rule == 2 || (rule == 3 && !prefetch::kFourThreads)) && !is_stream(op.stream)) co_await fail(15, here());
  if (!hit) {
    if (rule == 2) l1.tessel_prq[op.stream].L1_hit_L1 = 0;
    co_return;
  }
  const char* what = "kill";
  if (rule == 1) {
    op.u = 1;
  } else if (rule == 2) {
    count(st, kStreamKilled);
    lsu::kill_stream(l1.tessel_prq[op.stream]);
    what = "kill L1 and PRQ";
  } else {
    if constexpr (!prefetch::kFourThreads) l1.tessel_prq[op.stream].tstamp = 0;
    what = "kill L1, prq lru";
  }
  count(st, kL1TouchKilled);
  prefetch_milestone(243, op);
  lsu::print_hit_in_L1(st, what, op);
  if (!lsu::leave_machine(l1, op)) co_await fail(15, here());
  co_await end_agent();
}

const bool defined =
    define_method<&prefetch_hit_L1>(methods::fx_unit::prefetch_hit_L1_inst) &&
    define_method<&check_prefetch_reject_limit>(methods::fx_unit::check_prefetch_reject_limit_inst) &&
    define_method<&old_L1D_prefetching_check>(methods::fx_unit::old_L1D_prefetching_check_inst);

}  // namespace
}  // namespace model
