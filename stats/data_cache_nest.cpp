/*
 * Prints the "header_nest" section: address guesses and line crossings, the L1 data cache by
 * request kind, the use made of loaded lines, and the nest requests per thread. print_header_nest
 * runs the helpers in the order the text appears, and they write straight to stdout, so moving a
 * call moves its block. The numbers come from the counters behind driver::stat_object, which are
 * read and not changed. The trace count matters just for the store invalidates, where it picks the
 * slot of the nest request table.
 */
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/data_side_report.hpp"
#include "stats/section_rules.hpp"

namespace stats {
namespace {

// Request kinds of the L1 data cache table DC.
constexpr int kLoads = 0, kL1Prefetches = 1, kL2Prefetches = 2, kStores = 3;
// Element numbers within a request kind of DC_GPS, not consecutive; print_store_invalidates sums
// over them.
constexpr int kDataSources[] = {5, 1, 4, 7};  // L1.5, L2, L3, memory
constexpr int kThreadSlots = 8;

// Pairs an element of erat_guess with its text. Rows print in table order, not by index, so a row
// can move freely as long as its index and text stay together.
constexpr FormatRow kEratGuesses[] = {
    {0, "load string right      %8d \n"},  {1, "RA == 0 right          %8d \n"},  {5, "expanded right         %8d \n"},
    {2, "index form right       %8d \n"},  {3, "index form wrong       %8d \n"},  {6, "index form invalid     %8d \n"},
    {20, "index form guess r/nob %8d \n"}, {21, "index form guess w/nob %8d \n"}, {22, "index form guess r/byp %8d \n"},
    {23, "index form guess w/byp %8d \n"}, {14, "displ addr == 0 right  %8d \n"}, {16, "displ + right          %8d \n"},
    {15, "displ + wrong          %8d \n"}, {18, "displ - right          %8d \n"}, {17, "displ - wrong          %8d \n"},
};

// Indexes into MISC, a counter array shared with other events, so the numbers must match the
// places where those events are counted.
constexpr FormatRow kReuse[] = {
    {44, " eject pref by ld /L1 0 hit/            %8d \n"}, {40, " Reuse L2/L1 0 hit/ ld                  %8d \n"},
    {41, " Reuse L2/L1 0 hit/ ld from pref        %8d \n"}, {42, " Reuse L2/L1 0 hit/ ld by pref          %8d \n"},
    {43, " Reuse L2/L1 0 hit/ ld from and by pref %8d \n"}, {45, " Reuse L2/L1 0 hit/ pf                  %8d \n"},
    {46, " Reuse L2/L1 0 hit/ pf from pref        %8d \n"}, {47, " Reuse L2/L1 0 hit/ pf by pref          %8d \n"},
    {48, " Reuse L2/L1 0 hit/ pf from and by pref %8d \n"},
};

void print_guesses_and_crossings(const model::stat_& st) {
  std::puts(" ERAT Guessing ");
  std::fputs("\n", stdout);
  for (const FormatRow& row : kEratGuesses) std::printf(row.format, low32(st.erat_guess[row.index].count));
  std::fputs("\n\n", stdout);
  // The first index picks the group: 1 for h/h, 0 for h/m, and 2 for m/h and m/m together.
  const model::Count_tag(&x)[3][4] = st.lineCross;
  std::puts(" line crossing stats ");
  std::printf(" line crossing stats h/h %8d h/h(0p) %8d h/h(1p) %8d h/h(2p) %8d \n", low32(x[1][0].count),
              low32(x[1][1].count), low32(x[1][2].count), low32(x[1][3].count));
  std::printf(" line crossing stats h/m %8d h(d)/m  %8d h(p)/m  %8d \n", low32(x[0][0].count), low32(x[0][1].count),
              low32(x[0][2].count));
  std::printf(" line crossing stats m/h %8d m/h(d)  %8d m/h(p)  %8d \n", low32(x[2][1].count), low32(x[2][2].count),
              low32(x[2][3].count));
  // The m/m count sits in element 0 of group 2, ahead of the three m/h counts printed from
  // elements 1 to 3.
  std::printf(" line crossing stats m/m %8d \n", low32(x[2][0].count));
  std::fputs("\n", stdout);
}

// The sources line of loads and the two prefetch kinds.
void print_sources_line(const char* label, const model::Count_tag (&dc)[40]) {
  // The label ends without a newline so that the fields follow it on one line. The columns take
  // elements 0, 1, 13, 14, 3 and 4, which is not the array's order.
  std::fputs(label, stdout);
  std::printf("(L1V:    %8d)", low32(dc[0].count));
  std::printf("(L1P:    %8d)", low32(dc[1].count));
  std::printf("(L1V_a:  %8d)", low32(dc[13].count));
  std::printf("(L1P_a:  %8d)", low32(dc[14].count));
  std::printf("(L2:     %8d)", low32(dc[3].count));
  std::printf("(L3:     %8d)", low32(dc[4].count));
  std::fputs("\n", stdout);
}

// Store invalidates against the nest requests of slot 0 with one thread, of
// the combined slot with more.
void print_store_invalidates(const model::stat_& st, int traces) {
  const model::Count_tag(&stores)[40] = st.DC[kStores];
  // With two traces, slots 0 and 1 belong to the threads and slot 2 holds them combined; a single
  // trace is read directly from slot 0.
  const int slot = traces <= 1 ? 0 : traces;
  Sum32 requests;
  // Adds eight counters: loads (0) and L1 prefetches (1) from the four sources. L2 prefetches are
  // not part of the requests.
  for (int k : {0, 1})
    for (int e : kDataSources) requests += st.DC_GPS[slot][k][e].count;
  const std::int64_t invalidates = stores[7].count;
  const float i = as_float(invalidates);
  // The fraction is invalidates per request: 50 invalidates against 200 requests print 0.250.
  // Elements 9 and 10 are totals, so dividing them by the invalidates gives the averages per
  // invalidate.
  std::printf(" Store Invalidates %8d requests %8d fraction %8.3f avg srqs %8.3f avg dt %8.3f \n", low32(invalidates),
              requests.value(), static_cast<double>(i / requests.as_float()), ratio(stores[9].count, invalidates),
              ratio(stores[10].count, invalidates));
  std::fputs("\n", stdout);
}

// Loads take several lines, because elements 5 to 8, 15 and 16 are printed for them and not for
// the prefetch kinds, which get the sources line alone.
void print_l1_data_cache(const model::stat_& st, int traces) {
  const model::Count_tag(&loads)[40] = st.DC[kLoads];
  const model::Count_tag(&stores)[40] = st.DC[kStores];
  print_sources_line("LDCG: ", loads);
  std::fputs("LDCG: ", stdout);
  std::printf("(ws:     %8d)", low32(loads[5].count));
  std::printf("(fl:     %8d)", low32(loads[6].count));
  std::printf("(fs/sg:  %8d)", low32(loads[7].count));
  std::printf("(fs/dg:  %8d)", low32(loads[8].count));
  std::fputs("\n", stdout);
  std::fputs("LHR:  ", stdout);
  std::printf("(all:    %8d)", low32(loads[15].count));
  std::printf("(1st:    %8d)", low32(loads[16].count));
  std::fputs("\n", stdout);
  std::fputs("SDCG: ", stdout);
  // The position of a text is the element of the store counters it prints, so a new text in the
  // middle would shift the later ones onto other counters. The loop bound below has to match the
  // number of texts.
  constexpr const char* kStoreFields[] = {"(agn:    %8d)", "(std:    %8d)", "(misl:   %8d)", "(sync:   %8d)",
                                          "(stwcx:  %8d)", "(hit L1  %8d)", "(mis L1  %8d)"};
  for (int i = 0; i < 7; ++i) std::printf(kStoreFields[i], low32(stores[i].count));
  // Store hits over hits plus misses: 90 hits and 10 misses give 0.900000.
  std::printf("(L1rate  %f)", ratio(stores[5].count, stores[5].count + stores[6].count));
  std::fputs("\n", stdout);
  print_store_invalidates(st, traces);
  print_sources_line("LPCG1:", st.DC[kL1Prefetches]);
  print_sources_line("LPCG2:", st.DC[kL2Prefetches]);
}

// Explains the abbreviations used by print_l1_data_cache and print_sources_line. A label renamed
// there needs its entry changed here too, since nothing links the two.
void print_l1_glossary() {
  put_lines({"\nWhere: LDCG:  = Loads",
             "       LHR:   = Load misses hitting a line already requested by the load-miss queue",
             "       SDCG:  = Stores",
             "       LPCG1: = L1 load prefetches",
             "       LPCG2: = L2 load prefetches",
             "       L1V    = hit in L1",
             "       L1P    = hit in the load-miss queue",
             "       L1V_a  = hit in L1 after some rejects",
             "       L1P_a  = hit in the load-miss queue after some rejects",
             "       L2     = satisfied in L2",
             "       L3     = satisfied in L3",
             "       ws     = Unused",
             "       fl     = Unused",
             "       fs/sg  = flushed by a conflicting operation in the same group",
             "       fs/dg  = flushed by a conflicting operation in a different group",
             "       all    = load misses hitting the load-miss queue, with or without earlier rejects",
             "       1st    = load misses hitting the load-miss queue without an earlier reject",
             "       agn    = store address generations",
             "       std    = store data",
             "       misl   = misaligned stores",
             "       sync   = syncs",
             "       stwcx  = store conditionals",
             "       hit L1 = stores hitting in L1",
             "       mis L1 = stores missing in L1",
             "       L1Rate = store hit rate in L1\n"});
}

void print_line_use(const model::stat_& st) {
  put_lines({"Load/prefetch miss L1 stats", "___________________________", " 64 byte sector usage per line load ",
             "____________________________________"});
  // Laid out like line64: the first index chooses instruction or data side, the second demand or
  // prefetch. The three numbers are the lines with 0, 1 and 2 sectors used.
  constexpr const char* kSectors[2][2] = {
      {" 64b use i-demand   0 1 2   %8d %8d %8d \n", " 64b use i-prefetch 0 1 2   %8d %8d %8d \n"},
      {" 64b use d-demand   0 1 2   %8d %8d %8d \n", " 64b use d-prefetch 0 1 2   %8d %8d %8d \n"}};
  for (int c = 0; c < 2; ++c)
    for (int q = 0; q < 2; ++q) {
      const model::Count_tag(&u)[3] = st.line64[c][q];
      std::printf(kSectors[c][q], low32(u[0].count), low32(u[1].count), low32(u[2].count));
    }
  put_lines({"____________________________________", " usage per line load ", "____________________________________"});
  // Lines used 20 times or more count in element 20, their uses in 21.
  constexpr int kManyUses = 20;
  // Average uses per loaded line. Three lines used twice and one used 25 times give 4 lines and 3
  // * 2 + 25 = 31 uses, so 7.75. Lines never used raise the line count and add no uses.
  float lines = 0, uses = 0;
  for (int u = 0; u < 25; ++u) {
    // Elements print as stored, so row 20 shows the lines with 20 or more uses and row 21 the sum
    // of their uses, not lines used 21 times.
    std::printf(" usage %2d  %8d \n", u, low32(st.DcacheHit[u].count));
    if (u < kManyUses) {
      lines += as_float(st.DcacheHit[u].count);
      uses += static_cast<float>(u) * as_float(st.DcacheHit[u].count);
    }
  }
  // Element 20 cannot be multiplied by its index as the lower ones are, because its lines have
  // differing numbers of uses; element 21 supplies their total instead.
  lines += as_float(st.DcacheHit[kManyUses].count);
  uses += as_float(st.DcacheHit[kManyUses + 1].count);
  std::printf("  avg %f8.2 \n", static_cast<double>(uses / lines));
  std::fputs("\n", stdout);
  std::printf("FELRU: Total swaps LRU-1 replacements: %d\n\n", low32(st.felru[0].count));
  for (const FormatRow& row : kReuse) std::printf(row.format, low32(st.MISC[row.index].count));
  std::fputs("\n\n", stdout);
}

void print_thread_nest_requests(const model::stat_& st) {
  put_lines({"header_nest", " Per Thread Nest Stats ", "      type 0-store, 1-load, 2-dpf, 3 ifu ",
             "           category to_nest, overflow, hit L2, hit L3, mem "});
  // Goes through the eight slots whatever the number of traces, so threads that did not run still
  // get their rows.
  for (int t = 0; t < kThreadSlots; ++t) {
    std::printf("Thread %d \n", t);
    for (int y = 0; y < 4; ++y) {
      const model::Count_tag(&c)[10] = st.OC_to_nest[t][y];
      // The five columns follow the category line of the heading: to_nest, overflow, hit L2, hit
      // L3 and mem are elements 0 to 4.
      std::printf(" type: %2d  %8d      %8d      %8d      %8d      %8d  \n", y, low32(c[0].count), low32(c[1].count),
                  low32(c[2].count), low32(c[3].count), low32(c[4].count));
    }
  }
  std::fputs("\n\n", stdout);
}

}  // namespace

void print_header_nest(Report& report) {
  // The pointer is dereferenced unchecked, so it must be set before the report runs.
  const model::stat_& st = *driver::stat_object;
  const kernel::RunParameters& p = kernel::run_parameters;
  print_guesses_and_crossings(st);
  print_l1_data_cache(st, report.traces);
  if (p.explain_stats > 0) print_l1_glossary();
  std::fputs("\n", stdout);
  if (p.zor_confidential > 0) std::puts(kConfidentialBanner);
  print_line_use(st);
  print_thread_nest_requests(st);
}

}  // namespace stats
