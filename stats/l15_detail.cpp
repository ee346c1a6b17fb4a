/*
 * Prints the L1.5 cache section of the report, from grant queue occupancies and read claims to
 * utilisations, stores, dispatch fails, grant times and line re-use. print_l15_detail drives the
 * helpers in report order, and each reads the same statistics object without changing it. Tables
 * go to standard output, but the single access counts behind the directory and cache figures go to
 * standard error. Column heads are literal text, so the index order in the code has to follow the
 * order of the names. print_queue_occupancy has external linkage and also serves the L2 report.
 */
#include <cstdint>
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "stats/nest_report.hpp"
#include "stats/section_rules.hpp"

namespace stats {
namespace {

// First indices into CLQ_RUVAN[t], in the order of the eight column names that print_l15_detail
// passes as the head. A change to one needs the same change to the other.
constexpr int kCoreQueues[] = {7, 8, 9, 10, 11, 12, 13, 14};  // susp .. stores
// The same for the four maintenance columns; the two index sets are disjoint parts of one array.
constexpr int kMaintenanceQueues[] = {15, 16, 17, 18};      // casto .. sint

// One slot of the core-to-L1.5 or the maintenance queues: the head, the rows
// of the occupancies in use (n = 0 .. 32) and the means.
void print_grant_queues(const model::stat_& st, std::span<const int> queues, const char* head, int traces) {
  // The slot after the last trace holds the combined figures, so the loop runs to t == traces
  // inclusive. With two traces, slots 0 and 1 get no title and slot 2 is headed Total; with one
  // trace, slots 0 and 1 are both headed Total.
  for (int t = 0; t <= traces; ++t) {
    if (t == traces || traces == 1) std::puts(" Total ");
    std::puts(head);
    print_queue_occupancy(st.CLQ_RUVAN[t], queues, t, 33);
  }
}

float as_f(const model::Count_tag& c) { return as_float(c.count); }

// Busy cycles over all cycles.
float utilisation(const model::Count_tag (&x)[2]) { return as_f(x[1]) / (as_f(x[0]) + as_f(x[1])); }

// Each of the nine kinds has its own histogram, where bucket n counts how often n claims were in
// use. Rows and means both stop at bucket 29, although the arrays hold 50.
void print_read_claims(const model::stat_& st) {
  const model::Count_tag(&rc)[10][50] = st.L15_RC;
  std::puts("             L1.5 rcs used  ");
  std::puts(" cnt      totl      lds       strs      ifd        lsup     ifup     supld      castr  cast  ");
  for (int n = 0; n < 30; ++n) {
    std::uint64_t used = 0;
    for (int k = 0; k < 8; ++k) used += static_cast<std::uint64_t>(rc[k][n].count);
    if (used == 0) continue;
    std::printf(" %3d  %8d  %8d  %8d  %8d  %8d  %8d  %8d  %8d  %8d \n", n, low32(rc[0][n].count),
                low32(rc[1][n].count), low32(rc[2][n].count), low32(rc[3][n].count), low32(rc[4][n].count),
                low32(rc[5][n].count), low32(rc[6][n].count), low32(rc[7][n].count), low32(rc[8][n].count));
  }
  double mean[9];
  // The means are taken from the histograms themselves and not from the printed rows, so skipping
  // a row does not affect them.
  for (int k = 0; k < 9; ++k) mean[k] = histogram_mean(rc[k], 30);
  std::printf("  avg %8.4f  %8.4f  %8.4f  %8.4f  %8.4f  %8.4f  %8.4f  %8.4f  %8.4f \n", mean[0], mean[1], mean[2],
              mean[3], mean[4], mean[5], mean[6], mean[7], mean[8]);
  std::fputs("\n\n", stdout);
}

// The access counts of a directory or cache on standard error, returning the
// single-precision sums of its reads and its writes.
void log_accesses(const model::Count_tag (&acc)[2][10], const char* read_format, const char* write_format,
                  float& reads, float& writes) {
  // The sums are cleared here, which lets the caller pass the same two uninitialised variables for
  // one structure after another.
  reads = writes = 0;
  for (int i = 0; i < 10; ++i) {
    // Both formats arrive as arguments and must take two integers: the index and the count.
    std::fprintf(stderr, read_format, i, low32(acc[0][i].count));
    std::fprintf(stderr, write_format, i, low32(acc[1][i].count));
    reads += as_f(acc[0][i]);
    writes += as_f(acc[1][i]);
  }
}

void print_utilisations(const model::stat_& st) {
  // The two elements of L1_5_read[0] are the idle and the busy cycles, so their sum is the number
  // of cycles. With 750 and 250 this gives 1000, and 500 directory reads then print as 0.50000.
  // The addition is unsigned so that an overflow would wrap and not be undefined.
  const float cycles = as_float(static_cast<std::int64_t>(static_cast<std::uint64_t>(st.L1_5_read[0][0].count) +
                                                          static_cast<std::uint64_t>(st.L1_5_read[0][1].count)));
  // Filled by each log_accesses call and overwritten by the next, so the totals must be printed
  // before the following structure is logged.
  float reads, writes;
  std::puts("  L1.5 Directory utilizations  ");
  log_accesses(st.L1_5_dir_acc, "   L1.5 Dir read  0 %d %d  \n", "   L1.5 Dir read  1 %d %d  \n", reads, writes);
  std::printf("   L1.5 Dir read       %8.5f  \n", static_cast<double>(reads / cycles));
  // Element 8 is also part of the reads sum above, so the waste is a portion of that figure and
  // not an addition to it.
  std::printf("   L1.5 Dir read(waste %8.5f  \n", static_cast<double>(as_f(st.L1_5_dir_acc[0][8]) / cycles));
  std::printf("   L1.5 Dir write      %8.5f  \n", static_cast<double>(writes / cycles));
  std::fputs("\n\n\n\n", stdout);
  std::puts("  L1.5 Array utilizations  ");
  const auto& rd = st.L1_5_read;
  const auto& wr = st.L1_5_writ;
  // All cycles of one interleave, idle and busy. The st and cs lines divide their own busy count
  // by this sum, which puts them on the same base as the plain utilisation of that interleave and
  // makes them comparable.
  const auto interleave = [](const model::Count_tag (&x)[2]) { return as_f(x[0]) + as_f(x[1]); };
  std::printf("   L1.5 util read       %8.5f  \n", static_cast<double>(utilisation(rd[0])));
  std::printf("   L1.5 util read    ilv0  %8.5f  \n", static_cast<double>(utilisation(rd[1])));
  std::printf("   L1.5 util read_st ilv0  %8.5f  \n",
              static_cast<double>(as_f(st.L1_5_read_by_st[1][1]) / interleave(rd[1])));
  std::printf("   L1.5 util read_cs ilv0  %8.5f  \n",
              static_cast<double>(as_f(st.L1_5_read_by_cs[1][1]) / interleave(rd[1])));
  std::printf("   L1.5 util read    ilv1  %8.5f  \n", static_cast<double>(utilisation(rd[2])));
  std::printf("   L1.5 util read_st ilv1  %8.5f  \n",
              static_cast<double>(as_f(st.L1_5_read_by_st[2][1]) / interleave(rd[2])));
  std::printf("   L1.5 util read_cs ilv1  %8.5f  \n",
              static_cast<double>(as_f(st.L1_5_read_by_cs[2][1]) / interleave(rd[2])));
  std::fputs("\n", stdout);
  std::printf("   L1.5 util writ       %8.5f  \n", static_cast<double>(utilisation(wr[0])));
  std::printf("   L1.5 util writ    ilv0  %8.5f  \n", static_cast<double>(utilisation(wr[1])));
  std::printf("   L1.5 util writ_st ilv0  %8.5f  \n",
              static_cast<double>(as_f(st.L1_5_writ_by_st[1][1]) / interleave(wr[1])));
  std::printf("   L1.5 util writ    ilv1  %8.5f  \n", static_cast<double>(utilisation(wr[2])));
  std::printf("   L1.5 util writ_st ilv1  %8.5f  \n",
              static_cast<double>(as_f(st.L1_5_writ_by_st[2][1]) / interleave(wr[2])));
  std::fputs("\n", stdout);
  std::printf("   L1.5 bus coming %8.5f  \n", static_cast<double>(utilisation(st.L1_5_bus[0])));
  std::printf("   L1.5 bus valid  %8.5f  \n", static_cast<double>(utilisation(st.L1_5_bus[1])));
  std::fputs("\n\n", stdout);
  std::puts("  L2 util Directory utilizations  ");
  log_accesses(st.L2_dir_acc, "   L2 Dir read  0 %d %d  \n", "   L2 Dir writ  1 %d %d  \n", reads, writes);
  // The L2 directory and cache lines show the sums of the accesses themselves; only the L1.5
  // directory lines are divided by the cycles.
  std::printf("   L2 Dir reads       %8.5f  \n", static_cast<double>(reads));
  std::printf("   L2 Dir writes      %8.5f  \n", static_cast<double>(writes));
  std::fputs("\n\n", stdout);
  std::puts("  L2 util Cache utilizations  ");
  log_accesses(st.L2_cac_acc, "   L2 Cac read  0 %d %d  \n", "   L2 Cac writ  1 %d %d  \n", reads, writes);
  std::printf("   L2 Cache reads       %8.5f  \n", static_cast<double>(reads));
  std::printf("   L2 Cache writes      %8.5f  \n", static_cast<double>(writes));
  std::fputs("\n\n", stdout);
  // The divisor is half the cycle count, so each count weighs as two cycles: 100 counts in 1000
  // cycles give 0.2.
  std::printf("   Mem bus utilization      %8.5f  \n",
              static_cast<double>(as_f(st.RUVAN_GPS_MISC[1]) / (0.5f * cycles)));
  std::fputs("\n\n", stdout);
}

void print_stores_and_maintenance(const model::stat_& st) {
  // One array with two uses: elements 0 to 4 are a histogram of sectors per store request, 5 to 8
  // are separate dcbz counters. The mean below is therefore limited to the first five.
  const model::Count_tag(&sectors)[10] = st.L1_5_store_sectors;
  std::puts(" L1.5 store queue entries per store request");
  for (int s = 0; s < 5; ++s)
    if (sectors[s].count != 0) std::printf(" sectors %d  totl %9d \n", s, low32(sectors[s].count));
  std::printf("              avg  %8.5f  \n", static_cast<double>(histogram_mean(sectors, 5)));
  std::fputs("\n", stdout);
  // Hits and misses of one kind are two elements apart: 6 and 8 for the full line stores, 5 and 7
  // for the normal dcbz.
  std::printf(" full line stores (auto-dcbz) hit L1.5 %d \n", low32(sectors[6].count));
  std::printf(" full line stores (auto-dcbz) mis L1.5 %d \n", low32(sectors[8].count));
  std::printf("                 normal dcbz) hit L1.5 %d \n", low32(sectors[5].count));
  std::printf("                 normal dcbz) mis L1.5 %d \n", low32(sectors[7].count));
  std::fputs("\n\n", stdout);
  std::puts(" maintenance type stage2 selects");
  // All four types are printed even when zero, each with how often it was ready and how often it
  // was selected.
  for (int k = 0; k < 4; ++k) {
    std::printf(" type %3d ready %d select %d\n", k, low32(st.L1_5_maintenance[k].count_ready),
                low32(st.L1_5_maintenance[k].count_select));
    std::fputs("\n", stdout);
  }
  std::fputs("\n\n", stdout);
  std::puts(" L1.5 cache request interrupts");
  for (int op = 0; op < 20; ++op)
    if (st.L1_5_interrupt[op].count != 0) std::printf(" op %3d  totl %9d \n", op, low32(st.L1_5_interrupt[op].count));
  std::puts(" maintenance op interrupts");
  for (int l = 0; l < 3; ++l) {
    std::printf(" loc %3d who ", l);
    for (int w = 0; w < 5; ++w) std::printf(" %8d ", low32(st.block_op_loc[l][w].count));
    std::fputs("\n", stdout);
  }
  std::puts(" maintenance op interrupts by");
  // The same location and requester pairs as in the table before, each split over eight further
  // counters on a line of its own.
  for (int l = 0; l < 3; ++l) {
    std::printf(" loc %3d who ", l);
    for (int w = 0; w < 5; ++w) {
      std::printf(" %3d by ", w);
      std::fputs("\n", stdout);
      for (int k = 0; k < 8; ++k) std::printf(" %8d ", low32(st.block_op[l][w][k].count));
      std::fputs("\n", stdout);
    }
    std::fputs("\n", stdout);
  }
  std::fputs("\n\n\n\n", stdout);
  std::puts(" L2 demand sector statistics");
  for (int s = 0; s < 10; ++s)
    if (st.L2_sector_cnt[s].count != 0) std::printf(" sector %d  totl %9d \n", s, low32(st.L2_sector_cnt[s].count));
  std::fputs("\n\n", stdout);
}

void print_dispatch_fails(const model::stat_& st, int traces) {
  // thread_passes gives the number of tables for this trace count, and the pass number p is also
  // the first index of the reject counters.
  for (int p = 0; p < thread_passes(traces); ++p) {
    std::fputs("\n", stdout);
    print_pass_heading(p, traces, " L1.5 Dispatch Fails, Combined Traces ", " L1.5 Dispatch Fails, Trace %d \n");
    std::puts(" typ        Idem       Ipre      Ddem      Stor       L2PF        Lwar         Pteg ");
    for (int y = 0; y < 10; ++y) {
      // The seven columns are elements 1 to 7 of the row. Element 0 is not printed, so column
      // numbers and indices differ by one when counted from zero.
      const model::Count_tag(&c)[10] = st.L1_5_DISP_REJ[p][y];
      std::printf(" %3d   %8d   %8d   %8d   %8d   %8d   %8d   %8d \n", y, low32(c[1].count), low32(c[2].count),
                  low32(c[3].count), low32(c[4].count), low32(c[5].count), low32(c[6].count), low32(c[7].count));
    }
  }
  // Single event counters picked by fixed index; the six used here lie side by side at 16 to 21.
  const model::Count_tag(&power)[50] = st.POWER_GPS;
  std::fputs("\n\n\n\n", stdout);
  std::printf(" Total L1.5 primary dispatches     %d  \n", low32(power[16].count));
  std::printf(" Total L1.5 secondary dispatches   %d  \n", low32(power[17].count));
  std::printf(" Total L1.5 concurrent dispatches  %d  \n", low32(power[18].count));
  std::fputs("\n", stdout);
  std::printf(" Total L1.5 ld type cancel dispatches %d  \n", low32(power[19].count));
  std::printf(" Total L1.5 ld type reject dispatches %d  \n", low32(power[20].count));
  std::printf(" Total L1.5 ld type hit dispatches    %d  \n", low32(power[21].count));
  std::fputs("\n\n", stdout);
}

// Grants after 0 to 49 cycles by row; those after 50 or more (their number in
// element 50, their cycles in 51) enter only the totals and the means.
void print_grant_times(const model::stat_& st) {
  // Elements 0 to 49 are the exact rows, which leaves 50 and 51 of the 52 for the overflow pair.
  constexpr int kKinds = 13, kRows = 50;
  const model::Count_tag(&g)[20][52] = st.L1_5_grant;
  std::puts("             L1.5 grant times ");
  std::puts(" cyc        str        tran      lsud      ifud       lsup        ifup       casto1      relod       casto"
            "      L2ci      casto2      L2c11      L2cst  ");
  float total[kKinds] = {}, weight[kKinds] = {};
  for (int c = 0; c < kRows; ++c) {
    std::printf(" %3d", c);
    for (int k = 0; k < kKinds; ++k) {
      std::printf("   %8d", low32(g[k][c].count));
      total[k] += as_f(g[k][c]);
      // Cycles times grants, so that weight over total gives the mean grant time of the kind.
      weight[k] += static_cast<float>(c) * as_f(g[k][c]);
    }
    std::fputs(" \n", stdout);
  }
  std::fputs("  totl", stdout);
  for (int k = 0; k < kKinds; ++k) {
    // The overflow pair joins after the rows and before the averages. Element 51 already holds
    // cycles, so it is added without a factor. Three grants after 10 cycles and one after 70 give
    // a total of 3 + 1 = 4, a weight of 30 + 70 = 100 and an average of 25.0.
    total[k] += as_f(g[k][kRows]);
    weight[k] += as_f(g[k][kRows + 1]);
    std::printf("   %8.1f", static_cast<double>(total[k]));
  }
  std::fputs(" \n", stdout);
  std::fputs("  avg ", stdout);
  // A kind without any grants divides zero by zero and shows as not-a-number.
  for (int k = 0; k < kKinds; ++k) std::printf("   %8.4f", static_cast<double>(weight[k] / total[k]));
  std::fputs(" \n", stdout);
  std::fputs("\n", stdout);
}

}  // namespace

// Prints one row per occupancy n that at least one of the given queues has reached, then a row of
// means. slot is only a label; the caller has already chosen the matching histograms. The entries
// of queues must be below 20 and occupancies at most 50, the bounds of the array.
void print_queue_occupancy(const model::Count_tag (&by_queue)[20][50], std::span<const int> queues, int slot,
                           int occupancies) {
  for (int n = 0; n < occupancies; ++n) {
    std::uint64_t used = 0;
    // Summed as unsigned so that very large counts wrap rather than overflow; the sum serves only
    // as a test for an empty row.
    for (int q : queues) used += static_cast<std::uint64_t>(by_queue[q][n].count);
    if (used == 0) continue;
    std::printf(" %3d  %3d", slot, n);
    for (int q : queues) std::printf("  %8d", low32(by_queue[q][n].count));
    std::fputs(" \n", stdout);
  }
  std::printf(" %3d  avg", slot);
  for (int q : queues) std::printf("  %8.4f", static_cast<double>(histogram_mean(by_queue[q], occupancies)));
  std::fputs(" \n", stdout);
  std::fputs("\n", stdout);
}

// Needs driver::stat_object to be set. report supplies only the number of traces, which the grant
// queue and dispatch tables use to find their slots.
void print_l15_detail(const Report& report) {
  const model::stat_& st = *driver::stat_object;
  std::fputs("\n\n", stdout);
  std::puts("           core to L1.5 grant Queues ");
  std::fputs("\n", stdout);
  print_grant_queues(st, kCoreQueues,
                     " thr   cnt    susp      tran      lsud      ifud       lsup     ifup      maint     stores  ",
                     report.traces);
  std::fputs("\n\n", stdout);
  std::puts("  maintenance ops L1.5 grant Queues ");
  std::fputs("\n", stdout);
  print_grant_queues(st, kMaintenanceQueues, " thr   cnt    casto     reld      swrt      sint ", report.traces);
  std::fputs("\n\n", stdout);
  print_read_claims(st);
  print_utilisations(st);
  print_stores_and_maintenance(st);
  print_dispatch_fails(st, report.traces);
  print_grant_times(st);
  std::printf(" LSU FAST PATH REJECTS    %8d  \n", low32(st.RUVAN_GPS_MISC[27].count));
  std::fputs("\n\n", stdout);
  std::puts(" L1.5 line re-use ");
  // The two columns are the two halves of line_reused, indexed by the same i; rows where both are
  // zero are left out.
  for (int i = 0; i < 60; ++i) {
    const std::int64_t a = st.line_reused[0][i].count, b = st.line_reused[1][i].count;
    if (a + b != 0) std::printf("  %3d   %8d   %8d  \n", i, low32(a), low32(b));
  }
  std::fputs("\n", stdout);
}

}  // namespace stats
