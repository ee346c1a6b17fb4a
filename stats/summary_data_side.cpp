// The summary report's second half, its first box: data-side translation,
// data prefetch and the L1 data cache.
#include <cstdint>
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "stats/summary_notation.hpp"
#include "stats/summary_sections.hpp"

namespace stats {
namespace {

// Both lists are summed in 32 bits before the division. The counters of part are repeated in whole
// where the result is a probability: {30} over {30, 10} gives 0.75. A whole that sums to zero is
// not tested for here.
double share32(std::initializer_list<std::int64_t> part, std::initializer_list<std::int64_t> whole) {
  return ratio(static_cast<float>(sum32(part)), static_cast<float>(sum32(whole)));
}

// width is a minimum: a shorter label is filled with blanks so that the equals signs line up, a
// longer one is printed in full and pushes its value to the right. tail is a printf format that
// must take one double.
void print_padded(const char* label, int width, const char* tail, double value) {
  std::printf("%-*s", width, label);
  std::printf(tail, value);
}

void print_data_translation(const model::stat_& st, int traces) {
  print_box("|                                Dfetch Stats                                     |", "\n");
  print_sub_box("| Data side translation stats | ");
  for (int z = 0; z < thread_passes(traces); ++z) {
    print_heading({"Translation summary stats for thread %d\n", 38, "Translation summary stats for all threads", 42},
                  z, traces);
    // The second index is 0 for loads and 3 for stores, here and in DC_TRANS_GPS below.
    const auto& l = st.DC_TRANS[z][0];
    const auto& s = st.DC_TRANS[z][3];
    // Cells 0 and 2 are erat hits and misses on the first try, 1 and 3 those on later tries, 9 and
    // 10 hits and misses in the TLB. Load counts of 80, 15, 20 and 5 in cells 0 .. 3 print 80 /
    // 100 = 0.8000 for the first try and 95 / 120 = 0.7917 for any time.
    const struct {
      const char* label;
      double value;
    } rows[] = {
        {"Probability a load  will hit in the erat on its first try",
         share32({l[0].count}, {l[0].count, l[2].count})},
        {"Probability a store will hit in the erat on its first try",
         share32({s[0].count}, {s[0].count, s[2].count})},
        {"Probability any LSU op will hit in the erat on its first try",
         share32({l[0].count, s[0].count}, {l[0].count, l[2].count, s[0].count, s[2].count})},
        {"Probability a load  will hit in the erat at any time",
         share32({l[0].count, l[1].count}, {l[0].count, l[1].count, l[2].count, l[3].count})},
        {"Probability a store will hit in the erat at any time",
         share32({s[0].count, s[1].count}, {s[0].count, s[1].count, s[2].count, s[3].count})},
        {"Probability any LSU op will hit in the erat at any time",
         share32({l[0].count, l[1].count, s[0].count, s[1].count},
                 {l[0].count, l[1].count, l[2].count, l[3].count, s[0].count, s[1].count, s[2].count, s[3].count})},
        {"Probability of erat miss hitting in the TLB",
         share32({l[9].count, s[9].count}, {l[9].count, s[9].count, l[10].count, s[10].count})},
    };
    // The last row is recognised by its address, so r has to stay a reference: a copy would not
    // compare equal. The index 6 must move when a row is added, or the blank lines end up inside
    // the list.
    for (const auto& r : rows) print_padded(r.label, 61, &r == &rows[6] ? "= %6.4f\n\n\n" : "= %6.4f\n", r.value);
  }

  for (int z = 0; z < thread_passes(traces); ++z) {
    print_heading({"Upon TLB miss, location translation data was sourced for thread %d\n", 65,
                   "Upon TLB miss, location translation data was sourced for all threads", 69},
                  z, traces);
    line("Location                Loads              Stores            All   ");
    line("--------              ---------           --------         --------");
    for (int r = 0; r < kSourceRows; ++r) {
      const std::int64_t loads = st.DC_TRANS_GPS[z][0][kSources[r]].count;
      // Loads and stores are added in 64 bits for the last column, and the sum is narrowed
      // afterwards.
      const std::int64_t stores = st.DC_TRANS_GPS[z][3][kSources[r]].count;
      std::printf("%-20s%8d           %8d         %8d\n", kSourceNames[r], low32(loads), low32(stores),
                  low32(loads + stores));
    }
    std::fputs("\n", stdout);
  }
  std::fputs("\n", stdout);
}

// An event line of the prefetch behaviour: one counter, or the sum of two.
struct PrefetchEvent {
  const char* label;
  int counter;
  // Minus one means that there is no second counter. Zero could not serve as the mark, since it is
  // a valid cell of FDCP.
  int added = -1;
};

// A group of at most eight events. Unused places of the array are left with a null label, so size
// must be the number of events really given: a smaller one drops lines, a larger one would print
// an empty place.
struct PrefetchGroup {
  const char* title;
  // The length of the underline, equal to the number of characters in title.
  int rule;
  const char* last_tail;  // the tail of the group's last line
  PrefetchEvent events[8];
  int size;
};

// The numbers are indices into FDCP. The load-stream hit is the one event that adds two of them,
// 24 and 25.
constexpr PrefetchGroup kPrefetchGroups[] = {
    {"STREAM ALLOCATION STATS - GOOD",
     30,
     "= %9d\n",
     {{"a load miss, missed prefetch request queue (PRQ) and allocated a new load stream", 20},
      {"a load, hit on a load stream in the PRQ and advanced it", 24, 25},
      {"a store, missed prefetch request queue (PRQ) and allocated a new store stream", 41},
      {"a store, hit on a store stream in the PRQ and advanced it", 43},
      {"allocated a stream going up", 22},
      {"allocated a stream going up but ws convereted to a downward stream", 95},
      {"a load miss, missed prefetch request queue (PRQ) and allocated a new stride N load steam", 97},
      {"a load, hit on a stride N stream in the PRQ and advanced it", 98}},
     8},
    {"STREAM ALLOCATION STATS - BAD",
     29,
     "= %9d\n\n",
     {{"a load miss, matched in the PRQ, if it already has a steam why did it miss?", 21},
      {"a load that hit the PRQ found a duplicate load stream and cleared it", 55},
      {"a store that hit the PRQ found a duplicate store stream and cleared it", 56},
      {"a stream that was in the process of being hit on was clear by another stream", 57},
      {"a stream crossed a page boundry and was cleared", 58},
      {"a stream being alocated crossed a page boundry and was halted", 46}},
     6},
    {"L1 PREFETCH STATS",
     17,
     "= %9d\n\n",
     {{"number of L1 touches created", 27},
      {"number of L1 touches sent", 28},
      {"number of L1 touches shifted in L1 touch table", 38},
      {"number of L1 touches overwritten in L1 touch table", 40},
      {"number of L1 touches killed due to crossing a page", 39},
      {"number of L1 touches rejected from LSU pipe due to congruence class conflict in LMQ", 50},
      {"number of L1 touches rejected from LSU pipe due to no LMQ entry", 53}},
     7},
    {"L2 PREFETCH STATS",
     17,
     "= %9d\n",
     {{"number of cycles the L2 touch scheduler was blocked from sending due to max L2 touch rate limit", 59},
      {"number of cycles the L2 touch scheduler was blocked from sending due to translation request", 60},
      {"number of cycles the L2 touch scheduler was blocked from sending due to hold off signal", 62},
      {"number of cycles the L2 touch scheduler was blocked from sending due L2 touch table empty", 64},
      {"number of L2 touches sent", 67}},
     5},
};

void print_data_prefetch(const model::stat_& st) {
  const auto& f = st.FDCP;
  print_sub_box("| Data prefetch stats | ");
  line("Data prefetch stream summary stats");
  rule(34);
  line("Stream number    Average number of cycles L2 when out before L1     Average L2 distance ahead");
  line("-------------    ----------------------------------------------     -------------------------");
  for (int n = 0; n < 20; ++n) {
    // Cells 0 .. 19 of FDCP belong to the stream numbers and decide which streams get a line; the
    // cells used by the event groups start at 20.
    if (f[n].count == 0) continue;
    // Both averages divide by this count of the stream. The time total is read from tstamp and the
    // distance total from count: totals of 120 and 30 over 10 sends print 12.00 and 3.00.
    const float sends = as_float(st.PRQ_SEND_HISTO_C[n].count);
    std::printf("%2d                       %12.2f                               %12.2f\n", n,
                ratio(as_float(st.PRQ_SEND_HISTO_T[n].tstamp), sends),
                ratio(as_float(st.PRQ_SEND_HISTO_D[n].count), sends));
  }
  line("\n");

  line("Data prefetch behavior stats");
  line("----------------------------\n");
  for (const PrefetchGroup& g : kPrefetchGroups) {
    line(g.title);
    rule(g.rule);
    for (int e = 0; e < g.size; ++e) {
      const PrefetchEvent& v = g.events[e];
      const std::int64_t count = f[v.counter].count + (v.added < 0 ? 0 : f[v.added].count);
      std::printf("%-102s", v.label);
      // The last line of a group takes the group's own tail, which is how some groups end with a
      // blank line.
      std::printf(e + 1 == g.size ? g.last_tail : "= %9d\n", low32(count));
    }
  }
  // The only guarded quotient of the report: no L2 touch sent prints 0.
  const auto sent = static_cast<std::uint64_t>(f[67].count);
  // The quotient is formed in integers and then converted, so the average loses its fraction: 7
  // over 2 prints 3.00. The test for zero is needed because an integer division by zero is
  // undefined, unlike the float divisions elsewhere.
  const double gap = sent == 0 ? 0.0 : static_cast<float>(static_cast<std::uint64_t>(f[66].count) / sent);
  print_padded("average time in between L2 touches", 102, "= %9.2f\n\n\n", gap);
}

void print_data_cache(const model::stat_& st, int traces) {
  const auto& d = st.DC[0];
  print_sub_box("| Data cache stats | ");
  line("L1 Data cache summary stats, Probability that:");
  rule(46);
  // The denominators follow a load downwards and drop those already served: all loads for L1, the
  // L1 misses for the LMQ, and the loads that missed both for L2. Counts of 90, 4, 5 and 1 in
  // cells 0, 1, 3 and 4 print 0.9000, 4 / 10 = 0.4000 and 5 / 6 = 0.8333. Cells 13 and 14 replace
  // 0 and 1 where rejected loads are included.
  const struct {
    const char* label;
    double value;
  } rows[] = {
      {"a load that has never been rejected will hit in L1",
       share32({d[0].count}, {d[0].count, d[1].count, d[3].count, d[4].count})},
      {"any load will hit in L1 (includes rejected loads)",
       share32({d[13].count}, {d[13].count, d[14].count, d[3].count, d[4].count})},
      {"a load that has never been rejected will hit on an LMQ entry",
       share32({d[1].count}, {d[1].count, d[3].count, d[4].count})},
      {"any load will hit on an LMQ entry (includes rejected loads)",
       share32({d[14].count}, {d[14].count, d[3].count, d[4].count})},
      {"a load that has never been rejected will hit on an LMQ entry and won't be rejected",
       share32({d[16].count}, {d[1].count})},
      {"any load will hit on an LMQ entry and won't be rejected (includes rejected loads)",
       share32({d[15].count}, {d[14].count})},
      {"a load that misses L1 will hit in L2", share32({d[3].count}, {d[3].count, d[4].count})},
      {"Average time a load miss waits for its first sector back",
       ratio(as_float(st.total_load_miss_wait_time[9].count), as_float(st.total_load_miss[9].count))},
      {"Average time a load hit reload waits for its first sector to return form memory",
       share32({st.LHS[19].count}, {st.LHS[18].count})},
  };
  // Row 8, the last, is a time and prints two decimals; the time in row 7 keeps four. The test is
  // by address, so r must be a reference and the index has to follow any change in the order of
  // the rows.
  for (const auto& r : rows) print_padded(r.label, 84, &r == &rows[8] ? "= %6.2f\n" : "= %6.4f\n", r.value);
  line("\n");

  for (int z = 0; z < thread_passes(traces); ++z) {
    print_heading({"Upon L1 dcache miss / L1 dcache prefetch, location data was sourced for thread %d\n", 80,
                   "Upon L1 dcache miss / L1 dcache prefetch, location data was sourced for all threads", 83},
                  z, traces);
    line("Location                 Loads             L1 Touches          L2 Touches           Stores");
    line("--------               ---------           ----------          ----------           ------");
    for (int r = 0; r < kSourceRows; ++r) {
      // The first index of g is the column: 0 loads, 1 L1 touches, 2 L2 touches and 3 stores.
      const auto& g = st.DC_GPS[z];
      const int q = kSources[r];
      std::printf("%-23s%8d             %8d            %8d             %8d \n", kSourceNames[r], low32(g[0][q].count),
                  low32(g[1][q].count), low32(g[2][q].count), low32(g[3][q].count));
    }
    line("\n");
  }

  // The first index is 0 for clean and 1 for dirty lines; cell 36 is the L2 row and cell 37 the L3
  // row.
  const auto& c = st.RUVAN_GPS_REJ;
  line("    Cast Outs  ");
  line("----------------\n");
  line("Level                    Clean               Dirty");
  line("--------               ---------           ----------");
  std::printf("L2                     %8d             %8d\n", low32(c[0][36].count), low32(c[1][36].count));
  std::printf("L3                     %8d             %8d\n", low32(c[0][37].count), low32(c[1][37].count));
  // This row is not split: its clean column is a constant 0, and the clean and dirty counts of
  // cell 6 are printed as one sum under Dirty.
  std::printf("L3.1                   %8d             %8d\n\n\n", 0, low32(c[1][6].count + c[0][6].count));
}

}  // namespace

// The calls stand in printed order. The prefetch part takes no trace count because its counters
// are not kept by thread; print_resource_usage gets the whole report and closes this half.
void print_summary_data_and_resources(Report& report) {
  const model::stat_& st = *driver::stat_object;
  print_data_translation(st, report.traces);
  print_data_prefetch(st);
  print_data_cache(st, report.traces);
  print_resource_usage(report);
}

}  // namespace stats
