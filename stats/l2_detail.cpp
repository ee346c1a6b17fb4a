/*
 * Prints the L2, L3 and memory section of the report to standard output. print_l2_detail fetches
 * the global statistics object and calls one printer after another; they share no other state, so
 * the order only fixes the layout. Many of the counter arrays are flat collections of unrelated
 * events picked by index, which is why small tables tie an index to its label. RUVAN_GPS is read
 * twice, once by slice and once by quadrant, with different kinds each time. Histogram tables
 * leave out rows without counts and end in a row of means.
 */
#include <cstdint>
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/nest_report.hpp"
#include "stats/section_rules.hpp"

namespace stats {
namespace {

// Indices into CLQ_RUVAN[t] in the order of the column heads. The cast-in queue is index 19 but
// belongs in the last column, after L2tch.
constexpr int kL2Queues[] = {0, 1, 2, 3, 4, 5, 6, 19};  // Lsu0 .. L2tch, cast-in

int value(const model::Count_tag& c) { return low32(c.count); }
// n limits the mean to the first n of the 50 buckets. Callers pass the number of rows their table
// covers, so that the mean and the rows describe the same range.
double mean_of(const model::Count_tag (&h)[50], int n) { return histogram_mean(h, n); }

// Buckets of a set of histograms in use: the 64-bit sum of their counts.
template <std::size_t N>
bool in_use(const model::Count_tag (&h)[10][50], const int (&kinds)[N], int n) {
  std::uint64_t used = 0;
  // The unsigned sum is only compared with zero, so its size does not matter and it cannot cause a
  // signed overflow.
  for (int k : kinds) used += static_cast<std::uint64_t>(h[k][n].count);
  return used != 0;
}

void print_l2_queues(const model::stat_& st) {
  std::puts("             L1.5 to L2 Queues ");
  std::fputs("\n", stdout);
  std::puts(" Thread (2 == combined)");
  // Unlike the L1.5 tables, this one prints three fixed slots whatever the number of traces, with
  // slot 2 as the combined one.
  for (int t = 0; t < 3; ++t) {
    std::puts(" thr   cnt    Lsu0      Lsu1      mux3      lmq        ifu      xlate     L2tch     cast-in ");
    print_queue_occupancy(st.CLQ_RUVAN[t], kL2Queues, t, 30);
  }
  std::fputs("\n\n", stdout);
}

void print_slice_usage(const model::stat_& st) {
  constexpr int kKinds[] = {0, 1, 2, 3, 4};  // !ci, ci, susp, rdque, castouts
  const int slices = kernel::run_parameters.slices_per_L2;
  std::puts("               L2 rc usage per L2 slice ");
  std::fputs("\n", stdout);
  // The slot after the last slice holds the cumulative figures, so RUVAN_GPS needs slices_per_L2 +
  // 1 entries. With two slices, g = 0 and 1 are the slices and g = 2 is the cumulative table.
  for (int g = 0; g <= slices; ++g) {
    const model::Count_tag(&h)[10][50] = st.RUVAN_GPS[g];
    if (g < slices)
      std::printf("   rcs  slice    %d    !ci       ci        susp     rdque      castouts  \n", g);
    else
      std::puts("        cumulatv       !ci       ci        susp     rdque      castouts  ");
    for (int n = 0; n < 50; ++n)
      if (in_use(h, kKinds, n))
        std::printf("             %3d  %8d  %8d  %8d  %8d       %8d \n", n, value(h[0][n]), value(h[1][n]),
                    value(h[2][n]), value(h[3][n]), value(h[4][n]));
    std::puts("        average       ___       ___        ___        ___    ");
    std::printf("                  %8.3f  %8.3f  %8.3f  %8.3f       %8.3f \n", mean_of(h[0], 50), mean_of(h[1], 50),
                mean_of(h[2], 50), mean_of(h[3], 50), mean_of(h[4], 50));
    std::fputs("\n", stdout);
  }
  std::fputs("\n\n", stdout);
}

void print_busy_times(const model::stat_& st) {
  // For the bus, element 0 counts the cycles not used and element 1 those used: 750 and 250 print
  // as a busy fraction of 0.250.
  const model::Count_tag(&bus)[20] = st.L2_cac_busy[0];
  // Element 0 is the number of demands and the base of the ratios. Elements 1 to 12 are the delays
  // at the cache by cause, 17 the directory delay, 18 and 19 the two collision counts.
  const model::Count_tag(&demand)[20] = st.L2_cac_busy[1];
  std::puts(" L2 busy times ");
  std::fputs("\n", stdout);
  std::printf(" bus : cycles used %8d not used %8d fraction busy %8.3f \n", value(bus[1]), value(bus[0]),
              static_cast<double>(as_float(bus[1].count) / (as_float(bus[0].count) + as_float(bus[1].count))));
  std::fputs("\n", stdout);
  std::printf(" demands: dir delay %6.3f to cache %d collisions: cg %d address %d \n", ratio(demand[17].count,
              demand[0].count), value(demand[0]), value(demand[18]), value(demand[19]));
  std::fputs("\n", stdout);
  std::puts(" demands: at cache delays ");
  std::puts(" que     ref     bus    bk1    bk2    bk3    bk4    bk5    bk6    bk7    bk8    bk9    tot ");
  // The total adds the raw delays and is divided once at the end, so it can differ in the last
  // digit from the sum of the rounded columns.
  std::uint64_t delays = 0;
  for (int k = 1; k <= 12; ++k) {
    std::printf(" %5.3f ", ratio(demand[k].count, demand[0].count));
    delays += static_cast<std::uint64_t>(demand[k].count);
  }
  std::printf(" %6.3f \n", ratio(static_cast<std::int64_t>(delays), demand[0].count));
  std::fputs("\n\n", stdout);
}

// h[m] counts how often m machines were available or in use, as the caller's texts say. average is
// itself a format and must take exactly one floating-point value.
void print_machines(const char* title, const model::Count_tag (&h)[40], const char* average) {
  std::puts(title);
  for (int m = 0; m < 40; ++m)
    if (h[m].count != 0) std::printf("   %3d  %8d \n", m, value(h[m]));
  std::printf(average, static_cast<double>(histogram_mean(h, 40)));
  std::fputs("\n\n", stdout);
}

void print_store_times(const model::stat_& st) {
  const model::Count_tag(&write)[53] = st.store_write_t;
  const model::Count_tag(&queue)[53] = st.store_queue;
  std::puts(" core store: time  number  ");
  // Elements 0 to 50 are the time histogram. The last two of the 53 are not buckets: 51 is the
  // number of stores and 52 their summed time, from which the averages below are formed.
  for (int i = 0; i <= 50; ++i)
    if (write[i].count != 0 || queue[i].count != 0)
      std::printf("     %3d  %8d   %8d \n", i, value(write[i]), value(queue[i]));
  std::printf(" average write t %f \n", ratio(write[52].count, write[51].count));
  std::printf(" average store queue %f \n", ratio(queue[52].count, queue[51].count));
  std::fputs("\n\n", stdout);
  // One format per first index of gps_store_miss_t, in the same order; a new cause needs its line
  // at the matching place.
  constexpr const char* kMisses[] = {
      " store miss hit L3   %8d  avg time %8.1f \n", " store miss hit L3.1 %8d  avg time %8.1f \n",
      " store miss hit mem  %8d  avg time %8.1f \n", " store backkill      %8d  avg time %8.1f \n",
      " store declaim       %8d  avg time %8.1f \n"};
  for (int i = 0; i < 5; ++i) {
    // m[0] is the summed time and m[1] the number of misses, so the count printed first is the
    // second element.
    const model::Count_tag(&m)[2] = st.gps_store_miss_t[i];
    std::printf(kMisses[i], value(m[1]), ratio(m[0].count, m[1].count));
  }
  std::fputs("\n", stdout);
}

void print_warming(const model::stat_& st) {
  std::printf(" L2 warming intervals .. instruction completed increment %d \n",
              static_cast<int>(kernel::run_parameters.L2_warm_intv));
  for (int i = 0; i < 25; ++i) std::printf(" %6d ", i);
  std::fputs("\n", stdout);
  // The 200 intervals are laid out as 8 rows of 25, and the heading numbers only the columns. Row
  // 2, column 3 is interval 25 * 2 + 3 = 53. Empty intervals are printed too, which keeps the grid
  // regular.
  for (int r = 0; r < 8; ++r) {
    for (int i = 0; i < 25; ++i) std::printf(" %6d ", value(st.L2_warm[25 * r + i]));
    std::fputs("\n", stdout);
  }
  std::fputs("\n\n", stdout);
}

void print_quadrant_usage(const model::stat_& st) {
  constexpr int kKinds[] = {5, 6, 7, 8};  // ifu, load, cico, pref
  std::puts("                L2 Rcs  ");
  // Here slots 0 to 3 are quadrants and slot 4 is cumulative, whatever the number of slices. The
  // same slot can thus mean two things: with two slices, slot 2 is cumulative for kinds 0 to 4 but
  // quadrant 2 for kinds 5 to 8.
  for (int g = 0; g <= 4; ++g) {
    const model::Count_tag(&h)[10][50] = st.RUVAN_GPS[g];
    if (g < 4)
      std::printf("        quadrant %d    ifu       load      cico      pref  \n", g);
    else
      std::puts("        cumulatv      ifu       load     cico      pref   ");
    for (int n = 0; n < 50; ++n)
      if (in_use(h, kKinds, n))
        std::printf("             %3d  %8d  %8d  %8d  %8d \n", n, value(h[5][n]), value(h[6][n]), value(h[7][n]),
                    value(h[8][n]));
    std::puts("        average       ___       ___        ___          ___    ");
    std::printf("                  %8.3f  %8.3f  %8.3f  %8.3f \n", mean_of(h[5], 50), mean_of(h[6], 50),
                mean_of(h[7], 50), mean_of(h[8], 50));
    std::fputs("\n", stdout);
  }
  std::fputs("\n\n", stdout);
}

// A line of the load-side and store-side counts of one reject or
// miscellaneous event: its label and the event.
struct PairLine {
  // Second index into RUVAN_GPS_REJ, which has 40 events per side.
  int index;
  // Padded with spaces to a common width so that the counts line up.
  const char* label;
};
// In this and the following tables the order of the entries is the order of the printed lines; the
// indices need not ascend.
constexpr PairLine kRejects[] = {
    {0, " no rc avail   "}, {1, " rc addr cmp   "}, {2, " no co avail   "}, {3, " lhs           "}};
constexpr PairLine kCastouts[] = {{4, " L3 hit        "}, {36, " L15 cast c/d  "}, {37, " L2  cast c/d  "},
                                   {5, " L2 castouts   "}};
constexpr PairLine kReloads[] = {{26, " reload w cast "}, {10, " L15/L1D nval  "}, {11, " L15/L1I nval  "},
                                  {9, " L15_force_st  "}};
// "ifhit.5b n/y" has no counters of its own; it repeats the pair of index 9.
constexpr PairLine kL3Events[] = {{6, " L3 castouts   "},  {24, " L3 no ci3     "}, {25, " L3 no co3     "},
                                   {22, " OC to q  y/n  "}, {23, " OCq to L3y/n  "}, {30, " Oc to q  y/n  "},
                                   {31, " Ocq to L3y/n  "}, {7, " storegat n/y  "},  {12, " store chaind  "},
                                   {27, " strfullh y/n  "}, {8, " ldhit.5b n/y  "},  {9, " ifhit.5b n/y  "}};
// These pairs are printed under a heading of trace 0 and trace 1, so here the first index of the
// counters stands for the trace and not for loads and stores.
constexpr PairLine kReplacements[] = {{13, " dc repl L2up  "}, {14, " de repl L2up  "}, {15, " ic repl L2up  "},
                                       {16, " ie repl L2up  "}, {17, " de hit  L2up  "}, {18, " ie hit  L2up  "}};

// Prints both sides of each event, side 0 in the left column and side 1 in the right. What the
// sides mean is set by the heading the caller printed before.
void print_pairs(const model::stat_& st, std::span<const PairLine> rows) {
  for (const PairLine& row : rows) {
    std::fputs(row.label, stdout);
    std::printf("%8d          %8d  \n", value(st.RUVAN_GPS_REJ[0][row.index]), value(st.RUVAN_GPS_REJ[1][row.index]));
  }
}

void print_memory_queueing(const model::Count_tag (&misc)[45]) {
  // "writ queued  64b" has no counters of its own; it prints the pair 28, 29.
  constexpr struct {
    const char* format;
    // Indices into misc: the count for all cores and the part of core 0. The last column relates
    // the first to the second.
    int total, core0;
  } kQueued[] = {{" tot mem read queued 128b    %8d  core0 %8d multi_core_ratio %f  \n", 0, 23},
                 {" tot mem writ queued 128b    %8d  core0 %8d multi_core_ratio %f  \n", 2, 24},
                 {" tot mem read queued  64b    %8d  core0 %8d multi_core_ratio %f  \n", 25, 26},
                 {" tot mem writ queued  64b    %8d  core0 %8d multi_core_ratio %f  \n", 28, 29}};
  for (const auto& q : kQueued)
    std::printf(q.format, value(misc[q.total]), value(misc[q.core0]), ratio(misc[q.total].count, misc[q.core0].count));
  // Each bus has its own counter: elements 5 to 8 for reads and 9 to 12 for writes.
  for (int b = 0; b < 4; ++b) std::printf(" mem read bus%d cyc used  %8d            \n", b, value(misc[5 + b]));
  for (int b = 0; b < 4; ++b) std::printf(" mem writ bus%d cyc used  %8d            \n", b, value(misc[9 + b]));
  std::printf(" tot L3  read       %8d            \n", value(misc[3]));
  std::printf(" tot L3  writ       %8d            \n", value(misc[4]));
  std::printf(" L2 prefetch_to_demand  bypass/unsuspend   %8d    %8d  \n", value(misc[21]), value(misc[22]));
  // Elements 28 and 29 appear a second time here, each under its own label.
  std::printf(" L2_install_err28     %8d            \n", value(misc[28]));
  std::printf(" L2_install_err29     %8d            \n", value(misc[29]));
  std::fputs("\n", stdout);
}

void print_rejects(const model::stat_& st) {
  // Used directly for events that do not fit the two-column form of print_pairs, such as those
  // with one value or three.
  const model::Count_tag(&rej)[2][40] = st.RUVAN_GPS_REJ;
  std::puts("               Gps_reject/kill cia/rcs       ");
  std::puts("                      lds            str       ");
  print_pairs(st, kRejects);
  std::printf(" L2 touch kill %8d               \n", value(rej[0][28]));
  std::fputs("\n", stdout);
  std::puts("               Gps_misc_stats           ");
  std::puts("                      lds            sts       ");
  std::printf(" intlv concur  %8d               \n", value(rej[0][29]));
  print_pairs(st, kCastouts);
  std::printf(" L2 xcastouts  %8d   %8d   %8d   \n", value(rej[0][33]), value(rej[0][34]), value(rej[0][35]));
  print_pairs(st, kReloads);
  // This line mixes sides and events: both sides of event 19, then side 0 of event 20.
  std::printf(" fastpath y/nn %8d       c  %8d  p  %8d \n", value(rej[0][19]), value(rej[1][19]), value(rej[0][20]));
  print_pairs(st, kL3Events);
  std::puts("               trace 0              trace 1 ");
  print_pairs(st, kReplacements);
  print_memory_queueing(st.RUVAN_GPS_MISC);
}

void print_memory_and_snoops(const model::stat_& st) {
  std::puts(" Mem Sectors back per request type  ");
  std::puts(" type - 0:idemand, 1:iprefetch, 2:store, 3:load, 4:lwarx, 5:pteg, 6:L3pref ");
  std::fputs("\n", stdout);
  std::puts(" type      sec0     sec1      sec2      sec3      sec4      memf      misL3    hitL3    prtL2 ");
  // One row for each of the seven request types in the legend above, with the nine counters in
  // heading order. Types without requests are printed as zeros.
  for (int y = 0; y < 7; ++y) {
    std::printf(" %3d ", y);
    for (int k = 0; k < 9; ++k) std::printf(" %8d ", value(st.MEM_BACK[y][k]));
    std::puts(" ");
  }
  std::fputs("\n", stdout);
  const model::Count_tag(&misc)[45] = st.RUVAN_GPS_MISC;
  std::puts(" lwsync_stat  ");
  std::puts(" ");
  std::printf(" lwsync_stat cg/sn wg/sn cg/sl wg/sl               %8d %8d %8d %8d \n", value(misc[30]), value(misc[31]),
              value(misc[32]), value(misc[33]));
  std::printf(" lwsync_stat fl/cg/sn fl/wg/sn                     %8d %8d \n", value(misc[34]), value(misc[35]));
  std::printf(" lwsync_stat sd/cg/sn sd/wg/sn sd/cg/sl sd/wg/sl   %8d %8d %8d %8d \n", value(misc[36]),
              value(misc[37]), value(misc[38]), value(misc[39]));
  std::fputs("\n", stdout);
  const model::Count_tag(&snoop)[2][6] = st.RUVAN_GPS_SNOOP;
  // first is the offset of a group of three within the six counters of a slice: 0 to 2 are the
  // remote snoops, 3 to 5 the fabric snoops.
  for (int first : {0, 3}) {
    std::puts(first == 0 ? "Remote Snoops " : "Fabric Snoops ");
    std::printf(" slice0  %8d   %8d     %8d  \n", value(snoop[0][first]), value(snoop[0][first + 1]),
                value(snoop[0][first + 2]));
    std::printf(" slice1  %8d   %8d     %8d  \n", value(snoop[1][first]), value(snoop[1][first + 1]),
                value(snoop[1][first + 2]));
  }
}

void print_fast_path_collisions(const model::stat_& st) {
  // Each entry is a complete format with one integer. The printed numbers start at 1, so entry i -
  // 1 belongs to counter i.
  constexpr const char* kCauses[] = {
      " 1  0 disp store/L2     %8d  \n", " 2  1 disp store/L2     %8d  \n", " 3  0 disp load         %8d  \n",
      " 4  1 disp load         %8d  \n", " 5                      %8d  \n", " 6                      %8d  \n",
      " 7    dir store         %8d  \n", " 8    dir load          %8d  \n", " 9    dir complete      %8d  \n",
      " 10   addr bus load     %8d  \n", " 11   addr bus store    %8d  \n", " 12 0 intlv load        %8d  \n",
      " 13 1 intlv load        %8d  \n", " 14 0 intlv store       %8d  \n", " 15 1 intlv store       %8d  \n",
      " 16 10/11  intlv store  %8d  \n", " 17 0 intlv L3          %8d  \n", " 18 1 intlv L3          %8d  \n",
      " 19   reload L3         %8d  \n", " 20   reload L2         %8d  \n"};
  const model::Count_tag(&fast)[50] = st.RUVAN_GPS_FAST_REJ;
  std::puts("Fast Path Collisssions ");
  std::puts(" RUVAN_GPS_FAST_REJ ");
  Sum32 total;
  // Element 0 has no line of its own but counts towards the total, so the total can exceed the sum
  // of the 20 lines.
  total += fast[0].count;
  for (int i = 1; i <= 20; ++i) {
    std::printf(kCauses[i - 1], value(fast[i]));
    total += fast[i].count;
  }
  std::fputs("\n", stdout);
  std::printf(" total                  %8d  \n", total.value());
  std::fputs("\n\n", stdout);
}

// The four columns of the gathering tables: not-full and full lines, each
// hitting and missing the L2.
template <std::size_t N>
void print_gathering(const model::Count_tag (&h)[2][2][N], int rows, bool totals) {
  // N is deduced from the array, so one function serves histograms of different lengths; rows must
  // not be larger than N. sum and weight are kept per column for the closing lines.
  float sum[4] = {}, weight[4] = {};
  for (int n = 0; n < rows; ++n) {
    // The first index tells not-full from full lines and the second hits from misses, giving the
    // columns not-full hit, not-full miss, full hit, full miss.
    const model::Count_tag* c[4] = {&h[0][0][n], &h[0][1][n], &h[1][0][n], &h[1][1][n]};
    for (int j = 0; j < 4; ++j) {
      sum[j] += as_float(c[j]->count);
      // Bucket number times count, so weight over sum is the mean. Four lines with 1 merge and two
      // with 4 give a sum of 6, a weight of 4 + 8 = 12 and a mean of 2.000.
      weight[j] += static_cast<float>(n) * as_float(c[j]->count);
    }
    if (c[0]->count != 0 || c[1]->count != 0 || c[2]->count != 0 || c[3]->count != 0)
      std::printf(" num %4d    %8d      %8d      %8d      %8d \n", n, value(*c[0]), value(*c[1]), value(*c[2]),
                  value(*c[3]));
  }
  // The first line holds the number of entries per column, the second their means. A column
  // without entries has a sum of zero, and its mean prints as not-a-number.
  if (totals) {
    std::printf("            %8.0f      %8.0f    %8.0f    %8.0f \n", static_cast<double>(sum[0]),
                static_cast<double>(sum[1]), static_cast<double>(sum[2]), static_cast<double>(sum[3]));
    std::printf("            %8.3f      %8.3f    %8.3f    %8.3f \n", static_cast<double>(weight[0] / sum[0]),
                static_cast<double>(weight[1] / sum[1]), static_cast<double>(weight[2] / sum[2]),
                static_cast<double>(weight[3] / sum[3]));
  }
  std::fputs("\n", stdout);
}

void print_l3_activity(const model::stat_& st) {
  std::puts("               Gps_histograms_per_L3_o/e ");
  std::fputs("\n", stdout);
  constexpr int kKinds[] = {0, 1, 2, 3, 4, 5, 6};  // rdL3, csL3, cmd, rdB3, csB3, ci3, co3
  // Slots 0 and 1 are the two sections and slot 2 is the cumulative one. Rows and means both cover
  // the first 20 of the 50 buckets.
  for (int g = 0; g < 3; ++g) {
    const model::Count_tag(&h)[10][50] = st.RUVAN_GPS_L3[g];
    if (g < 2)
      std::printf("     section  %d    rdL3      csL3       cmd      rdB3      csB3       ci3       co3 \n", g);
    else
      std::printf("     cumulatv %d    rdL3      csL3       cmd      rdB3      csB3       ci3       co3  \n", g);
    for (int n = 0; n < 20; ++n)
      if (in_use(h, kKinds, n))
        std::printf("               %8d  %8d  %8d  %8d  %8d  %8d  %8d \n", value(h[0][n]), value(h[1][n]),
                    value(h[2][n]), value(h[3][n]), value(h[4][n]), value(h[5][n]), value(h[6][n]));
    std::printf(" avg           %8.3f  %8.3f  %8.3f  %8.3f  %8.3f  %8.3f  %8.3f \n", mean_of(h[0], 20),
                mean_of(h[1], 20), mean_of(h[2], 20), mean_of(h[3], 20), mean_of(h[4], 20), mean_of(h[5], 20),
                mean_of(h[6], 20));
  }
  std::fputs("\n\n", stdout);
}

}  // namespace

// driver::stat_object must be set before the call. No report is passed, as these tables use fixed
// slots or take their sizes from the run parameters.
void print_l2_detail() {
  const model::stat_& st = *driver::stat_object;
  print_l2_queues(st);
  print_slice_usage(st);
  print_busy_times(st);
  print_machines(" L2 PF machines ", st.L2_PRE_MACH, " average available PF machines =  %8.3f \n");
  print_machines(" L2 CI/CO machines ", st.L2_CICO_MACH, " average used CI/CO machines =  %8.3f \n");
  print_store_times(st);
  print_warming(st);
  print_quadrant_usage(st);
  print_rejects(st);
  print_memory_and_snoops(st);
  print_fast_path_collisions(st);
  // The column heads apply to both gathering tables; the second prints only its title and relies
  // on these lines above it.
  put_lines({"  store gather statistics : merge number",
             "                     not full                   full line        ",
             "              hit L2        miss L2         hit L2       miss L2 "});
  print_gathering(st.gather_num, 50, true);
  std::puts("  store gather statistics : window time ");
  // The window times have 104 rows and are printed without the closing sums and means.
  print_gathering(st.gather_win, 104, false);
  print_l3_activity(st);
}

}  // namespace stats
