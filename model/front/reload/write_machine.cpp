// The reload agent: one per 32-byte sector the nest returns for an
// instruction request. It matches the sector with the thread's outstanding
// request, wakes the fetch group that waits for exactly this sector, claims
// the L1I array for one cycle, writes the directory (a line is installed by
// its first sector) and retires the request when its four sectors are in.
#include "kernel/method.hpp"
#include "model/front/fetch/stager_stamps.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/front/reload/reload.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace reload;
using fetch::now;

constexpr std::int64_t kWaitingForNest = 7;
constexpr std::int64_t kHeldWrite = 2;  // a block-0 booking of this type writes the array
constexpr std::int64_t kArriving = 1;
constexpr std::int64_t kWritten = 2;
constexpr std::int64_t kComplete = 2;

// The group's data source from the return's source code (mod 10).
std::int64_t data_source(std::int64_t source) {
  constexpr std::int64_t kSources[10] = {0, 3, 3, 3, 4, 2, 4, 5, 5, 5};
  return source >= 0 && source < 10 ? kSources[source] : 0;
}

// The counters of a demand line's miss by its data source: the thread's
// POWER_ICACHE_STATS column and the row of total_if_miss and its latency.
struct MissRow {
  std::int64_t source, column, total;
};
constexpr MissRow kMissRows[] = {{1, 16, 13}, {5, 15, 12}, {4, 17, 14}, {7, 18, 15}};
constexpr std::int64_t kAllMisses = 19;

// False for a source without counters.
bool count_miss(stat_& st, const ref& r, std::int64_t latency) {
  for (const MissRow& m : kMissRows) {
    if (m.source != r.sub_id % 10) continue;
    ++st.POWER_ICACHE_STATS[r.trace][m.column].count;
    for (const std::int64_t row : {m.total, kAllMisses}) {
      ++st.total_if_miss[row].count;
      st.total_if_miss_w_time[row].count += latency;
    }
    return true;
  }
  return false;
}

Task<> update_ruvan_from_gps(Ctx c) { co_await transfer(methods::ifetch_unit::ruvan_write_machine_ref, c.object); }

Task<> ruvan_write_machine(Ctx c) {
  const fetch::Unit u(c.object);
  ifetch_unit& ifu = *u.ifu;
  ref& r = *c.data<ref>();
  L1Icache& ic = *u.ic;
  stat_& st = *u.st;

  // The request: from here on it is found by the cycle it was asked in.
  std::int64_t k = request_of_tag(ifu, r);
  if (k == kNoEntry) co_return;
  r.x = k;
  r.fetch_id = ifu.gps_req[k].ask_t;
  r.lbuf_hit = ifu.gps_req[k].req_iid;
  const std::int64_t demandx = ifu.gps_req[k].demandx;
  if (demandx != 0 && demandx != 1) co_await fail(15, Line{__LINE__});
  r.demand = demandx == 1 ? ifu.gps_req[k].ask_t : 0;
  r.y = sector_of(r.r_addr_a);
  k = request_asked_at(ifu, r);
  if (k != kNoEntry) {
    r.x = k;
    ifu.gps_req[k].sector[r.y].status = kArriving;
  }
  ifu.ifetch_gps_requests = 0;
  if (ifu.fetch_state == kWaitingForNest) find_and_mark(ifu, r);

  // The array for one cycle: the first reload of a cycle claims it, and a
  // cycle in which an invalidation writes the array moves the write on.
  for (;;) {
    while (ic.icache_access_cycle == now()) co_await wait_for(1);
    ic.icache_access_cycle = now();
    Wr_rd_block_tag& write = ic.wr_rd_block[1][ring_index(now() + 1, 20)];
    write.xt = now() + 1;
    write.addr = r.r_addr_a;
    write.sectors = 1;
    co_await wait_for(1);
    const Wr_rd_block_tag& held = ic.wr_rd_block[0][ring_index(now(), 20)];
    if (held.xt != now() || held.type != kHeldWrite) break;
  }

  // The write cycle: the group waiting for this sector is woken.
  ++st.POWER_ICACHE_WRITE[r.trace].count;
  r.z = 0;
  if (ifu.fetch_state == kWaitingForNest) {
    find_and_mark(ifu, r);
    if (r.b == 1) {
      fetch::Group& g = ifu.decode_buf[r.u];
      if (kReload.single_thread || u.fetch_turn()) {
        fetch::StagerStamps::stamp(ifu, g, now() + 1);
        co_await call(methods::ifetch_unit::signal_ifar_read_ref, c.object);
      } else {
        spawn_on_copy(methods::ifetch_unit::activate_ifetch_when_ready_ref, c.agent_data, c.object);
      }
      ifu.gps_req[r.x].used = 1;
      r.z = 1;
      if (g.i_data_src == 0) g.i_data_src = data_source(r.page_size);
    }
  }

  // The directory: a later sector finds its line, the first one installs it.
  r.cache_index = set_of_line(r.e_tag);
  r.u = ic.thread[r.trace].bits;
  fetch::L1iSet& set = ic.dir[r.cache_index];
  const std::int64_t j = line_way(set, r, r.u);
  if (j != fetch::kNoWay) {
    r.repl_slot = j;
    set[j].sector[r.y].valid = 1;
    if (r.z == 1) {
      r.a = (r.r_addr_a >> 6) & 1;
      set[j].line64[r.a].hit = 1;
      set[j].tstamp = now();
    }
  } else {
    if (r.demand != 0 && !count_miss(st, r, now() - r.demand)) co_await fail(15, Line{__LINE__});
    if (kReload.single_thread) {
      if (!co_await test(methods::ifetch_unit::check_for_shared_line_ref, c.object))
        co_await call(methods::ifetch_unit::get_new_line_ref, c.object);
    } else {
      ic.eatag = ea_tag_of_line(r.e_tag);
      co_await call(methods::L1Icache::set_valids_ref, ifu.icache);
      co_await call(methods::ifetch_unit::get_new_line_ref, c.object);
      set[r.repl_slot].trace_field = ic.fld[0].val;
    }
  }

  // The request retires with its fourth written sector.
  k = request_asked_at(ifu, r);
  if (k == kNoEntry) co_return;
  r.x = k;
  Gps_req_tag& e = ifu.gps_req[k];
  e.sector[r.y].status = kWritten;
  for (const Status_tag& s : e.sector)
    if (s.status != kWritten) co_return;
  e.valid = kComplete;
  for (Status_tag& s : e.sector) s.status = 0;
}

const bool defined = define_method<&update_ruvan_from_gps>(methods::ifetch_unit::update_ruvan_from_gps_ref) &&
                     define_method<&ruvan_write_machine>(methods::ifetch_unit::ruvan_write_machine_ref);

}  // namespace
}  // namespace model
