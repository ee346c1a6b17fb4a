// The nest statistics agent: once a cycle it samples the use of the L1.5
// arrays, the return buses, and the occupancy of the L2 and L3 machines and
// queues. Those rows are read only by the detailed report and the power and
// PMU statistics, which print only with an access code: without one the agent
// leaves them alone and keeps only its warning and its read-type call, whose
// stops a run must keep.
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/block_walk.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/interface/nest.hpp"
#include "stats/pending_samples.hpp"
#include "stats/report_gates.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace nest_interface;

// The samples of idle parts of the nest. An idle part's sample adds one to
// the same entries every cycle (the idle bucket of each of its rows), so the
// samples are counted here and added to the entries when a reader of the rows
// asks (stats::add_pending_samples) or the statistics object changes.
struct IdleSamples {
  stat_* st = nullptr;
  std::int64_t arrays = 0;  // no L1.5 array slot busy
  std::int64_t buses = 0;   // nothing on the return buses
  std::int64_t l2 = 0;      // every L2 occupancy zero
  std::int64_t l3 = 0;      // every L3 occupancy of both slices zero
};
constinit IdleSamples idle;

void add_idle_samples() {
  IdleSamples& s = idle;
  if (s.st == nullptr) return;
  stat_& st = *s.st;
  for (int i = 0; i < 3; ++i) {
    st.L1_5_read[i][0].count += s.arrays;
    st.L1_5_writ[i][0].count += s.arrays;
  }
  for (int i = 0; i < 2; ++i) st.L1_5_bus[i][0].count += s.buses;
  for (int k = 0; k < 9; ++k) {
    st.RUVAN_GPS[0][k][0].count += s.l2;
    st.RUVAN_GPS[1][k][0].count += s.l2;
  }
  // The all-slices row takes a sample of each slice.
  for (int k = 0; k < 7; ++k) {
    st.RUVAN_GPS_L3[0][k][0].count += s.l3;
    st.RUVAN_GPS_L3[1][k][0].count += s.l3;
    st.RUVAN_GPS_L3[2][k][0].count += 2 * s.l3;
  }
  s.arrays = s.buses = s.l2 = s.l3 = 0;
}

const bool kept = stats::keeps_pending_samples(&add_idle_samples);

// The idle samples counting in the rows of st.
IdleSamples& idle_samples(stat_& st) {
  if (idle.st != &st) {
    add_idle_samples();
    idle.st = &st;
  }
  return idle;
}

bool busy(const L1_5_cache_t_tag& slot, std::int64_t t) {
  return static_cast<std::uint64_t>(t) < static_cast<std::uint64_t>(slot.ready_time);
}

// A read slot whose operation is a command 3 of variant 1 or a dcbz does not
// count as busy.
bool read_busy(const L1_5_cache_t_tag& slot, std::int64_t t) {
  const Request_tag& op = slot.seq3;
  return busy(slot, t) && !(op.cmd == 3 && op.sub_cmd == 1) && op.dcbz == 0;
}

bool store_read(std::int64_t cmdx) { return cmdx == 4 || cmdx == 14 || cmdx == 104; }

// True when a read slot of either interleave is busy: its operation is
// sampled by what it reads.
bool any_read_busy(const gps& g, std::int64_t t) {
  return read_busy(g.L1_5_cache_t[0][0], t) || read_busy(g.L1_5_cache_t[1][0], t);
}

// The array use of both interleaves: [0] either interleave, [1] and [2] the
// even and the odd one.
void sample_arrays(const gps& g, stat_& st, std::int64_t t) {
  const bool reading = any_read_busy(g, t);
  if (!reading && !busy(g.L1_5_cache_t[0][1], t) && !busy(g.L1_5_cache_t[1][1], t)) {
    ++idle_samples(st).arrays;
    return;
  }
  count(st.L1_5_read[0][reading ? 1 : 0]);
  bool writing = false;
  for (int i = 1; i <= 2; ++i) {
    const L1_5_cache_t_tag& read = g.L1_5_cache_t[i - 1][0];
    if (read_busy(read, t)) {
      count(st.L1_5_read[i][1]);
      if (store_read(read.cmdx)) count(st.L1_5_read_by_st[i][1]);
      if (read.cmdx == 8) {
        count(st.L1_5_read_by_cs[i][1]);
        st.read16[1][2].count += 2;
      }
    } else {
      count(st.L1_5_read[i][0]);
    }
    const L1_5_cache_t_tag& write = g.L1_5_cache_t[i - 1][1];
    if (busy(write, t)) {
      writing = true;
      count(st.L1_5_writ[i][1]);
      if (write.cmdx == 10) {
        count(st.L1_5_writ_by_st[i][1]);
      } else {
        st.L1_5_write_type[0][3].count += 1;
        st.L1_5_write_type[1][3].count += 2;
        st.L1_5_write_type[2][3].count += 4;
        st.L1_5_write_type[3][3].count += 32;
        st.writ16[1].count += 2;
      }
    } else {
      count(st.L1_5_writ[i][0]);
    }
  }
  count(st.L1_5_writ[0][writing ? 1 : 0]);
}

// True when return bus k's ring holds a record for cycle t.
bool on_bus(const Recycle_queue_tag (&ring)[50], std::int64_t t) { return ring[t % 50].xtime == t; }

void sample_buses(const gps& g, stat_& st, std::int64_t t) {
  bool coming = false, valid = false;
  for (const Reload_bus_tag& bus : g.reload_bus) {
    coming = coming || on_bus(bus.coming, t);
    valid = valid || on_bus(bus.valid, t);
  }
  if (!coming && !valid) {
    ++idle_samples(st).buses;
    return;
  }
  count(st.L1_5_bus[0][coming ? 1 : 0]);
  count(st.L1_5_bus[1][valid ? 1 : 0]);
}

