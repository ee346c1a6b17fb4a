// The L2 hit's data go to the L1.5 over return bus 1: the test that every
// beat cycle of the reload-bus pattern is free, the booking that announces
// each beat in the bus's coming ring, and the packing of each beat's data
// record four cycles later in its valid ring, with the sector each beat
// carries. Also the check of the pattern and of the sector order at the first
// L2 cycle.
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l2/array_side.hpp"
#include "model/nest/l2/use_pattern.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {
namespace {

using namespace kernel;

constexpr int kL2Bus = 1;
constexpr std::int64_t kRing = std::extent_v<decltype(Reload_bus_tag::coming)>;
constexpr std::int64_t kDataDelay = 4;  // a beat's data record follows its announcement
constexpr std::int64_t kEntryCycles = 2;  // a pattern entry's cycles: entry j lies 2j cycles after the read
constexpr std::int64_t kAnnouncedId = 20;
// Two beats, numbered 1 and 3, under the sector order L2_reload_opt3; four
// threads send four beats numbered 0 to 3, in the order of the critical
// sector's parity.
constexpr std::int64_t kBeats = kFourThreads ? 4 : 2;
constexpr std::int64_t kFirstBeat = kFourThreads ? 0 : 1;
constexpr std::int64_t kBeatStep = kFourThreads ? 1 : 2;
constexpr std::int64_t kReadSpacing = kFourThreads ? 1 : 2;  // entries between the starts of two reads, at least
constexpr std::int64_t kTableOrder = 3;

// The sector beat z carries under sector order `order` for critical sector s;
// -1 for a beat or an order outside 0 to 3.
std::int64_t sector_of_beat(const gps& g, std::int64_t order, std::int64_t s, std::int64_t z) {
  if (z < 0 || z > 3) return -1;
  switch (order) {
    case 0: return z;
    case 1: return z ^ 1;
    case 2: return (s + z) & 3;
    case 3: return g.L2_reload_opt3[s][z].num;
    default: return -1;
  }
}

// Takes the machine's line address, critical sector, sector order and first
// beat number into the context words.
void plan_beats(gpsctrlx& d, const Request_tag& m) {
  d.a = m.addr & ~std::int64_t{127};
  d.s = (m.addr >> 5) & 3;
  d.d = kFourThreads ? (m.addr >> 5) & 1 : kTableOrder;
  d.z = kFirstBeat;
}

// Writes the words that the announcement and the data record of beat `z`
// share, at cycle b, and moves on to the next beat; false when the beat has
// no sector.
bool fill_beat(const gps& g, gpsctrlx& d, Recycle_queue_tag& beat, const Request_tag& m, std::int64_t b) {
  const std::int64_t sector = sector_of_beat(g, d.d, d.s, d.z);
  if (sector < 0) return false;
  beat.xtime = b;
  beat.request_id = m.request_id;
  beat.addr = d.a + 32 * sector;
  beat.Haddr = m.Haddr;
  beat.lmqid = m.lmqid;
  beat.iid = m.iid;
  beat.thread_id = m.thread_id;
  beat.cmd = m.cmd;
  beat.ciu_queue = m.ciu_queue;
  beat.slice = d.n;
  beat.id = 0;
  beat.beat = d.z;
  beat.stat_source = 1;
  d.g = (beat.addr >> 5) & 3;
  // The critical sector of a load from the core's load queues.
  beat.demand = d.g == d.s && (m.ciu_queue == 9 || m.ciu_queue == 10) ? 1 : 0;
  beat.bus = m.cmd < 3 ? 0 : 1;  // instruction fetches go to the fetch unit
  d.z += kBeatStep;
  return true;
}

bool test_reload_bus(Ctx c) {
  const gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const std::int64_t t = now();
  d.o = g.L2_cac_test[0].request_id;
  d.y = kL2Bus;
  const Reload_bus_tag& bus = g.reload_bus[kL2Bus];
  const Walk walk = walk_row(g.reload_bus_req, [&](std::int64_t j, Mark m) {
    if (m != Mark::tested_and_booked) return true;
    const std::int64_t b = t + kEntryCycles * j;
    return bus.coming[b % kRing].xtime != b;
  });
  if (walk == Walk::invalid_value) {
    kernel::fail_body(15, __LINE__);
    return false;
  }
  return walk == Walk::done;
}

Task<> set_reload_bus(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const std::int64_t t = now();
  d.cc = g.L2_cac_test[0].cmd;
  d.n = 0;
  d.x = machine_of_operation(g, d.cc, d.o);
  if (d.x < 0) co_await kernel::call<&stop_without_machine>(c.object, " cac couldnt find rc id %d t %f \n");
  const Request_tag& m = l2_machines(g)[d.x];
  plan_beats(d, m);
  d.y = kL2Bus;
  Reload_bus_tag& bus = g.reload_bus[kL2Bus];
  bool sectors = true;
  const Walk walk = walk_row(g.reload_bus_req, [&](std::int64_t j, Mark mark) {
    d.j = j;
    d.b = t + kEntryCycles * j;
    d.c = d.b % kRing;
    Recycle_queue_tag& slot = bus.coming[d.c];
    if (mark == Mark::booked) {
      slot.xtime = d.b;
      slot.request_id = d.o;
      return true;
    }
    sectors = fill_beat(g, d, slot, m, d.b);
    slot.request_id_cc = kAnnouncedId;
    return sectors;
  });
  if (walk == Walk::invalid_value || !sectors) co_await unhandled_value();
  co_await call(methods::gps::pack_reload_bus_gpsctrlx, c.object);
}

Task<> pack_reload_bus(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const std::int64_t t = now();
  if (d.x < 0 || d.x >= size_of(l2_machines(g))) co_await unhandled_value();
  const Request_tag& m = l2_machines(g)[d.x];
  d.o = m.request_id;
  if (machine_with_id(g.rc_L1_5, d.o) < 0)
    co_await kernel::call<&stop_without_machine>(c.object, "pack_reload_bus couldnt find rc id %d t %f \n");
  plan_beats(d, m);
  Reload_bus_tag& bus = g.reload_bus[kL2Bus];
  bool sectors = true;
  const Walk walk = walk_row(g.reload_bus_req, [&](std::int64_t j, Mark mark) {
    if (mark != Mark::tested_and_booked) return true;
    d.j = j;
    d.b = t + kDataDelay + kEntryCycles * j;
    d.c = d.b % kRing;
    Recycle_queue_tag& record = bus.valid[d.c];
    sectors = fill_beat(g, d, record, m, d.b);
    record.modified = m.modified;
    d.o = record.request_id;
    return sectors;
  });
  if (walk == Walk::invalid_value || !sectors) co_await unhandled_value();
}

const bool defined = define_method<&test_reload_bus>(methods::gps::test_reload_bus_gpsctrlx) &&
                     define_method<&set_reload_bus>(methods::gps::set_reload_bus_gpsctrlx) &&
                     define_method<&pack_reload_bus>(methods::gps::pack_reload_bus_gpsctrlx);

// A read's test looks at its beats only, and an untested booking (2) takes
// its slot whatever it holds. A read started s entries (2s cycles) after
// another, whose beats its test lets pass, so puts a booking of entry k on
// the other read's beat at entry k + s: the beat's announcement then names
// the later read, no longer matches its data record, and the load waiting
// for it waits for ever. Reads start at least kReadSpacing entries apart
// (the read flow of the one-, two- and eight-thread L2; one L2 cycle with
// four threads).
void refuse_bookings_on_earlier_beats(const PatternRow& row) {
  Mark marks[kPatternColumns] = {};
  std::int64_t length = 0;
  walk_row(row, [&](std::int64_t k, Mark m) {
    marks[k] = m;
    length = k + 1;
    return true;
  });
  const auto later_read_passes = [&](std::int64_t s) {
    for (std::int64_t j = 0; j + s < length; ++j)
      if (marks[j] == Mark::tested_and_booked && marks[j + s] != Mark::unused) return false;
    return true;
  };
  // A booking of entry 0 lands in the later read's own cycle, whose return
  // path has already taken the beat there.
  for (std::int64_t k = 1; k < length; ++k) {
    if (marks[k] != Mark::booked) continue;
    for (std::int64_t j = k + kReadSpacing; j < length; ++j)
      if (marks[j] == Mark::tested_and_booked && later_read_passes(j - k))
        stop("ERROR: reload_bus_req[%d].use is 2, an untested booking, which a read started %d cycles later puts "
             "on the beat at entry %d of this read without testing it; the load waiting for that beat would wait "
             "for ever\n",
             w(k), w(kEntryCycles * (j - k)), w(j));
  }
}

// A booking (2) writes only its cycle and request id into its slot, which
// keeps the other words of the slot's last beat. At that cycle the return
// path's cleaning looks for the L1.5 machine of the request id whenever the
// slot names a core queue, and stops the run (" 8rc disappeared") when the
// machine has gone. The machine is sure to be there only until the read's
// last beat has its data record delivered (the piece's release and the
// line's installation end it from two cycles later on).
void refuse_bookings_after_the_last_data_record(const PatternRow& row) {
  std::int64_t last_beat = 0;
  walk_row(row, [&](std::int64_t j, Mark m) {
    if (m == Mark::tested_and_booked) last_beat = j;
    return true;
  });
  const std::int64_t last_entry = last_beat + kDataDelay / kEntryCycles;
  walk_row(row, [&](std::int64_t k, Mark m) {
    if (m == Mark::booked && k > last_entry)
      stop("ERROR: reload_bus_req[%d].use is 2, a booking %d cycles after the read, past the data record of its last "
           "beat (entry %d) %d cycles after the read; the read's L1.5 machine may have ended by then, and the return "
           "path would stop the run finding none; a booking is entry %d or earlier\n",
           w(k), w(kEntryCycles * k), w(last_beat), w(kEntryCycles * last_entry), w(last_entry));
    return true;
  });
}

}  // namespace

