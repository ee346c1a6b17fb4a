// Fetch (fetch state 0): after the go check the current buffer of the ring
// becomes a fetch group, one L1I access agent starts for it and the next
// buffer is prepared at the sequential address behind it.
#include <cstdio>

#include "kernel/agents.hpp"
#include "kernel/build_config.hpp"
#include "model/front/fetch/eat.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/fetch_callees.hpp"
#include "model/front/fetch/fetch_stamps.hpp"
#include "model/front/fetch/handlers.hpp"
#include "model/front/fetch/restart.hpp"
#include "model/front/fetch/ring.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/front/fetch/used_buffers.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/built_calls.hpp"
#include "support/fetch_groups/fetch_groups.hpp"
#include "support/pages/pages.hpp"

namespace model::fetch {

using namespace kernel;

namespace {

constexpr std::int64_t kEatFullMark = 0x202;
constexpr std::int64_t kReloadWriteMark = 0x207;
constexpr std::int64_t kEatBackOff = 5;  // cycles

// The EAT is full: the stall is counted and, when asked for, explained.
void eat_full(Ctx c) {
  Unit u(c.object);
  ifetch_unit& ifu = *u.ifu;
  const ctrl& d = *c.data<ctrl>();
  const std::int64_t now = fetch::now();
  const int t = u.t;
  const Thread_complete_tag& table = u.cmpl->complete[t];
  const std::int64_t in_use = eat_entries_in_use(table, now);
  auto& holds = u.st->IFU_HOLD[t];
  if (d.fetch_id != 0) {
    if (kScrollPrints) fetch_milestone(kEatFullMark, t, d.fetch_id);
    ++holds[16].cnt;
  }
  if (ifu.ifu_can_go == 1) ++u.st->IF[t][u.wg()][3].count;
  ifu.ifu_cant_go = ifu.ifu_can_go == 1 ? 3 : 0;
  ifu.ifu_can_go = 0;
  ++holds[6].cnt;

  const std::int64_t mode = u.st->print_eat_stall;
  if (mode != 0 && mode != 1 && mode != 2) return fail_unhandled();
  if (mode == 1 || (mode == 2 && in_print_window(*u.st))) {
    if (in_use == kEat) {
      std::fprintf(stderr, " tr %d waits for eat used %d t %f ", t, static_cast<int>(in_use), pass_time());
      std::int64_t newest = 0;
      std::int64_t wrong_path = 0;
      for (const Eat_tag& e : table.eat) {
        if (e.iid_op >= newest) newest = e.iid_op;
        if (e.iid_op > kFirstWrongGuessId) ++wrong_path;
      }
      if (newest < kFirstWrongGuessId) {
        std::fprintf(stderr, " correct path max iid %d ", static_cast<int>(newest));
        run_now<methods::ifetch_unit::look_at_eats_ctrl>(c.object);
        if (kernel::failed()) return;
      } else {
        std::fprintf(stderr, " wrong path eats used %d ", static_cast<int>(wrong_path));
      }
    } else {
      std::fprintf(stderr, " only x %d ", static_cast<int>(in_use));
    }
  }
  ifu.eat_full_reset_t = now + kEatBackOff;
  group(ifu.ifetch_decode_buf)->path = 3;
}

// A reload write into the fetch's sector (or, for a write of type 2, into its
// partner sector) in this cycle blocks the fetch.
bool reload_write_conflict(const L1Icache& ic, const Group& g, std::int64_t now) {
  const Wr_rd_block_tag& w = ic.wr_rd_block[1][now % 20];
  if (w.xt != now) return false;
  const auto sector_bits = [](std::int64_t a) { return (a >> 5) & 7; };
  if (sector_bits(g.fetch_addr) == sector_bits(w.addr)) return true;
  if (w.type != 2) return false;
  const std::int64_t s = (w.addr >> 5) & 3;
  const std::int64_t partner = s ^ 1;
  return sector_bits(g.fetch_addr) == sector_bits(w.addr + 32 * (partner - s));
}

// A lost fetch slot still charges and at once rejects the quartets of a fetch.
void lose_slot(Unit& u, ctrl& d) {
  const std::int64_t now = fetch::now();
  ++u.st->IFU_HOLD[u.t][2].cnt;
  d.y = 2;
  u.ifu->ifu_clb[ring_index(now + u.bru->ifu_fetch, kClbRing)].ifu += d.y;
  u.ifu->ifu_clb[ring_index(now + u.bru->ifu_fetch + u.bru->rjt_fetch, kClbRing)].rjt_corr += d.y;
}

}  // namespace

bool fetch_group(Ctx c) {
  Unit u(c.object);
  ifetch_unit& ifu = *u.ifu;
  ctrl& d = *c.data<ctrl>();
  const int t = u.t;

  // The run driver fills a fetched group before the next cycle, but not in
  // the drain after the run's end: the fetch then holds, with nothing to fill.
  if (u.tr->do_ifetch != 0) return false;
  ifu.ifu_can_go = 1;
  // The built go check (fetch state 0) takes the fetch's addresses into the
  // ctrl record; nothing the fetch writes before it would take them again
  // changes what they are, so only a stand-in's check leaves them to it.
  const bool addressed = stands_built<methods::ifetch_unit::check_ifu_go_ctrl, &check_ifu_go>();
  run_built_here<methods::ifetch_unit::check_ifu_go_ctrl, &check_ifu_go>(c);
  if (kernel::failed()) return false;
  if (ifu.ifu_can_go == 0) {
    ++u.st->IFU_HOLD[t][19].cnt;
    return false;
  }
  const std::int64_t now = fetch::now();
  ++ifu.consecutive_ifetches;
  ifu.last_ifetch_time = now;
  if (ifu.ifu_eat_count + 1 > kEat) {
    eat_full(c);
    return false;
  }

  Group& g = *group(ifu.ifetch_decode_buf);
  if (reload_write_conflict(*u.ic, g, now)) {
    if (kScrollPrints) fetch_milestone(kReloadWriteMark, t, d.fetch_id);
    if (ifu.ifu_can_go != 0) ++u.st->IF[t][u.wg()][3].count;
    ifu.ifu_can_go = ifu.ifu_can_go == 1 ? 4 : 5;
    lose_slot(u, d);
    return false;
  }
  switch (g.spec) {
    case 0:
      break;
    case 2:
    case 4:
      g.neaded_clbs = ifu.neaded_clbs;
      break;
    case 1:
    case 3:
      if (ifu.ifu_can_go != 0) ++u.st->IF[t][u.wg()][3].count;
      ifu.ifu_can_go = 3;
      lose_slot(u, d);
      return false;
    default:
      fail_unhandled();
      return false;
  }

  g.quartets_used = ((g.fetch_addr >> 2) & 7) < 4 ? 2 : 1;
  const std::int64_t next_used = ring_entry(ifu, ifu.ifetch_count + 1).used;
  if (next_used == 1) {
    std::fprintf(stderr, " ifetch+1 %d is used ! time %f ", static_cast<int>(ifu.ifetch_count + 1), pass_time());
    run_now<methods::ifetch_unit::look_at_decode_bufs_ctrl>(c.object);
    return false;
  }
  if (next_used != 0) {
    fail_unhandled();
    return false;
  }

  // The fetch: the run driver fills the buffer from the trace.
  ifu.quartets_in_use += g.quartets_used;
  refer(ifu.istage_decode_buf, ifu, &g);
  u.tr->do_ifetch = 1;
  point_reader(*u.tr, ifu.ifetch_decode_buf);
  FetchStamps::stamp(ifu, g, now);
  g.ifx_fetch_time = now;
  u.map->ifetched_tr[now % 10].xtime = t;
  if (!addressed) take_fetch_addresses(t, d);
  g.r_fetch_addr_a = d.r_addr_a;
  g.r_fetch_addr_b = d.r_addr_b;
  g.fetch_count = ifu.ifetch_count;
  g.fetch_iid = d.fetch_id;
  g.used = 1;
  UsedBuffers::mark(ifu, g);
  g.duble = 0;
  g.tage_redirect = 0;
  g.gps_req_id = 0;
  // The sources of an earlier group's line in this buffer are not this one's.
  g.i_data_src = 0;
  g.i_trans_src = 0;
  g.re_ifetched = 0;
  g.wg = d.dummy3;
  const std::int64_t next_cycle = now + 1;
  const std::int64_t history = ifu.ghist[ring_index(next_cycle, 4)].pat;
  Ifar_read_tag& bru_read = u.bru->ifar_read[ring_index(next_cycle, 10)];
  bru_read.xt = next_cycle;
  bru_read.iaddr = g.fetch_addr;
  bru_read.ghv = history;
  ifu.ifar_read[ring_index(next_cycle, 10)] = Ifar_read2_tag{next_cycle, g.fetch_addr, history};
  ++u.st->BHT_ACC[0].count;
  g.previous_fetch_addr = ifu.previous_fetch_addr;
  ifu.previous_fetch_addr = g.fetch_addr;
  if (d.ipage_size > 2)
    d.ipage_size = get_ifetch_page_size(t, static_cast<std::uint32_t>(d.i_addr), static_cast<std::uint32_t>(d.i_addr_d));
  g.ipage_size = d.ipage_size;
  if (d.ipage_size != 0) {
    d.r_addr_a = check_hashed_page_bits(static_cast<std::uint32_t>(d.r_addr_a), static_cast<std::uint32_t>(d.i_addr),
                                        static_cast<int>(d.ipage_size), 0);
    g.r_fetch_addr_a = d.r_addr_a;
  }
  d.branch_taken = ifu.ifu_branch_cond;
  u.map->icache_access_t = now;
  Ifu_clb_tag& e = ifu.ifu_clb[ring_index(now, kClbRing)];
  e.ifx_fetch_time = now;
  e.dec_buf_num = decode::buffer_slot(ifu.ifetch_count);
  e.fetch_time = now;
  if (ifu.clb_power_gating != 0 && ifu.clb_power_gating != 1) {
    fail_unhandled();
    return false;
  }
  d.y = ifu.clb_power_gating == 1 ? u.bru->ifu_fetch_gate : 0;
  ifu.ifu_clb[ring_index(now + u.bru->ifu_fetch + d.y, kClbRing)].ifu += 2;

  // The access agent's record takes the fields it shares by name with this one.
  spawn(methods::ifetch_unit::L1I_access_ref, c.object);

  d.branch_taken = 0;
  ifu.ifu_branch_cond = 0;
  u.st->wg_if[t].x = d.dummy3;
  ++u.st->IF[t][u.wg()][4].count;
  ++u.st->POWER_FETCH[t][0].count;

  ++ifu.ifetch_count;
  Group& next = prepare_current(ifu, g.target_addr);
  next.fetch_count = ifu.ifetch_count;
  clear_sequential(next);
  next.path = 0;
  return false;
}

}  // namespace model::fetch