// Counts occupancy n of kind k in row r and in the all-slices row.
void occupancy(Count_tag (&rows)[10][10][50], int r, int all, int k, std::int64_t n) {
  count(bucket(rows[r][k], n));
  count(bucket(rows[all][k], n));
}

// The slice's castouts, with a warning above 16.
std::int64_t l2_castouts(const gps& g) {
  const std::int64_t castouts = g.L2_slice[0].castout_L2_num;
  if (castouts > 16) std::fprintf(stderr, " L2 castouts %d slice %d t %f \n", w(castouts), 0, pass_time());
  return castouts;
}

void sample_l2(const gps& g, stat_& st, std::int64_t t) {
  std::int64_t reading = 0, storing = 0, fetching = 0, cmd3 = 0, casting = 0, cmd5 = 0;
  // Most machines are free: a free one counts in no kind. The few busy ones
  // are found by blocks, a block of free machines passed by its union.
  visit_busy_blocks<8>(g.L2_slice[0].rc, &Request_tag::cmd, [&](const Request_tag& m) {
    if (m.cmd == 0) return;
    if (m.cmd != 4) ++reading;
    if (m.cmd == 4) ++storing;
    if (m.cmd == 1 || m.cmd == 2) ++fetching;
    if (m.cmd == 3) ++cmd3;
    if (m.cmd == 4 && m.cast_out != 0) ++casting;
    if (m.cmd == 5) ++cmd5;
  });
  const std::int64_t castouts = l2_castouts(g);
  const std::int64_t counts[] = {reading, storing, g.L2_dir_queue[4].request_num, g.L2_dir_queue[0].request_num,
                                 castouts, fetching, cmd3, casting, cmd5};
  std::int64_t any = 0;
  for (const std::int64_t n : counts) any |= n;
  if (any == 0)
    ++idle_samples(st).l2;
  else
    for (int k = 0; k < 9; ++k) occupancy(st.RUVAN_GPS, 0, 1, k, counts[k]);
  if (t % 2 == 0) count(st.L2_cac_busy[0][on_bus(g.reload_bus[1].coming, t) ? 1 : 0]);
}

std::int64_t any_l3_count(const L3_slice_tag& s) {
  return s.read_L3_num | s.castout_L3_num | s.command_L3_num | s.read_B3_num | s.castout_B3_num | s.ci3_machines |
         s.co3_machines;
}

void sample_l3(const gps& g, stat_& st) {
  if ((any_l3_count(g.L3_slice[0]) | any_l3_count(g.L3_slice[1])) == 0) {
    ++idle_samples(st).l3;
    return;
  }
  for (int i = 0; i < 2; ++i) {
    const L3_slice_tag& s = g.L3_slice[i];
    const std::int64_t counts[] = {s.read_L3_num,    s.castout_L3_num, s.command_L3_num, s.read_B3_num,
                                   s.castout_B3_num, s.ci3_machines,   s.co3_machines};
    for (int k = 0; k < 7; ++k) occupancy(st.RUVAN_GPS_L3, i, 2, k, counts[k]);
  }
}

Task<> nest_stats(Ctx c) {
  Nest n(c);
  for (;;) {
    const std::int64_t t = now();
    if (any_read_busy(*n.g, t)) co_await call(methods::gps::L1_5_read_type_stats_gpsctrlx, c.object);
    if (stats::access_code_given()) {
      sample_arrays(*n.g, *n.st, t);
      sample_buses(*n.g, *n.st, t);
      sample_l2(*n.g, *n.st, t);
      sample_l3(*n.g, *n.st);
    } else {
      l2_castouts(*n.g);
    }
    co_await wait_for(1);
  }
}

// What the busy read slot's operation reads: [0] and [1] early and late
// reads, [2] and [3] early and late store reads.
void read_type_sample(Ctx c) {
  Nest n(c);
  const std::int64_t t = now();
  const L1_5_cache_t_tag& slot = n.g->L1_5_cache_t[busy(n.g->L1_5_cache_t[0][0], t) ? 0 : 1][0];
  const Request_tag& op = slot.seq3;
  const bool early = static_cast<std::uint64_t>(op.dispatched_t + 1) >= static_cast<std::uint64_t>(t);
  Count_tag* types = n.st->L1_5_read_type;
  switch (op.cmd) {
    case 0:
      count(types[early ? 0 : 1]);
      if (slot.cmdx == 4) count(types[early ? 2 : 3]);
      break;
    case 3:
      if (op.sub_cmd == 1) break;
      [[fallthrough]];
    case 1:
    case 2:
    case 5:
    case 6:
    case 7:
    case 100:
      count(types[early ? 0 : 1]);
      break;
    case 8:
      count(types[1]);
      break;
    case 4:
    case 104:
      count(types[early ? 0 : 1]);
      count(types[early ? 2 : 3]);
      break;
    case 14:
      count(types[1]);
      count(types[3]);
      break;
    case 9:
      std::fprintf(stderr, " line reload reads ? t %f \n", pass_time());
      stop();
    case 10:
      std::fprintf(stderr, " store write reads ? t %f \n", pass_time());
      stop();
    default:
      return fail_body(15, here().value);
  }
}

const bool defined = define_method<&nest_stats>(methods::gps::manage_scroll_and_stats_gpsctrlx) &&
                     define_method<&read_type_sample>(methods::gps::L1_5_read_type_stats_gpsctrlx);

}  // namespace
}  // namespace model
