// The L3 directory: one agent per slice that serves, on even cycles, one read
// (a hit takes the line out of the L3 and queues its bank read; a miss starts
// the memory fetch) or one L2 castout per cycle, every eighth cycle castouts
// first.
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/fb/fb_words.hpp"
#include "model/nest/l3/directory_sleep.hpp"
#include "model/nest/l3/l3_words.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {
namespace {

using namespace kernel;
namespace ids = methods::gps;

enum Lookup : std::int64_t { kMiss = 0, kHit = 1, kBlocked = 2 };

// Codes of the load-miss-queue report.
constexpr std::int64_t kReportL3Hit = 3;
constexpr std::int64_t kReportL3Miss = 6;

constexpr std::int64_t kWays = std::extent_v<decltype(gps::L3_dir), 1>;

// The state of a line that enters the hierarchy from below, as from memory.
constexpr std::int64_t kFreshLineState = 1;

// Serves one read or one castout of slice `n`, and takes the served entry out
// of its queue.
Task<> directory_step(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  L3_slice_tag& s = g.L3_slice[d.n];
  d.a = 0;
  d.b = 0;
  bool read = false;
  bool castout = false;
  if (now() % 8 != 0) {
    read = co_await test(ids::test_read_from_L3_gpsctrlx, c.object);
    if (!read) castout = co_await test(ids::test_castout_to_L3_gpsctrlx, c.object);
  } else {
    castout = co_await test(ids::test_castout_to_L3_gpsctrlx, c.object);
    if (!castout) read = co_await test(ids::test_read_from_L3_gpsctrlx, c.object);
  }
  // The scans' answers say which entry was served: `a` and `b` also carry
  // address words through the lookups.
  if (read) remove_entry(s.read_L3, s.read_L3_num, d.i, "read_L3");
  if (castout) remove_entry(s.castout_L3, s.castout_L3_num, d.i, "castout_L3");
}

bool nothing_queued(const L3_slice_tag& s) { return s.read_L3_num + s.castout_L3_num == 0; }

Task<> manage_L3_dir(Ctx c) {
  const gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  d.n = d.slice_ctrl;
  const L3_slice_tag& s = g.L3_slice[d.n];
  co_await kernel::call<&directory_step>(c.object);
  const auto may_step = [&s] { return now() % 2 == 0 && !nothing_queued(s); };
  for (;;) {
    // With nothing queued the wait's tests all fail: the directory sleeps
    // until an entry comes, then waits for an even cycle as before.
    co_await sleep_until_changed(l3_directory_sleepers(), nothing_queued(s));
    if (nothing_queued(s)) continue;
    if (!may_step()) co_await wait_until(1, may_step);
    co_await kernel::call<&directory_step>(c.object);
  }
}

Task<bool> test_read_from_L3(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  L3_slice_tag& s = g.L3_slice[d.n];
  const std::int64_t t = now();
  d.a = 0;
  for (d.i = 0; d.i < s.read_L3_num; ++d.i) {
    if (t < s.read_L3[d.i].ready_time) continue;
    Xtime_tag& used = s.dir_used[t % 50];
    if (used.xtime == t) co_return false;
    const std::int64_t served = d.i;
    const std::int64_t result = co_await call(ids::read_from_L3_gpsctrlx, c.object);
    d.i = served;
    if (result == kBlocked) continue;
    if (result != kHit && result != kMiss) co_await unhandled_value();
    used.xtime = t;
    d.a = 1;
    co_return true;
  }
  co_return false;
}

// An infinite L3 takes way 0 as the hit whatever the way holds; a way that
// never held a line has no state, and the line it supplies comes in fresh, as
// from memory (no L2 or L1.5 copy may be left without a state).
std::int64_t handed_state(const Sector2_tag& line, const stat_& st) {
  return line.line_state == 0 && st.inf_L3 != 0 ? kFreshLineState : line.line_state;
}

bool reports_to_lmq(const Request_tag& machine) {
  return (machine.cmd == 3 || machine.cmd == 6) && machine.ciu_queue != 0;
}

// An own-core hit: the line's attributes go to the L2 read/claim machine (and
// the L1.5 machine of a demand), and the load is told.
Task<std::int64_t> hand_hit_to_machines(Ctx c, std::int64_t klass, std::int64_t way) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  stat_& st = stat_of(g);
  Sector2_tag& line = g.L3_dir[klass][way].sector[0];
  const std::int64_t state = handed_state(line, st);
  auto& machines = l2_machines(g);
  d.f = 0;
  d.g = machine_with_id(machines, d.o);
  if (d.g < 0)
    co_await kernel::call<&stop_without_machine>(c.object, line.modified == 1
                                                               ? " for modified 1couldnt find rc id %d t %f \n"
                                                               : " for modified 2couldnt find rc id %d t %f \n");
  Request_tag& rc = machines[d.g];
  if (line.modified == 1) rc.modified = 1;
  rc.l_flags = line.l_flags;
  rc.re_use = line.re_use;
  rc.line_state = state;
  if (rc.ciu_queue == 0 && rc.cmd == 3)
    ++st.POWER_GPS[8].count;
  else if (rc.cmd != 5)
    ++st.POWER_GPS[3].count;
  if (reports_to_lmq(rc)) co_await kernel::call<&report_to_lmq_or_stop>(c.object, kReportL3Hit, rc.lmqid);
  if (rc.cmd != 4 && rc.cmd != 5) {
    const std::int64_t l1 = machine_with_id(g.rc_L1_5, d.o);
    if (l1 < 0) co_await kernel::call<&stop_without_machine>(c.object, " 2couldnt find rc id %d t %f \n");
    g.rc_L1_5[l1].l_flags = line.l_flags;
    g.rc_L1_5[l1].re_use = line.re_use;
    g.rc_L1_5[l1].line_state = state;
  }
  line.modified = 0;
  co_return kHit;
}

