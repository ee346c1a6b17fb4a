// The summary report's last box: how busy the execution units were, and the
// mean occupancy of the queues and of the rename pools.
#include <algorithm>
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "stats/histogram_reductions.hpp"
#include "stats/summary_notation.hpp"
#include "stats/summary_sections.hpp"

namespace stats {
namespace {

// Goes under a unit's own row; its four groups of hyphens sit below the name and the three count
// columns.
constexpr const char* kRuleA =
    "   ------------------         -----------------                -----------------                -----------------";
constexpr const char* kRuleB =
    "        -------------         ----------                       ----------                       ----------";

// A kind row of a unit; kind -1 stands for rule B.
struct UnitKind {
  // Null in a rule entry, so such an entry must not reach the %-30s of print_unit_row.
  const char* head;
  int kind;
};

struct UnitClass {
  const char* head;  // with the unit's %d
  int unit_class;
  // Twelve is the length of the longest list, that of fp; shorter lists leave zeroed entries with
  // a null head and kind 0, so a loop must stop at size and not at the array's end.
  UnitKind kinds[12];
  int size;
};

// The order here is the print order. The number after the head is the first index into the ISSUE,
// FINISH and COMPLETE counters, and a kind number has a meaning only within its class: kind 1 is
// simple fx under fx, a load under ls and store data under fp.
constexpr UnitClass kUnitClasses[] = {
    {"   fx%d", 3, {{"      simple fx", 1}, {"      single cycle", 0}, {"      multi  cycle", 2}}, 3},
    {"   ls%d", 2, {{"      store agen", 0}, {"      load", 1}, {"      fxu op", 2}}, 3},
    {"   fp%d",
     4,
     {{"      store  data", 1},
      {"      single cycle", 0},
      {"      multi  cycle", 2},
      {nullptr, -1},
      {"        binary fp", 3},
      {"        permute", 4},
      {"        simple", 5},
      {"        complex", 6},
      {"        vector fp", 7},
      {"        crypto", 8},
      {"        fp store", 9},
      {"        vsx store", 10}},
     12},
};

// The head padded to 30 characters, then each count and its share of the
// cycles: issued, finished, completed.
void print_unit_row(const char* head, std::int64_t issued, std::int64_t finished, std::int64_t completed,
                    double cycles) {
  // The division is done in double after as_float, so 250 ops in 1000 cycles give 0.250000; zero
  // cycles do not stop the report but print as inf or nan.
  auto share = [cycles](std::int64_t c) { return static_cast<double>(as_float(c)) / cycles; };
  std::printf("%-30s%8d %8.6f                %8d %8.6f                %8d %8.6f \n", head, low32(issued), share(issued),
              low32(finished), share(finished), low32(completed), share(completed));
}

// The class c and the unit u within it index all three counters alike, which keeps the columns of
// a row on the same unit.
void print_unit(const model::stat_& st, int c, int u, const char* head, double cycles) {
  print_unit_row(head, st.ISSUE[c][u].count, st.FINISH[c][u].count, st.COMPLETE[c][u].count, cycles);
}

void print_execution_units(const model::stat_& st, double cycles) {
  print_box("|                              Resource usage stats                               |", "\n");
  print_sub_box("| Execution unit stats | ");
  line("Execution unit issue summary");
  // 28 is the length of the heading above, so the two have to be changed together.
  rule(28);
  line("\n\nExecution_unit_issue_cycles_busy: ");
  std::fputs("\n", stdout);
  line("                            number / fraction of cycles     number / fraction of cycles     number / fraction of cycles");
  line("    Unit                      an op was issued to unit       an op was finished in unit     an op was completed in unit");
  line("   ------                  ----------------------------    ----------------------------    ----------------------------");
  std::fputs("\n", stdout);
  for (const UnitClass& k : kUnitClasses)
    for (int u = 0; u < 8; ++u) {
      // A head such as "   fx7" takes six characters and the terminator; a longer format in the
      // table would be cut off at 15 characters.
      char head[16];
      std::snprintf(head, sizeof head, k.head, u);
      print_unit(st, k.unit_class, u, head, cycles);
      line(kRuleA);
      for (int i = 0; i < k.size; ++i) {
        const UnitKind& r = k.kinds[i];
        // This test has to come before the row is printed: -1 is no index into the SUB counters,
        // and the head of such an entry is null.
        if (r.kind < 0) {
          line(kRuleB);
          continue;
        }
        const int c = k.unit_class;
        print_unit_row(r.head, st.ISSUE_SUB[c][u][r.kind].count, st.FINISH_SUB[c][u][r.kind].count,
                       st.COMPLETE_SUB[c][u][r.kind].count, cycles);
      }
      std::fputs("\n", stdout);
    }
  // The branch units are units 0 and 1 of class 0, and cr is unit 0 of class 1. They print no kind
  // rows, so they are called directly and not through the table.
  print_unit(st, 0, 0, "   br0", cycles);
  print_unit(st, 0, 1, "   br1", cycles);
  std::fputs("\n", stdout);
  print_unit(st, 1, 0, "   cr", cycles);
  std::fputs("\n\n", stdout);
  // puts adds its own line end, so this call and the one before it leave four blank lines ahead of
  // the next box.
  line("\n");
}

// The tail is itself a printf format and must take exactly one double; the last row of a block can
// pass one with extra line ends to set the space after it.
void print_mean(const char* label, double value, const char* tail = "= %6.4f\n") {
  std::printf("%-74s", label);
  std::printf(tail, value);
}

void print_queues(const model::stat_& st, const Report& r) {
  const double e = r.cycles;
  print_sub_box("| Queue resource usage stats | ");
  line("Information queue usage stats, Average number of:");
  rule(49);
  print_mean("EMQ (Erat Miss Queue) entries in use", per_cycle(weighted_sum(st.EMQ, 20), e));
  print_mean("PRQ (Data Prefetch Request Queue) entries in use", per_cycle(weighted_sum(st.FDCP, 20), e));
  // A thread count of 0 still prints the rows of thread 0.
  const int threads = std::max(r.traces, 1);
  for (int z = 0; z < threads; ++z) {
    std::printf("CLB (Instruction Fetch Buffer) entries in use for thread %d -              = ", z);
    // Divides by the histogram's own count sum and not by the cycles: a weighted sum of 30 over 10
    // counts prints 3.0000. With no counts the denominator is 0 and the quotient is not a finite
    // number.
    std::printf("%6.4f\n", ratio(weighted_sum(st.IF_CLB[z][0], 16), count_sum(st.IF_CLB[z][0], 16)));
  }
  for (int z = 0; z < threads; ++z)
    std::printf("GCT (Global Completion Table) entries in use for thread %d                 = %6.4f\n", z,
                static_cast<double>(mean_occupancy(st.CMPL[z], 50)));
  for (int z = 0; z < threads; ++z)
    std::printf("LRQ (Load Reorder Queue) entries in use for thread %d                      = %6.4f\n", z,
                static_cast<double>(mean_occupancy(st.LRQ[z], 100)));
  for (int z = 0; z < threads; ++z)
    std::printf("SRQ (Load Reorder Queue) entries in use for thread %d                      = %6.4f\n", z,
                static_cast<double>(mean_occupancy(st.SRQ[z], 100)));
  print_mean("Architected ops in the system (from dispatch to completion)", per_cycle(weighted_sum(st.AOPS, 200), e));
  print_mean("Internal ops in the system (from dispatch to completion)", per_cycle(weighted_sum(st.OPS, 200), e),
             "= %6.4f\n\n\n");

  line("Issue queue usage stats, Average number of ops in the:");
  rule(54);
  // The index is the thread count itself, so a run with one thread reads row 1 here, while the
  // per-thread loops above start at row 0.
  print_mean("Branch Issue Queue", static_cast<double>(mean_occupancy(st.BRQ[r.traces], 50)));
  // The unified queue's histogram has three rows, the last for all threads;
  // more threads read that row rather than past the end.
  const int unified = std::min(r.traces, 2);
  // With four threads this reads row 2. The inner cast rounds the quotient to single precision
  // before it is printed.
  print_mean("Unified Issue Queue",
             static_cast<double>(static_cast<float>(per_cycle(weighted_sum(st.UNIQ[unified], 40), e))));
  line("\n");
}

void print_renames(const model::stat_& st, double e) {
  print_sub_box("| Rename Resource usage stats | ");
  line("Rename Resource usage stats, Average number of:");
  rule(49);
  // The six means are worked out before the first is printed. GPR and FPR are read at row 0 alone,
  // whatever the number of threads.
  const struct {
    const char* label;
    double value;
  } rows[] = {
      {"GPR renames in use", per_cycle(weighted_sum(st.GPR[0], 200), e)},
      {"FPR/VMX renames in use", per_cycle(weighted_sum(st.FPR[0], 200), e)},
      {"CR renames in use", per_cycle(weighted_sum(st.CR, 100), e)},
      {"Link/Count renames in use", per_cycle(weighted_sum(st.LKCT, 40), e)},
      {"XER renames in use", per_cycle(weighted_sum(st.XER, 100), e)},
      {"FPSCR renames in use", per_cycle(weighted_sum(st.FPSCR, 100), e)},
  };
  // The longest label has 25 characters, so 26 columns keep the equals signs aligned.
  for (const auto& row : rows) std::printf("%-26s= %6.4f\n", row.label, row.value);
}

}  // namespace

// driver::stat_object must point at the statistics before the call, since it is dereferenced at
// once. The three parts pass nothing to each other; their order is the layout of the page.
void print_resource_usage(const Report& report) {
  const model::stat_& st = *driver::stat_object;
  print_execution_units(st, report.cycles);
  print_queues(st, report);
  print_renames(st, report.cycles);
}

}  // namespace stats
