// A line that missed the L2 comes back from the L3 or from memory: one agent
// paces its four beats, critical sector first, hands each to the FB path
// towards the L1.5 and completes the L2 read/claim machine: a demand is
// released once the L1.5 has every sector; an L2 prefetch serves the
// requests suspended on its line or is installed through a fill machine;
// an L4 fill is written into the L4. Also the hold of the memory read bus
// and the end-of-prefetch signal to the L1.5.
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/fb/fb_words.hpp"
#include "model/nest/l2/l2_queues.hpp"
#include "model/nest/memory/l4_words.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {
namespace {

using namespace kernel;
namespace ids = methods::gps;

constexpr std::int64_t kMemoryWait = kFourThreads ? 182 : 216;
constexpr std::int64_t kPrefetchSettle = 12, kInstallSettle = 16;
constexpr std::int64_t kCastinDelay = 4, kTransitDelay = 8;
constexpr std::int64_t kReleasePoll = 2;
constexpr std::int64_t kBankMask = kFourThreads ? 3 : 7;
constexpr std::int64_t kStorePrefetch = 4;  // `sub_cmd`
constexpr std::int64_t kReturnsEvent = 2, kFarEvent = 4, kFarthestEvent = 5;  // DC_GPS events

bool same_line(const Request_tag& e, std::int64_t addr, std::int64_t haddr) {
  return e.Haddr == haddr && ((e.addr >> 7) & 0x1ffffff) == ((addr >> 7) & 0x1ffffff);
}

std::int64_t first_free_machine(const gps& g) {
  const auto& machines = g.L2_slice[0].rc;
  for (std::int64_t y = 0; y < size_of(machines); ++y)
    if (machines[y].cmd == 0) return y;
  return -1;
}

// The memory side of a return: the line's states on the machines, the L4's
// soft test and look-up, the memory wait.
Task<> prepare_memory_return(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  stat_& st = stat_of(g);
  Request_tag& m = l2_machines(g)[d.x];
  m.re_use = 0;
  m.line_state = 1;
  if (m.cmd == 4 || m.cmd == 5) {
    d.s = 0;
    for (const Sectors_tag& sector : m.sectors) d.s += sector.req == 1 ? 1 : 0;
  } else {
    d.g = machine_with_id(g.rc_L1_5, d.o);
    if (d.g < 0) co_await kernel::call<&stop_without_machine>(c.object, " 4couldnt find rc id %d t %f \n");
    Request_tag& l15 = g.rc_L1_5[d.g];
    l15.l_flags = 0;
    l15.re_use = 0;
    l15.line_state = 1;
    if (l15.cmd == 3) d.e = 1;
  }
  st.tempc = d.c;
  co_await kernel::call<&hold_memory_read_bus>(c.object, m.addr, m.Haddr);
  st.tempb = kMemoryWait;
  if (g.use_L4_cache != 0) {
    d.a = m.l_flags & 1;
    d.g = (m.l_flags >> 1) & 1;
    if (g.use_L4_prefetch == 1 && m.cmd == 5) {
      if (d.a == 1) {
        d.a = m.addr;
        d.b = m.Haddr;
        if (!co_await test(ids::direct_hit_L4_gpsctrlx, c.object)) co_await call(ids::alias_hit_L4_gpsctrlx, c.object);
      } else {
        d.g = g.L4_pf_ahead * 128 + m.addr;
        d.a = m.Haddr;
      }
    }
    st.tempa = (m.addr >> 7) & 0xffff;
    d.a = m.addr;
    d.o = m.Haddr;
    d.c = st.tempc;
    co_await call(ids::lookup_L4_read_gpsctrlx, c.object);
  }
  co_await wait_for(st.tempb);
  m.l_flags = m.cmd == 4 || m.cmd == 5 ? 1 : 0;
}

// The suspended requests of the prefetched line: each gets a machine of its
// own and a cache-array read; false when none waits on the line.
Task<bool> serve_suspended(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const std::int64_t prefetch = d.x;
  const Request_tag& pf = l2_machines(g)[prefetch];
  L2_dir_queue_tag& suspended = g.L2_dir_queue[kSuspendQueue];
  d.a = pf.addr;
  d.b = pf.Haddr;
  d.f = kSuspendQueue;
  d.cc = 0;
  for (;;) {
    std::int64_t slot = -1;
    for (std::int64_t j = 0; j < size_of(suspended.request) && slot < 0; ++j)
      if (suspended.request[j].cmd != 0 && same_line(suspended.request[j], d.a, d.b)) slot = j;
    if (slot < 0) break;
    d.g = slot;
    d.y = first_free_machine(g);
    if (d.y < 0) stop(" out of rcs hit t %f \n", pass_time());
    Request_tag& m = l2_machines(g)[d.y];
    m = suspended.request[slot];
    m.state = 0;
    m.get_rc = d.y;
    m.ready_time = now();
    m.modified = 0;
    if (m.cmd == 3 || m.cmd == 6) co_await kernel::call<&report_to_lmq_or_stop>(c.object, 8, m.lmqid);
    ++d.cc;
    Request_tag& read = append_to_cac_queue(g, kCacHitTransit, m);
    read.cac_bank = (m.addr >> 7) & kBankMask;
    read.ready_time = now() + kCastinDelay;
    read.state = 100;
    d.c = m.request_id;
    d.e = m.cmd;
    co_await delete_dir_entry(c, kSuspendQueue, slot);
    d.f = kSuspendQueue;
    d.s = 0;
    d.o = d.c;
    d.j = pf.l_flags;
    d.k = pf.re_use;
    d.r = pf.line_state;
    spawn(ids::L2_pass_line_state_to_L1_5_gpsctrlx, c.object);
    ++stat_of(g).RUVAN_GPS_MISC[d.from == kFromL3 ? 40 : 21].count;
  }
  d.x = prefetch;
  co_return d.cc != 0;
}

// A store prefetch that went to memory no longer counts against its thread.
void end_store_prefetch(gps& g, gpsctrlx& d, const Request_tag& pf) {
  if (pf.missed_L15 != 4) return;
  d.h = pf.thread_id;
  if (g.store_L2_prefetching == 0 || g.store_L2_prefetching_tr[d.h].count == 0)
    stop(" pf2 store_L2_prefetching going neg tr %d t %f \n", w(d.h), pass_time());
  ++core_of(g).L2_L1_5_prefetch_done_stq_id;
  --g.store_L2_prefetching_tr[d.h].count;
}

void count_prefetch_return(gps& g, const gpsctrlx& d, const Request_tag& pf) {
  auto& dc = stat_of(g).DC_GPS;
  const std::int64_t rows[] = {pf.thread_id, all_threads_row()};
  auto count = [&](std::int64_t event) {
    for (const std::int64_t row : rows) ++dc[row][event][d.from].count;
  };
  count(kReturnsEvent);
  if (pf.L3_far == 2 || pf.L3_far > 3) stop("7 L3_far %d t %f \n", w(pf.L3_far), pass_time());
  if (pf.L3_far == 1) count(kFarEvent);
  if (pf.L3_far == 3) count(kFarthestEvent);
  if (pf.sub_cmd == kStorePrefetch) count(kFarEvent);
}

// The L2 prefetch's end: its suspended requests, or its install through a
// fill machine, the transit queue and the directory, then the array write.
Task<> install_prefetch(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  Request_tag& pf = l2_machines(g)[d.x];
  if (g.L2_dir_queue[kSuspendQueue].request_num != 0 && co_await kernel::call<&serve_suspended>(c.object)) {
    pf.cast_out = 0;
    d.f = 1;
    spawn(ids::drop_pf2_machine_gpsctrlx, c.object);
    if (pf.sub_cmd == kStorePrefetch) {
      co_await call(ids::store_L2_prefetch_clear_gpsctrlx, c.object);
      end_store_prefetch(g, d, pf);
    }
    co_await call(ids::rc_release_gpsctrlx, c.object);
    co_return;
  }
  d.f = pf.addr;
  d.o = pf.request_id;
  d.cc = ci_co_interleave(d.f);
  while (!claim_ci_co_machine(g, d.cc, kFillMachine, d.o, now())) co_await wait_for(1);
  // The class is the prefetch's own: other agents rewrite the nest's a_cg
  // while this one waits.
  const std::int64_t cg = g.a_cg = pf.hashed_cg;
  auto class_free = [&g, cg] {
    for (const Request_tag& m : g.L2_slice[0].rc)
      if (m.cmd == 5 && m.state != 4 && m.hashed_cg == cg) return false;
    return true;
  };
  if (!class_free()) co_await wait_until(class_free);
  pf.cast_out = 2;
  pf.state = 6;
  append_to_dir_queue(g, kTransitQueue, pf).ready_time = now() + kTransitDelay;
  if (pf.cast_out != 0) co_await wait_until([&pf] { return pf.cast_out == 0; });
  d.i = pf.thread_id;
  count_prefetch_return(g, d, pf);
  co_await wait_for(kInstallSettle);
  Request_tag& write = append_to_cac_queue(g, kCacWrites, pf);
  write.cac_bank = (pf.addr >> 7) & kBankMask;
  write.missed_L15 = d.from;
  d.o = pf.request_id;
}

Task<> send_beats_to_L2(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  if (d.from == kFromMemory && d.c == kL4Fill) {
    co_await kernel::call<&fill_two_l4_lines>(c.object);
    co_return;
  }
  d.cc = now();
  d.n = 0;
  d.x = machine_with_id(l2_machines(g), d.o);
  if (d.x < 0) co_await kernel::call<&stop_without_machine>(c.object, " 3couldnt find rc id %d t %f \n");
  d.e = 0;
  if (d.from == kFromMemory) co_await kernel::call<&prepare_memory_return>(c.object);
  Request_tag& m = l2_machines(g)[d.x];
  d.z = (m.addr >> 5) & 3;
  for (d.a = 0;;) {
    d.o = m.request_id;
    co_await call(ids::send_sector_z_from_mem_gpsctrlx, c.object);
    d.z = (d.z + 1) & 3;
    if (++d.a > 3) break;
    if (d.from == kFromL3) co_await wait_for(kL3BeatSpacing);
  }
  co_await kernel::call<&end_of_beats>(c.object);
  if (m.cmd == 4) stop(" a store returning data to L2 in use_L1_5 mode ?? t %f \n", pass_time());
  if (m.cmd == 5) {
    co_await wait_for(kPrefetchSettle);
    co_await kernel::call<&install_prefetch>(c.object);
    co_return;
  }
  while (m.count <= 3) co_await wait_for(kReleasePoll);
  co_await call(ids::rc_release_gpsctrlx, c.object);
}

Task<> send_sector(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  if (d.a < 0 || d.a > 3 || d.e < 0 || d.e > 1 || d.x < 0 || d.x >= size_of(l2_machines(g)))
    co_await unhandled_value();
  if (d.from == kFromMemory) co_await wait_for(kMemoryBeatSpacing[d.e][d.a]);
  const std::int64_t cmd = l2_machines(g)[d.x].cmd;
  switch (cmd) {
    case 0:
      co_await call(ids::look_at_rcs_gpsctrlx, c.object);
      stop("cmd 0 id %d rc x %d t %f \n", w(d.o), w(d.x), pass_time());
    case 1:
    case 2:
    case 3:
    case 6:
    case 7: spawn(ids::compete_for_reload_bus_gpsctrlx, c.object); break;
    case 4:
    case 5: break;
    default: co_await unhandled_value();
  }
}

// The cycles the memory read bus stays held for read kind `c`, with x the
// cycle-dependent unit.
std::int64_t bus_hold(const gps& g, std::int64_t c, std::int64_t x) {
  if (c <= 10) return x * c;
  if (c == kL4MissHold) return x + g.L4_mem_bus_hold_delay;
  if (c == kL4FillHold) return 2 * g.L4_mem_bus_hold_delay;
  return 2 * x;
}

Task<> drop_mem_read_bus(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  if constexpr (kFourThreads) {
    d.x = 16;
  } else {
    d.x = (6 + now()) % 100 <= 66 ? 8 : 6;
  }
  d.y = d.x;
  d.x -= 2;
  if (const std::int64_t hold = bus_hold(g, d.c, d.x); hold > 0) co_await wait_for(hold);
  Mem_read_bus_tag& bus = g.mem_read_bus[0];
  if (bus.direction != 0 || bus.iid_busy != d.o) co_await unhandled_value();
  bus.iid_busy = 0;
  stat_of(g).RUVAN_GPS_MISC[5].count += d.y;
}

Task<> drop_pf2_machine(Ctx c) {
  core& k = core_of(*c.self<gps>());
  const gpsctrlx& d = *c.data<gpsctrlx>();
  if (d.f != 0) co_await wait_for(d.f);
  if (k.L2_L1_5_prefetch_done != 0) co_await wait_until([&k] { return k.L2_L1_5_prefetch_done == 0; });
  // 1 names the odd L1.5 interleave (address bit 7 set), 2 the even one: the
  // latch gives the machine back to the interleave the dispatch took it from.
  k.L2_L1_5_prefetch_done = (d.a & 0x80) != 0 ? 1 : 2;
}

const bool defined = define_method<&send_beats_to_L2>(ids::send_beats_to_L2_gpsctrlx) &&
                     define_method<&send_sector>(ids::send_sector_z_from_mem_gpsctrlx) &&
                     define_method<&drop_mem_read_bus>(ids::drop_mem_read_bus_gpsctrlx) &&
                     define_method<&drop_pf2_machine>(ids::drop_pf2_machine_gpsctrlx);

}  // namespace
}  // namespace model::nest