// A miss: the load is told, and the memory fetch starts with the request's
// words in the context.
Task<std::int64_t> start_memory_fetch(Ctx c, std::int64_t i) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const Request_tag& e = g.L3_slice[d.n].read_L3[i];
  d.core = e.other_core;
  if (d.core == 0) {
    d.o = e.request_id;
    const std::int64_t m = machine_with_id(l2_machines(g), d.o);
    if (m < 0) co_await kernel::call<&stop_without_machine>(c.object, " for modified 2couldnt find rc id %d t %f \n");
    const Request_tag& rc = l2_machines(g)[m];
    if (reports_to_lmq(rc)) co_await kernel::call<&report_to_lmq_or_stop>(c.object, kReportL3Miss, rc.lmqid);
  }
  hand_on_request(d, e);
  d.s = e.sub_cmd;
  d.bb = e.itag;
  d.ff = e.imfo;
  spawn(ids::fetch_from_memory_gpsctrlx, c.object);
  co_return kMiss;
}

Task<std::int64_t> read_from_L3(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const stat_& st = stat_of(g);
  const std::int64_t t = now();
  const std::int64_t i = d.i;
  L3_slice_tag& s = g.L3_slice[d.n];
  const Request_tag& e = s.read_L3[i];
  d.a = e.addr;
  d.b = e.Haddr;
  d.x = l3_class(e.addr);
  const std::int64_t tag = l3_tag(e.addr);
  L3_dir_fetch_tag& fetch = g.L3_dir_fetch[d.x];
  // A class whose pending array read is another line's waits.
  if (fetch.bbusy != 0 && (fetch.addrx != tag || fetch.Haddrx != e.Haddr)) co_return kBlocked;

  std::int64_t way = -1;
  if (st.examine_L3 != 0) {
    if (st.inf_L3 != 0) way = 0;
    for (std::int64_t w = 0; way < 0 && w < kWays; ++w)
      if (g.L3_dir[d.x][w].addrx == tag && g.L3_dir[d.x][w].Haddrx == e.Haddr) way = w;
  }
  if (way >= 0 && g.L3_dir[d.x][way].sector[0].valid == 0 && st.inf_L3 == 0) way = -1;
  if (way < 0) co_return co_await kernel::call<&start_memory_fetch>(c.object, i);

  // A hit whose bank read finds no room in the command queue waits queued.
  if (!command_room(s, 1)) co_return kBlocked;
  d.y = way;
  L3_dir_tag& entry = g.L3_dir[d.x][way];
  entry.sector[0].valid = 0;  // the line leaves the L3
  entry.tstamp = 0;           // and its way is the first candidate of the next install
  ++fetch.bbusy;
  fetch.addrx = tag;
  fetch.Haddrx = e.Haddr;
  append_command(s, e, t + 4).L3_far = 0;
  if (e.other_core != 0) co_return kHit;
  d.o = e.request_id;
  co_return co_await kernel::call<&hand_hit_to_machines>(c.object, d.x, way);
}

const bool defined = define_method<&manage_L3_dir>(ids::manage_L3_dir_gpsctrlx) &&
                     define_method<&test_read_from_L3>(ids::test_read_from_L3_gpsctrlx) &&
                     define_method<&read_from_L3>(ids::read_from_L3_gpsctrlx);

}  // namespace
}  // namespace model::nest
