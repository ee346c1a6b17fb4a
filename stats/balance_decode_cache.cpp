/*
 * Prints the dispatch-side part of the statistics to stdout: balance flushes, decode loops, the
 * decode cache, instruction fusion and hedge fetching, in that order. The functions only read the
 * statistics object and format its counters through low32(). Just the decode cache section derives
 * anything, summing its histogram into totals and averages per column. Entry numbers in the tables
 * are positions in the counter arrays, so both have to change together.
 */
#include <cstdint>
#include <cstdio>

#include "stats/ifetch_report.hpp"
#include "stats/report_format.hpp"
#include "stats/section_rules.hpp"

namespace stats {
namespace {

// The rows of a histogram's nonzero entries (a format of the entry and its
// count), then a newline.
void print_nonzero(const char* row, const model::Count_tag* h, int n) {
  // The row format has to take two integers, the entry number and then its count. Zero entries are
  // skipped, but the closing newline is printed even when no row was.
  for (int i = 0; i < n; ++i)
    if (h[i].count != 0) std::printf(row, i, low32(h[i].count));
  std::fputs("\n", stdout);
}

void print_balance_flushes(const model::stat_& st) {
  std::fputs("\n", stdout);
  std::puts(" Balanced Flush Multiplicity ");
  print_nonzero("multiple  %d        %8d \n", st.BAL_FLUSH, 10);
  std::puts(" Balanced Flush types ");
  std::puts("       ser       ren       gct       fx        fp       lrq       srq       brq      flsh ");
  std::fputs("\n", stdout);
  struct Row {
    int side, action;
    const char* label;
  };
  // Rows follow the printed order, not the array order: sides 1 and 2 come first under the labels
  // 0 and 1, and side 0 comes last as the row for both.
  constexpr Row kRows[] = {{1, 0, " side 0 stalled "},   {1, 1, " side 0 flushes "},
                           {2, 0, " side 1 stalled "},   {2, 1, " side 1 flushes "},
                           {0, 0, " side 1&2 stalled "}, {0, 1, " side 1&2 flushes "}};
  for (const Row& row : kRows) {
    for (const model::Count_tag& c : st.balance_stall[row.side][row.action]) std::printf(" %8d ", low32(c.count));
    std::puts(row.label);
  }
  std::fputs("\n\n", stdout);
}

void print_decode_loops(const model::stat_& st) {
  std::puts(" Decode Loop Cache  ");
  std::fputs("\n", stdout);
  for (int r = 0; r < 50; ++r) {
    // A row appears when either of the two counts is nonzero, so a zero can still stand beside a
    // nonzero count.
    const model::Count_tag(&loop)[2] = st.decode_loops[r];
    if (loop[0].count != 0 || loop[1].count != 0)
      std::printf(" decode_loop:  %8d  %8d  %8d \n", r, low32(loop[0].count), low32(loop[1].count));
  }
  std::fputs("\n", stdout);
}

// The histogram mixes meanings by position: below 48 the entry number is itself a group size,
// while from 48 on each entry is a separate counter.
constexpr int kGroupSizes = 48;      // entries 0 .. 47: groups of that many instructions
constexpr int kAttemptsOnly = 48;    // counts attempts without instructions
constexpr int kInstsOnly = 49;       // counts instructions without attempts
constexpr int kCompleted = 50;

// The attempt and instruction totals of one column, per kind.
struct CacheTotals {
  Sum32 attempts[2], insts[2];
};

// Adds entry r of one column to its totals. A count of 3 in entry 5 adds 3 attempts and 15
// instructions; entry 0 adds attempts only. Entry 48 adds its count to the attempts and entry 49
// to the instructions, both without multiplying. The product is taken unsigned, where overflow
// wraps instead of being undefined.
void add_entry(CacheTotals& totals, const model::Count_tag (&cache)[2][60], int r) {
  for (int i = 0; i < 2; ++i) {
    const std::int64_t n = cache[i][r].count;
    if (r < kGroupSizes || r == kAttemptsOnly) totals.attempts[i] += n;
    if (r < kGroupSizes)
      totals.insts[i] += static_cast<std::int64_t>(static_cast<std::uint64_t>(r) * static_cast<std::uint64_t>(n));
    else if (r == kInstsOnly)
      totals.insts[i] += n;
  }
}

void print_decode_cache(const model::stat_& st, int traces) {
  const int columns = traces + 1;  // the threads, then the combined slot
  const auto& cache = st.decode_cache;
  // Nine slots hold at most eight threads and the combined column, so traces must not exceed 8.
  CacheTotals totals[9];
  std::puts(" Decode Cache  ");
  std::fputs(" rec used        ", stdout);
  for (int t = 0; t < columns; ++t) std::printf("    tr %d             ", t);
  std::fputs("\n\n", stdout);
  for (int r = 0; r < kCompleted; ++r) {
    // The combined slot decides for all columns: a row that is zero there is neither printed nor
    // added to any thread's totals. This relies on the combined counts being nonzero whenever a
    // thread's are.
    if (cache[traces][0][r].count == 0 && cache[traces][1][r].count == 0) continue;
    for (int t = 0; t < columns; ++t) add_entry(totals[t], cache[t], r);
    std::printf(" num %2d ", r);
    for (int t = 0; t < columns; ++t) std::printf("  %8d  %8d ", low32(cache[t][0][r].count), low32(cache[t][1][r].count));
    std::fputs("\n", stdout);
  }
  std::puts(" total attempts ");
  std::fputs("        ", stdout);
  for (int t = 0; t < columns; ++t)
    std::printf("  %8d  %8d ", totals[t].attempts[0].value(), totals[t].attempts[1].value());
  std::puts("\n total inst     ");
  std::fputs("        ", stdout);
  for (int t = 0; t < columns; ++t) std::printf("  %8d  %8d ", totals[t].insts[0].value(), totals[t].insts[1].value());
  std::puts("\n average per attempt ");
  std::fputs("            ", stdout);
  // Averages come from the totals gathered above, so 15 instructions in 3 attempts print as 5.00.
  for (int t = 0; t < columns; ++t)
    std::printf("  %6.2f    %6.2f  ", ratio(totals[t].insts[0], totals[t].attempts[0]),
                ratio(totals[t].insts[1], totals[t].attempts[1]));
  std::puts("\n completed inst      ");
  std::fputs("          ", stdout);
  // Completed instructions are read from kind 0 only, and the wide padding keeps one number per
  // pair of columns.
  for (int t = 0; t < columns; ++t) std::printf("           %8d  ", low32(cache[t][0][kCompleted].count));
  std::fputs("\n", stdout);
  struct Outcome {
    const char* label;
    int index;
    bool both_kinds;
  };
  // The entries are listed in print order, so the indices jump. A false both_kinds prints kind 0
  // alone and pads the place of the second number to keep the columns aligned.
  constexpr Outcome kOutcomes[] = {
      {" record : no branch ", 56, false},        {" record : branch nt, wrong ", 51, true},
      {" record : branch tk, wrong ", 52, true},  {" record : br fl, ls fl ", 57, true},
      {" exec   : br fl, ls fl ", 58, true},      {" exec   : no branch ", 55, false},
      {" exec   : branch nt, wrong ", 53, true},  {" exec   : branch tk, wrong ", 54, true},
  };
  for (const Outcome& o : kOutcomes) {
    std::puts(o.label);
    std::fputs("        ", stdout);
    for (int t = 0; t < columns; ++t)
      if (o.both_kinds)
        std::printf("  %8d  %8d ", low32(cache[t][0][o.index].count), low32(cache[t][1][o.index].count));
      else
        std::printf("  %8d           ", low32(cache[t][0][o.index].count));
    std::fputs("\n", stdout);
  }
  std::printf(" total ins completed  %d \n\n", low32(st.number_dual));
}

void print_fusion(const model::stat_& st) {
  struct FusionClass {
    int index;
    const char* name;
  };
  // Each index selects the same class in FUSION, FUSION_NOPS and FUSION_FAILS; "ld_cmp", for
  // instance, reads entry 4 of all three. The table prints from the highest index down.
  constexpr FusionClass kClasses[] = {{12, "fx_agen"},      {11, "fx_fx"},    {10, "rot_stagen"}, {9, "fx_cmp"},
                                     {8, "addis_stagen"},  {7, "imm_imms"},  {6, "rot_ld"},      {5, "ld_trap"},
                                     {4, "ld_cmp"},        {3, "ld_stdata"}, {2, "fx_stdata"},   {1, "addi_lvx"},
                                     {0, "addis_ld"}};
  constexpr const char* kDashes = "-------------+-----------+-----------+-----------+";
  std::puts(" Fusion Instructions: ");
  std::fputs("\n", stdout);
  std::puts("class        |  fusions  |    nops   |  dep fail |");
  std::puts(kDashes);
  for (const FusionClass& c : kClasses)
    std::printf("%-13s| %9d | %9d | %9d |\n", c.name, low32(st.FUSION[c.index].count),
                low32(st.FUSION_NOPS[c.index].count), low32(st.FUSION_FAILS[c.index].count));
  std::puts(kDashes);
  std::fputs("\n", stdout);
}

}  // namespace

void print_balance_and_decode_cache(const model::stat_& st, int traces) {
  print_balance_flushes(st);
  print_decode_loops(st);
  print_decode_cache(st, traces);
  print_fusion(st);
  std::puts(" Hedge fetching ");
  print_nonzero("hedge type  %d        %8d \n", st.hedge, 10);
}

}  // namespace stats