void refuse_unusable_reload_tables(const gps& g) {
  // The array scheduling books a read after the cycle's return path has run,
  // so a beat in the read's own cycle would reach the core unannounced and
  // its load would wait for ever.
  if (g.reload_bus_req[0].use == 1)
    stop("ERROR: reload_bus_req[0].use is 1, a beat in the read's own cycle, which the return path has already "
         "passed; the first beat is entry 1 or later\n");
  // A booking stays in its ring slot until its cycle, a beat's data record
  // kDataDelay cycles longer. One held kRing cycles or more shares its slot
  // with a booking of a read kRing cycles later, which overwrites it before
  // its cycle: its load waits for ever for the beat.
  walk_row(g.reload_bus_req, [&](std::int64_t j, Mark m) {
    const bool beat = m == Mark::tested_and_booked;
    const std::int64_t held = kEntryCycles * j + (beat ? kDataDelay : 0);
    if (held >= kRing)
      stop("ERROR: reload_bus_req[%d].use is %d, held %d cycles after the read in the reload bus's %d-cycle rings, "
           "where a read %d cycles later overwrites it; a beat is entry %d or earlier, a booking without one entry "
           "%d or earlier\n",
           w(j), beat ? 1 : 2, w(held), w(kRing), w(kRing), w((kRing - 1 - kDataDelay) / kEntryCycles),
           w((kRing - 1) / kEntryCycles));
    return true;
  });
  std::int64_t beats = 0;
  walk_row(g.reload_bus_req, [&](std::int64_t, Mark m) {
    if (m == Mark::tested_and_booked) ++beats;
    return true;
  });
  // Fewer beats leave a load waiting for its last sector for ever.
  if (beats != kBeats)
    stop("ERROR: reload_bus_req holds %d data beats (entries 1) before its end; an L2 read sends %d\n", w(beats),
         w(kBeats));
  refuse_bookings_on_earlier_beats(g.reload_bus_req);
  refuse_bookings_after_the_last_data_record(g.reload_bus_req);
  if constexpr (kFourThreads) return;  // four threads order the sectors without the table
  // A row whose two beats carry one half of the line leaves the other half
  // unsent: the line never completes and its loads wait for ever.
  const auto& order = g.L2_reload_opt3;
  for (int s = 0; s < 4; ++s) {
    for (int z = 0; z < 4; ++z)
      if (order[s][z].num < 0 || order[s][z].num > 3)
        stop("ERROR: L2_reload_opt3[%d][%d].num is %lld; a sector is 0 to 3\n", s, z,
             static_cast<long long>(order[s][z].num));
    const std::int64_t first = order[s][kFirstBeat].num, second = order[s][kFirstBeat + kBeatStep].num;
    if (first / 2 == second / 2)
      stop("ERROR: L2_reload_opt3 row %d sends sectors %d and %d in beats %d and %d, one 64-byte half of the line "
           "twice and the other never\n",
           s, w(first), w(second), w(kFirstBeat), w(kFirstBeat + kBeatStep));
  }
}

}  // namespace model::nest
