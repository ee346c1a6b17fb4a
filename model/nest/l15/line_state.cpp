// The line state a store leaves in the L1.5 directory, by protocol, and
// whether the L2 must hear of the write; under protocol 1 the L2 and L3 copies
// of a shared line are invalidated.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l15/sequencer.hpp"

namespace model::l15 {

using namespace kernel;

namespace {

// The set and way counts come from the array types, so the loops and range checks below follow a
// change of the directory's size.
inline constexpr int kL2Sets = static_cast<int>(std::extent_v<decltype(gps::L2_dir)>);
inline constexpr int kL2Ways = static_cast<int>(std::extent_v<decltype(gps::L2_dir), 1>);
inline constexpr int kL3Sets = static_cast<int>(std::extent_v<decltype(gps::L3_dir)>);
inline constexpr std::int64_t kProtocol1Written = 2, kProtocol2Written = 12;

bool infinite_hierarchy(const stat_& st) { return st.inf_L1_5 != 0 || st.inf_L2 != 0 || st.inf_L3 != 0; }

// The L1.5 copy of the line is written: the copies below it go.
Task<> invalidate_lower_copies(Ctx c, std::int64_t addr, std::int64_t haddr) {
  auto* g = c.self<gps>();
  // The lookup also leaves the L2 set in `a_cg`, which the next line indexes with; the way alone
  // does not name the entry.
  if (const std::int64_t way = co_await kernel::call<&l2_copy_of>(c.object, addr, haddr); way >= 0) {
    L2_dir_tag& e = g->L2_dir[g->a_cg][way];
    e.valid = 0;
    e.tstamp = 0;
    e.modified = 0;
    e.class_2 = 0;
  }
  for (L3_dir_tag& e : g->L3_dir[(addr >> 7) & (kL3Sets - 1)])
    if (e.Haddrx == haddr && e.addrx == line_bits(addr)) {
      if (e.sector[0].valid != 0) e.sector[0].valid = 0;
      break;
    }
}

}  // namespace

// Answers the way of a valid matching L2 entry, -1 on a miss, and sets `a_cg` in either case.
Task<std::int64_t> l2_copy_of(Ctx c, std::int64_t addr, std::int64_t haddr) {
  auto* g = c.self<gps>();
  if constexpr (kFourThreads) {
    g->a_cg = (addr >> 7) & 0xfff;
  } else {
    g->lo_a = addr;
    g->hi_a = haddr;
    co_await call(methods::gps::hash_L2_cg_gpsctrlx, c.object);
  }
  // The 12-bit index reaches 4095 whatever the array's size, and the hash's result is checked here
  // too before it is used as an index.
  if (g->a_cg < 0 || g->a_cg >= kL2Sets) co_await fail(15, here());
  for (int w = 0; w < kL2Ways; ++w) {
    const L2_dir_tag& e = g->L2_dir[g->a_cg][w];
    if (e.valid != 0 && same_line(e.addrx, e.Haddrx, addr, haddr)) co_return w;
  }
  co_return -1;
}

namespace {

// 0: nothing for the L2; 1 or 2: the caller asks the L2 for the line (FB
// request 2 or 3).
Task<std::int64_t> store_checks_line_state(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const stat_& st = stat_of(*g);
  if (d->b < 0 || d->b >= kSets || d->z < 0 || d->z >= kWays) co_await fail(15, here());
  L1_5_dir_tag& e = g->L1_5_dir[d->b][d->z];
  // Kept because the entry is overwritten before the old state decides the answer.
  const std::int64_t old = e.line_state;
  std::int64_t result = 0;
  switch (st.use_line_states) {
    case 0: co_return 0;
    case 1:
      e.line_state = kProtocol1Written;
      if (old == 0 && !infinite_hierarchy(st)) {
        std::fprintf(stderr, " line iid %d cmdx %d me %d \n", static_cast<int>(e.iid), static_cast<int>(e.cmdx),
                     static_cast<int>(d->o));
        nest::stop(" hit finite L15/L2/L3 line_state 0 t %f ", pass_time());
      }
      if (old < 0 || old > 8) co_await fail(15, here());
      // Old states 5 to 8 give 1, 3 and 4 give 2, and 0 to 2 give 0, which leaves the lower copies
      // alone.
      result = old >= 5 ? 1 : old >= 3 ? 2 : 0;
      if (result != 0) co_await kernel::call<&invalidate_lower_copies>(c.object, e.addrx, e.Haddrx);
      co_return result;
    case 2:
      e.line_state = kProtocol2Written;
      if (old < 0 || old > 14) co_await fail(15, here());
      if (old == 5 || old == 6) co_return 2;
      co_return old >= 8 && old <= 11 ? 1 : 0;
    default: co_await fail(15, here());
  }
  co_return 0;
}

}  // namespace

// Needs the set in `b` and the way in `z`. With result 0 the operation ends here; otherwise its
// count is not lowered here and the request is spawned without waiting for it.
Task<> finish_store_line(Ctx c, bool stamp) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const std::int64_t result = co_await call(methods::gps::store_checks_line_state_gpsctrlx, c.object);
  if (result == 0) {
    co_await call(methods::gps::decrement_rc_op_count_gpsctrlx, c.object);
    co_return;
  }
  ++stat_of(*g).line_reused[result == 1 ? 1 : 0][57].count;
  // Under protocol 1, old state 6 gives result 1, counter row 1 and request 2; old state 3 gives
  // result 2, row 0 and request 3.
  d->cc = result == 1 ? 2 : 3;
  // `x` is not range-checked here, so a caller that passes `stamp` must have set it to a valid
  // machine.
  if (stamp) g->rc_L1_5[d->x].dispatched_t = s(cycle());
  spawn(methods::gps::seltra_fb_request_gpsctrlx, c.object);
}

namespace {
const bool defined = define_method<&store_checks_line_state>(methods::gps::store_checks_line_state_gpsctrlx);
}  // namespace

}  // namespace model::l15
