// The L1 data cache lookup of a load: a forced hit, the search of the eight
// ways of its set, the way-select check and the sector check of a directory
// hit; for a miss, the search for an LMQ entry already bringing the line,
// whose written sectors let the load join it (load hit reload).
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/load_pipe/load_pipe.hpp"
#include "model/lsu/load_pipe/miss.hpp"

namespace model::load_pipe {

using namespace kernel;

namespace {

using U = std::uint64_t;

constexpr std::int64_t kWays = std::extent_v<decltype(L1Dcache::dir), 1>;
constexpr std::int64_t kJoinDelay = kShortPipe ? 5 : 4;  // cycles from a sector's write to a join
constexpr std::int64_t kReloadState = 11;
constexpr auto kLoadStates = static_cast<std::int64_t>(std::extent_v<decltype(stat_::LOAD_STATE)>);
constexpr std::int64_t kWaySelectMiss = 38;  // REJECT_STATS reason: the hit line was not predicted
constexpr int kSetpMultihit = 151;            // FDCP: a prefetch operation's hit taken despite the way select
constexpr int kSetpRetry = 137;               // FDCP: the same, sent back to the top of the pipe
constexpr std::int64_t kSetpRetryMilestone = 251;

U line_tag(const inst& op) { return (U(op.addr) >> 7) & 0x1ffffff; }
U set_of(const inst& op) { return (U(op.xaddr_a) >> 7) % U(lsu::kSizes.l1d_sets); }
std::int64_t sector_of(std::int64_t addr) { return (U(addr) >> 5) & 3; }

bool forced_hit(const View& v) {
  const inst& op = *v.op;
  return v.st->inf_DL1 != 0 || op.dcbt == 5 || op.not_really_a_load == 1 ||
         (op.dcbt != 0 && v.l1->tessel_disable_touches != 0);
}

// The way of the load's set that holds its line (way 0 for a forced hit), or -1.
std::int64_t search(View& v, bool forced) {
  inst& op = *v.op;
  op.y = kShortPipe && op.lwarx != 0 ? 0 : 1;
  op.a = 0;
  if (forced) return 0;
  for (std::int64_t w = 0; w < kWays; ++w) {
    const auto& d = v.l1->dir[set_of(op)][w];
    if (d.tstamp != 0 && d.valid == 1 && d.tag2 == op.addr_b && op.y == 1 && d.part_iid == op.a &&
        U(d.tag) == line_tag(op))
      return w;
  }
  return -1;
}

Task<Exit> plain_miss(Ctx c) {
  View v(c);
  inst& op = *v.op;
  ++v.st->load_miss_L1[op.trace].count;
  op.load_L1_miss = 1;
  op.x = 0;
  co_return co_await kernel::call<&miss_path>(c.object);
}

// The second sector of an access that crosses into it is not written in time.
Task<Exit> window_closed(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (op.state >= 0 && op.state < kLoadStates) ++v.st->LOAD_STATE[op.state][kReloadState].count;
  op.state = kReloadState;
  co_return co_await kernel::call<&reject_load>(c.object, RejectKind{20, 52, 52, 117, 13}, 4);
}

// The LMQ same-line search and the load hit reload.
Task<Exit> lmq_search_once(Ctx c) {
  View v(c);
  inst& op = *v.op;
  op.lmq_slot = 0;
  std::int64_t i = 0;
  for (; i < lsu::kLmqEntries; ++i) {
    const LMQ_tag& e = v.l1->LMQ[i];
    if (e.using_ != 0 && e.store_forward == 0 && e.tag2 == op.addr_b && ((U(e.miss_addr) >> 7) & 0x1ffffff) == line_tag(op))
      break;
  }
  if (i == lsu::kLmqEntries) co_return co_await kernel::call<&plain_miss>(c.object);
  LMQ_tag& e = v.l1->LMQ[i];
  op.lmq_slot = i;
  ptr_assign(&op.lmq_slot_held, header_of(&op), &e, v.unit->dcache.hdr);
  if (e.store_invalidate != 0 || op.prefetch != 0) co_return co_await kernel::call<&plain_miss>(c.object);
  const auto ready = [&](std::int64_t k) {
    const std::int64_t w = e.sector[k].written_t;
    return w != 0 && v.now() >= w + kJoinDelay;
  };
  const std::int64_t first = sector_of(op.addr), last = sector_of(op.addr_end);
  if (!ready(first)) co_return co_await kernel::call<&plain_miss>(c.object);
  if (last != first && !ready(last)) {
    if constexpr (!kShortPipe) co_return co_await kernel::call<&window_closed>(c.object);
    op.x = 4;
    co_await call(methods::fx_unit::check_misalligned_load_inst, c.object);
    co_return co_await kernel::call<&plain_miss>(c.object);
  }
  ++v.st->PMU_DCACHE_MISS_REQ[op.trace].count;
  e.prefetched = 0;
  op.repl_slot = e.repl_slot_lmq;
  co_return co_await kernel::call<&hit_tail>(c.object);
}

// A prefetch operation whose hit way the set predictor contradicts (those
// lines are invalidated): it ends as an L1 hit all the same; the four-thread
// pipe takes it back to its top three cycles later.
Task<Exit> prefetch_way_select(Ctx c) {
  View v(c);
  if constexpr (kShortPipe) {
    ++v.st->FDCP[kSetpRetry].count;
    miss::print_prefetch(v, 3, "hit L1 miss setP");
    prefetch_milestone(kSetpRetryMilestone, *v.op);
    co_await wait_for(3);
    co_return Exit::PrefetchTop;
  }
  ++v.st->FDCP[kSetpMultihit].count;
  miss::print_prefetch(v, 3, "setp multihit (ignored)");
  co_return Exit::PrefetchHit;
}

void directory_miss(View& v) {
  inst& op = *v.op;
  v.l1->tessel_prq[U(op.stream) % std::extent_v<decltype(L1Dcache::tessel_prq)>].L1_hit_L1 = 0;
  op.lsu_state = 2;
  if (op.prefetch == 0) ++v.st->PMU_DCACHE_MISS[op.trace].count;
  if (v.st->tessel_print_prq >= 3 && in_print_window(*v.st))
    std::fprintf(stderr, "LOAD MISS DCACHE - Load id %d trace %d misses dcache with addr %08x:%8x at %f\n",
                 as_int(op.id), as_int(op.trace), static_cast<unsigned>(op.addr_b), static_cast<unsigned>(op.addr),
                 pass_time());
}

}  // namespace

// The search, once more a cycle later for a prefetch operation that met a
// busy request port.
Task<Exit> lmq_search(Ctx c) {
  for (;;)
    if (Exit e = co_await kernel::call<&lmq_search_once>(c.object); e != Exit::MissRetry) co_return e;
}

// A load counts its lookup; a prefetch operation from the top of the pipe
// enters at the forced-hit test.
template <bool CountsLookup>
Task<Exit> lookup(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if constexpr (CountsLookup) {
    ++v.st->load_checks_L1[op.trace].count;
    ++v.st->POWER_DCACHE[v.side()][0].count;
    ++v.st->POWER_L1_5[0].count;
    if (((op.addr >> 3) & 1) != ((op.addr_end >> 3) & 1)) ++v.st->POWER_DCACHE_DCRd2;
  }
  const bool forced = forced_hit(v);
  op.x = forced ? 1 : 0;
  const std::int64_t w = search(v, forced);
  if (w < 0) {
    directory_miss(v);
    co_return co_await kernel::call<&lmq_search>(c.object);
  }
  op.repl_slot = w;
  ++v.st->POWER_L1_5[1].count;
  if (v.st->inf_DL1 == 0 && op.not_really_a_load == 0) {
    switch (co_await call(methods::L1Dcache::check_way_select_inst, v.unit->dcache)) {
      case 1: break;
      case 0:
        if (op.prefetch != 0) co_return co_await kernel::call<&prefetch_way_select>(c.object);
        op.load_L1_miss = 0;
        co_return co_await kernel::call<&reject_load>(c.object, RejectKind{14, 41, 41, 905, 7, 0, false}, 4);
      case 2:
        ++v.st->REJECT_STATS[kLsuStats][kWaySelectMiss].count;
        co_return co_await kernel::call<&lmq_search>(c.object);
      default: co_await fail(15, Line{__LINE__});
    }
  }
  if (v.l1->sectored_dcache != 0) {
    op.x = sector_of(op.addr);
    if (v.l1->dir[set_of(op)][op.repl_slot].sector[op.x].valid != 1) {
      op.lsu_state = 4;
      co_return co_await kernel::call<&lmq_search>(c.object);
    }
  }
  co_return co_await kernel::call<&hit_path>(c.object);
}

Task<Exit> l1_lookup(Ctx c) { return lookup<true>(c); }
Task<Exit> prefetch_lookup(Ctx c) { return lookup<false>(c); }

}  // namespace model::load_pipe
