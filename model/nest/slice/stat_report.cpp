// The statistics report of a core (17 lines) and of a slice (156 lines) of
// the slice model on standard output (sub-calls of L2::stat_dump_L2ctrl); an
// L3 slice reports nothing. Counters print as their low 32 bits, signed.
// Cycles per event divide the current time by the counter in single
// precision, ratios divide two counters in single precision, utilisations
// divide the counter by the time in double precision; no division is
// guarded, so a zero counter prints infinity or not-a-number.
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/nest_words.hpp"
#include "model/nest/slice/slice_model.hpp"

namespace model {
namespace {

using namespace kernel;
using nest::w;
using slice_model::u;

// The counter goes through u first, so a counter of -1 divides as about 1.8e19 and prints a value
// near 0 instead of a negative one.
double per_event(std::int64_t counter) { return pass_time() / static_cast<float>(u(counter)); }
// Both operands are rounded to float before the division, so counters above 2^24 lose their low
// bits: 16777217 divides as 16777216. The quotient is widened only afterwards, for printf.
double ratio(std::uint64_t a, std::uint64_t b) {
  return static_cast<double>(static_cast<float>(a) / static_cast<float>(b));
}
// The record words are signed and come through here; busy_block calls the unsigned overload with a
// count it has computed. Both arguments must have the same signedness, since a mixed call would be
// ambiguous and not compile.
double ratio(std::int64_t a, std::int64_t b) { return ratio(u(a), u(b)); }
// The result is a fraction of the time and not a percentage: 250 cycles at time 1000 give 0.250.
double utilisation(std::int64_t counter) { return static_cast<double>(u(counter)) / pass_time(); }

// The places a store's line came from, src[1] to src[13].
constexpr const char* kSources[] = {"Local_L2",           "Near_L2",         "Far_L2",
                                    "Local_L3",           "Near_L3",         "Far_L3",
                                    "Rem_MCM_Nearest_L2", "Rem_MCM_Near_L2", "Rem_MCM_Far_L2",
                                    "Rem_MCM_Nearest_L3", "Rem_MCM_Near_L3", "Rem_MCM_Far_L3",
                                    "Main_Memory"};

// A plain function that never waits, so all its lines describe the same cycle. It only reads the
// counters; clearing them is left to the reset.
void core_report(Ctx c) {
  const core& k = *c.self<core>();
  const Sstat_store_tag& s = k.sstat_store;
  const int id = w(k.cpu_id);
  std::printf("CORE%d: Store_count:   %8d  Cycles/Store:    %f\n", id, w(s.is_store), per_event(s.is_store));
  std::printf("CORE%d: Holdoff_count: %8d  Hold/Store:      %f\n", id, w(s.is_holdoff),
              ratio(s.is_holdoff, s.is_store));
  std::printf("CORE%d: Sync_count:   %8d  Sync_drain_cycles:    %8d\n", id, w(s.sync_drain_count),
              w(s.sync_drain_cycles));
  // src[0] is not reported, and src[i] takes label i - 1. The bound comes from the array itself,
  // so a longer src needs more entries in kSources or the loop reads past its end.
  for (int i = 1; i < static_cast<int>(std::size(s.src)); ++i)
    std::printf("CORE%d: Stores_sourced_from:  %-20s%8d\n", id, kSources[i - 1], w(s.src[i].count));
  std::printf("CORE%d: Stcx_count:   %8d  Stcx_cycles:    %8d\n", id, w(s.stcx_count), w(s.stcx_cycles));
}

// A request kind of the slice's records: its first index and its label.
struct Kind {
  // An index of fetch_L2 or fetch_dbus, except in kUtilisations, where it is an index of L2_util.
  int k;
  const char* name;
};

// Shared by dbus_block and transfer_block, so an entry added here adds lines to both.
constexpr Kind kDbusKinds[] = {{0, "Ifetch"}, {1, "Iprefetch"}, {2, "Dfetch"}};
// The position in this list is the second index of fetch_dbus, so the order must not change. The
// labels are all 13 characters long, which keeps the columns aligned although they print without a
// field width.
constexpr const char* kDbusClasses[] = {"L2hit__crit64", "L2hit__2nd_64", "L2miss_crit??", "L2miss_1st_64",
                                        "L2miss_2nd_64"};
// The order is that of the printed lines, not of the indices: index 3 comes second.
constexpr Kind kUsageKinds[] = {{0, "Ifetch"}, {3, "Ifetch-K"}, {1, "Iprefetch"}, {2, "Dfetch"}, {4, "DtouchL2"}};
constexpr Kind kRejectKinds[] = {{0, "Ifetch"}, {1, "Iprefetch"}, {2, "Dfetch"}, {4, "DtouchL2"}};
// Index 3 is labelled StoreP here but Ifetch-K in kUsageKinds. Both read fetch_L2[3], though
// busy_block takes only the busy time from it and gets the count from store_count.
constexpr Kind kBusyKinds[] = {{0, "Ifetch"}, {1, "Iprefetch"}, {2, "Dfetch"}, {3, "StoreP"}};
// Listed in print order, so indices 7 to 10 come before 3.
constexpr Kind kUtilisations[] = {{0, "Ifetch_Read"},     {1, "Iprefetch_Read"}, {2, "Dfetch_Read"},
                                  {7, "DtouchL2_Read"},   {8, "PTEG_Read"},      {9, "PTEG_Pref_Read"},
                                  {10, "Cancelled_Read"}, {3, "LRU_castout"},    {4, "Normal_write"},
                                  {5, "StoreP_Read"},     {6, "StoreP_Write"}};

// The L2 hit flag: the hits first (suffix "_H"), then the misses ("_M").
struct Hit {
  // The second index of fetch_L2, and the value by which store_count picks its formula.
  int h;
  const char* suffix;
};
constexpr Hit kHits[] = {{1, "_H"}, {0, "_M"}};

// Joins name and suffix in a buffer of its own, so a temporary Label can be passed straight to
// printf: it lives until the end of the full call. The longest label in use, "Iprefetch_H", has 11
// characters and fits the 12-wide column.
struct Label {
  char text[16];
  Label(const char* name, const char* suffix) { std::snprintf(text, sizeof text, "%s%s", name, suffix); }
};

// Receives the record of core 0 only, which is why the label has CORE0 written into it.
void store_block(int id, const Sstat_store2_tag& s) {
  std::printf("SLICE%d_CORE0: Store_count:   %8d  Cycles/Store:    %f\n", id, w(s.is_store), per_event(s.is_store));
  // The arrays decay to pointers to their first element. Element 0 counts ordinary stores and
  // element 1 stcx stores, the index slice_store uses when it picks the entry stage.
  const struct {
    const char* name;
    const Count_tag* counts;
  } paths[] = {
      {"Primary bypass:", s.primary_bypass}, {"Secondary bypass:", s.secondary_bypass}, {"Slow Path:", s.slow_path}};
  for (const auto& p : paths)
    std::printf("SLICE%d_CORE0:  %-20snon-stcx = %8d,  stcx = %8d\n", id, p.name, w(p.counts[0].count),
                w(p.counts[1].count));
  std::printf("SLICE%d_CORE0:  Upper_overrun: %8d  Lower_overrun:   %d\n", id, w(s.upper_overrun), w(s.lower_overrun));
  std::printf("SLICE%d_CORE0: Holdoff_count: %8d\n", id, w(s.sb_holdoff));
  // slice_store raises sb_miss before it looks for a free buffer, so a store that finds none is
  // counted both here and in lower_overrun.
  std::printf("SLICE%d_CORE0: STQ_miss:      %8d  Cycles/STQ_miss: %f\n", id, w(s.sb_miss), per_event(s.sb_miss));
  std::printf("SLICE%d_CORE0: L2_miss:       %8d  Cycles/L2_miss:  %f\n", id, w(s.L2_miss), per_event(s.L2_miss));
}

// The good and bad labels swap with the kind of request: leaving a valid request alone is good and
// delaying it bad, while for a cancelled load squashing is good and missing it bad.
void bypass_block(int id, const Sstat_tag& s) {
  std::printf("SLICE%d: Cancelled_loads: %8d   Cancelled_loads_bypassed: %8d\n", id, w(s.cancelled_tot),
              w(s.cancelled_bypass));
  std::printf("SLICE%d:  GOOD STATUS QUO: bypassed valid requests  missed   by dynamic bypass disable: %8d\n", id,
              w(s.slq_dis_byp_miss_byprqst));
  std::printf("SLICE%d:  BAD STATUS QUO:  bypassed cancelled loads missed   by dynamic bypass disable: %8d\n", id,
              w(s.slq_dis_byp_miss_bypcncl));
  std::printf("SLICE%d:  GOOD DELTA:      bypassed cancelled loads squashed by dynamic bypass disable: %8d\n", id,
              w(s.slq_dis_byp_kill_bypcncl));
  std::printf("SLICE%d:  BAD DELTA:       bypassed valid requests  delayed  by dynamic bypass disable: %8d\n", id,
              w(s.slq_dis_byp_hurt_byprqst));
}

// Prints three lines for each of 3 kinds and 5 classes, 45 in all. tot_count is repeated on each
// line because it divides the averages in brackets: 3 attempts for 2 transfers print 1.50000.
void dbus_block(int id, const Sstat_tag& s) {
  for (const Kind& kind : kDbusKinds)
    for (int c = 0; c < static_cast<int>(std::size(kDbusClasses)); ++c) {
      const Fetch_dbus_tag& r = s.fetch_dbus[kind.k][c];
      const char* cls = kDbusClasses[c];
      std::printf("SLICE%d: DBUS_usage: %-10s%s  %8d   DBUS_attempts  %8d (%2.5f)  latency  %8d (%3.6f)\n", id,
                  kind.name, cls, w(r.tot_count), w(r.tot_dbus_trys), ratio(r.tot_dbus_trys, r.tot_count),
                  w(r.tot_latency), ratio(r.tot_latency, r.tot_count));
      std::printf("SLICE%d: DBUS_usage: %-10s%s  %8d   DBUS_bounce_Q  %8d (%2.5f)  phase_Q  %8d (%3.6f)\n", id,
                  kind.name, cls, w(r.tot_count), w(r.tot_dbus_bounce), ratio(r.tot_dbus_bounce, r.tot_count),
                  w(r.tot_rcq_phase_Qing), ratio(r.tot_rcq_phase_Qing, r.tot_count));
      std::printf("SLICE%d: DBUS_usage: %-10s%s  %8d   DBUS_pacing_Q  %8d (%2.5f)  port_Q   %8d (%3.6f)\n", id,
                  kind.name, cls, w(r.tot_count), w(r.tot_rcq_pacing_Qing), ratio(r.tot_rcq_pacing_Qing, r.tot_count),
                  w(r.tot_rcq_port_Qing), ratio(r.tot_rcq_port_Qing, r.tot_count));
    }
}

// Prints totals and averages in alternation. The average lines drop the colon after the slice
// number and add a space after the tag, so the columns still line up while the two sorts can be
// told apart.
void usage_lines(int id, const Label& l, const Fetch_L2_tag& r) {
  std::printf("SLICE%d: L2_usage: %-12s%8d   L2_reads  %8d   prearb_Qing  %8d   L2arb_Qing  %8d\n", id, l.text,
              w(r.tot_count), w(r.tot_L2_reads), w(r.tot_L2_read_prearb_Qing), w(r.tot_L2_read_L2arb_Qing));
  std::printf("SLICE%d L2_usage:  %-12s%8d   L2_reads (%2.5f)   prearb_Qing (%3.6f)   L2arb_Qing (%3.6f)\n", id, l.text,
              w(r.tot_count), ratio(r.tot_L2_reads, r.tot_count), ratio(r.tot_L2_read_prearb_Qing, r.tot_count),
              ratio(r.tot_L2_read_L2arb_Qing, r.tot_count));
  std::printf("SLICE%d: L2_usage: %-12s%8d   pacing  %8d   1st_pass_latency  %8d   extra_pass_latency  %8d\n", id,
              l.text, w(r.tot_count), w(r.tot_pacing_Qing), w(r.tot_L2_1st_pass_time), w(r.tot_L2_nth_pass_time));
  std::printf("SLICE%d L2_usage:  %-12s%8d   pacing (%2.5f)   1st_pass_latency (%3.6f)   extra_pass_latency (%3.6f)\n",
              id, l.text, w(r.tot_count), ratio(r.tot_pacing_Qing, r.tot_count),
              ratio(r.tot_L2_1st_pass_time, r.tot_count), ratio(r.tot_L2_nth_pass_time, r.tot_count));
}

// The averages divide by all requests of the kind, not by the rejected ones: 12 queued cycles from
// 3 rejects among 4 requests print 3.0, not 4.0.
void reject_lines(int id, const Label& l, const Fetch_L2_tag& r) {
  std::printf("SLICE%d: REJECT_avgs: %-12sRCQ_full_count  %8d   RCQ_cmp_count  %8d   STQ_cmp_count  %8d\n", id, l.text,
              w(r.tot_rej_rcq_full_count), w(r.tot_rej_rcq_cmp_count), w(r.tot_rej_stq_cmp_count));
  std::printf("SLICE%d: REJECT_avgs: %-12sRCQ_full_Qing %8d   RCQ_cmp_Qing %8d   STQ_cmp_Qing %8d\n", id, l.text,
              w(r.tot_rej_rcq_full_Qing), w(r.tot_rej_rcq_cmp_Qing), w(r.tot_rej_stq_cmp_Qing));
  std::printf("SLICE%d REJECT_avgs:  %-12sRCQ_full_Qing (%2.6f)   RCQ_cmp_Qing (%2.6f)   STQ_cmp_Qing (%2.6f)\n", id,
              l.text, ratio(r.tot_rej_rcq_full_Qing, r.tot_count), ratio(r.tot_rej_rcq_cmp_Qing, r.tot_count),
              ratio(r.tot_rej_stq_cmp_Qing, r.tot_count));
}

// Each hit flag gives 5 kinds of 4 usage lines and 4 kinds of 3 reject lines, 32 together and 64
// for both flags.
void usage_block(int id, const Sstat_tag& s) {
  for (const Hit& hit : kHits) {
    for (const Kind& kind : kUsageKinds) usage_lines(id, Label(kind.name, hit.suffix), s.fetch_L2[kind.k][hit.h]);
    for (const Kind& kind : kRejectKinds) reject_lines(id, Label(kind.name, hit.suffix), s.fetch_L2[kind.k][hit.h]);
  }
}

// Reads the same records as dbus_block. The DVAL_cycles column prints tot_count again, so it
// equals the count before it.
void transfer_block(int id, const Sstat_tag& s) {
  for (const Kind& kind : kDbusKinds)
    for (int c = 0; c < static_cast<int>(std::size(kDbusClasses)); ++c) {
      const Fetch_dbus_tag& r = s.fetch_dbus[kind.k][c];
      std::printf(
          "SLICE%d: DBUS_usage: %-10s%s  %8d   DVAL_cycles  %8d  DCOMING_cycles  %8d  slice_ID_collisions  %8d\n", id,
          kind.name, kDbusClasses[c], w(r.tot_count), w(r.tot_count), w(r.tot_coming_cycles),
          w(r.tot_dbus_slice_collision));
    }
}

// The stores' count of RCQ busy time: store-queue misses of both cores that
// did not miss in the L2 for the hits, their L2 misses for the misses, in
// wrapping 64-bit arithmetic.
std::uint64_t store_count(const slice& sl, int h) {
  const Sstat_store2_tag& c0 = sl.core[0].sstat_store;
  const Sstat_store2_tag& c1 = sl.core[1].sstat_store;
  // An intermediate difference may wrap without harm, because the sum is taken modulo 2^64: with
  // 10 misses and 4 L2 misses on core 0 and none on core 1, 0 - 4 wraps, adding 10 gives 6, and
  // the result is 6.
  if (h == 1) return u(c1.sb_miss) - u(c0.L2_miss) + u(c0.sb_miss) - u(c1.L2_miss);
  return u(c0.L2_miss) + u(c1.L2_miss);
}

// Takes the whole slice because store_count needs the store records of both cores besides sstat.
void busy_block(int id, const slice& sl) {
  for (const Hit& hit : kHits)
    for (const Kind& kind : kBusyKinds) {
      const Fetch_L2_tag& r = sl.sstat.fetch_L2[kind.k][hit.h];
      // Kind 3 replaces the record's own tot_count with the derived store count, which then serves
      // as both the printed count and the divisor.
      const std::uint64_t count = kind.k == 3 ? store_count(sl, hit.h) : u(r.tot_count);
      std::printf("SLICE%d: L2_usage: %-12s%8d   rcq_busy  %9d  (%6.3f)\n", id, Label(kind.name, hit.suffix).text,
                  w(static_cast<std::int64_t>(count)), w(r.tot_rcq_busy_time), ratio(u(r.tot_rcq_busy_time), count));
    }
}

void utilisation_block(int id, const Sstat_tag& s) {
  for (const Kind& use : kUtilisations)
    std::printf("SLICE%d: L2_util:  %-15s%9d  (%6.3f)\n", id, use.name, w(s.L2_util[use.k].tot_cycles),
                utilisation(s.L2_util[use.k].tot_cycles));
}

// The calls fix the layout of the report: 8, 5, 45, 64, 15, 8 and 11 lines, 156 in total. Core 1's
// stores enter only through the StoreP counts of busy_block.
void slice_report(Ctx c) {
  const slice& sl = *c.self<slice>();
  const int id = w(sl.slice_num);
  store_block(id, sl.core[0].sstat_store);
  bypass_block(id, sl.sstat);
  dbus_block(id, sl.sstat);
  usage_block(id, sl.sstat);
  transfer_block(id, sl.sstat);
  busy_block(id, sl);
  utilisation_block(id, sl.sstat);
}

// The L2's report visits its linked L3 slices too, so the method needs a body even though it
// prints nothing.
void L3slice_report(Ctx) {}

// Initialising this constant performs the registrations. The chain stops at the first one that
// yields false.
const bool defined = define_method<&core_report>(methods::core::stat_dump_L2ctrl) &&
                     define_method<&slice_report>(methods::slice::stat_dump_L2ctrl) &&
                     define_method<&L3slice_report>(methods::L3slice::stat_dump_L2ctrl);

}  // namespace
}  // namespace model
