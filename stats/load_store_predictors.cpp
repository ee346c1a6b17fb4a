/*
 * Prints load-store statistics: misaligned flushes, the store-hit-load and load-hit-store
 * predictors, reject reasons, zero operations and histograms of immediates. One entry point serves
 * a single thread and the other all traces together; they share row tables and helpers, and a
 * Scope value picks the rows in which the two blocks differ. The all-traces figures are read from
 * the entry behind the last thread, at index traces. print_rows does the table work, while figures
 * that need a calculation have their own code. Counters are only read, and the order of the calls
 * is the order of the output.
 */
#include <cstdint>
#include <cstdio>
#include <span>

#include "kernel/parms/run_parameters.hpp"
#include "stats/ifetch_report.hpp"
#include "stats/report_format.hpp"

namespace stats {
namespace {

// Which block prints a row: both, the per-thread block only or the
// all-traces block only.
enum class Scope { both, thread, all };

// Both marks are -1, which can't be a counter index. They are tested on different fields, kLine on
// index and kNoCounter on also, so the shared value causes no mix-up.
constexpr int kLine = -1, kNoCounter = -1;

// A counter row (a format of the counter at index) or a line (index kLine).
struct PredictorRow {
  int index;
  // The index decides how this is used. For a line it goes to std::puts, which adds a line break,
  // so a "\n" at its end yields a blank line. For a counter it is a printf format that must take
  // exactly one int and bring its own line break.
  const char* text;
  Scope scope = Scope::both;
  // The two counts are added first and the sum is then narrowed by low32, so the row shows one
  // figure.
  int also = kNoCounter;  // a second counter the row adds to the first
};

// Counters 11 to 14 print in both blocks but under different headings: a thread heading and an
// all-traces heading stand next to each other, and the scope lets one of them through. The last
// heading and its two rows, 15 and 16, appear for threads only.
constexpr PredictorRow kMisalignedRows[] = {
    {kLine, "\n------TOTALS-----                        ------------"},
    {7, "Total Load  Flushes                           %8d\n"},
    {6, "Total Store Flushes                           %8d\n"},
    {5, "Total All   Flushes                           %8d\n"},
    {kLine, "\n------LOADS------                        ------------"},
    {3, " - Translation miss                           %8d\n"},
    {0, " - L1 hit                                     %8d\n"},
    {10, " - L1 hit to delay+5 success                  %8d\n"},
    {1, " - L1 miss/lmq miss no GPS request            %8d\n"},
    {2, " - L1 miss/lmq miss made GPS request          %8d\n"},
    {4, " - L1 miss/lmq hit but span + delay 5 reject  %8d\n"},
    {kLine, "\n------STORES-----                        ------------"},
    {8, " - crosses 4k boundary                        %8d\n"},
    {9, " - not word aligned                           %8d\n"},
    {kLine, "\n------LOADS 32b misalligned              ------------", Scope::thread},
    {kLine, "\n------LOADS 64b--                        ------------", Scope::all},
    {11, " - 64b contained avoided                      %8d\n"},
    {12, " - 64b false coming flushed                   %8d\n"},
    {13, " - 64b src not L2                             %8d\n"},
    {14, " - 64b src ==  L3                             %8d\n"},
    {kLine, "\n------LOADS 64b misalligned              ------------", Scope::thread},
    {15, " - 128b contained avoided                     %8d\n", Scope::thread},
    {16, " - 128b contained flushed                     %8d\n", Scope::thread},
};

// Rows follow the layout of the report, not the counter numbers. For the x-form pairs that share
// one register, a thread prints counters 19 and 25 on separate rows, while the all-traces block
// has a single row that reads counter 19.
constexpr PredictorRow kShlRows[] = {
    {2, "Total SHL Flushes                                   %8d\n"},
    {22, "  both d-form same base reg + disp GPR1                    %8d\n"},
    {15, "  both d-form same base reg + disp other                   %8d\n"},
    {23, "  both d-form same base reg + diff disp GPR1               %8d\n"},
    {16, "  both d-form same base reg + diff disp other              %8d\n"},
    {17, "  both d-form diff base reg                                %8d\n"},
    {18, "  both x-form both same reg                                %8d\n"},
    {19, "  both x-form RA same RB diff                              %8d\n", Scope::thread},
    {25, "  both x-form RB same RA diff                              %8d\n", Scope::thread},
    {19, "  both x-form one  same reg                                %8d\n", Scope::all},
    {20, "  both x-form both diff reg                                %8d\n"},
    {21, "  different forms                                          %8d\n"},
    {kLine, "-----------------                             -------------"},
    {11, " - SHL -> hit more than 1 load -> fail              %8d\n"},
    {1, " - SHL -> Miss -> Install SHL Table                 %8d\n"},
    {0, " - SHL -> Hit  -> Update  SHL Table                 %8d\n"},
    {12, " - SHL -> RA mismatch                               %8d\n"},
    {9, " - SHL -> False Hit                                 %8d\n"},
    {13, " - SHL -> still flushing -> disable                 %8d\n"},
    {14, " - SHL -> RA mismatch -> disable                    %8d\n"},
    {3, " - Load Hit  SHL Table                              %8d\n"},
    {6, " - Load Hit  SHL Table-> Store Issued so Allow      %8d\n"},
    {4, " - Load Hit  SHL Table-> Store Not Issued so Reject %8d\n"},
    {7, " - Load Hit  SHL Table-> False Hit                  %8d\n"},
    {8, " - Load Hit  SHL Table-> Older Taken BR in Group    %8d\n"},
    {5, " - Load Miss SHL Table                              %8d\n"},
    {10, " - SHL Table Entry Invalidated via Icache INV       %8d\n"},
    {24, " - SHL Table Entry Invalidated via age out          %8d\n"},
};

// The store FIFO rows before and after the stall line with its average.
constexpr PredictorRow kLhsRowsBeforeStalls[] = {
    {0, " store write in FIFO                                %8d\n"},
    {8, " load miss FIFO but hit addr l-dform s-dform        %8d\n"},
    {9, " load miss FIFO but hit addr l-dform s-xform        %8d\n"},
    {10, " load miss FIFO but hit addr l-xform s-dform        %8d\n"},
    {11, " load miss FIFO but hit addr l-xform s-xform        %8d\n"},
    {12, " load hit in FIFO dform                             %8d\n"},
    {13, " load hit in FIFO xform                             %8d\n"},
    {14, " load hit in FIFO false hit dform                   %8d\n"},
    {15, " load hit in FIFO false hit xform                   %8d\n"},
    {16, " load hit in FIFO and found store to wait on dform  %8d\n"},
    {17, " load hit in FIFO and found store to wait on xform  %8d\n"},
    {18, " load hit in FIFO and found store false hit dform   %8d\n"},
    {19, " load hit in FIFO and found store false hit xform   %8d\n"},
    {22, " load hit in FIFO and found convert dform           %8d\n"},
    {23, " load hit in FIFO and found convert xform           %8d\n"},
    {24, " load hit in FIFO and nopped                        %8d\n"},
    {20, " load hit in SHL TABLE                              %8d\n"},
    {21, " load hit in SHL TABLE and found store to wait on   %8d\n"},
};
// The last row reads the counter of the first (README, report oddities).
constexpr PredictorRow kLhsRowsAfterStalls[] = {
    {5, " total stores invalidated in FIFO from base adjust  %8d\n"},
    {6, " op invalidates at least one store in FIFO          %8d\n"},
    {4, " total stores adjusted in FIFO from base adjust     %8d\n"},
    {5, " op adjusts at least one store in FIFO              %8d\n"},
};

constexpr const char* kFormDashes = "-------------------------                        ----------";

// In the first group a thread shows the GPR1 and the other base registers apart, and the
// all-traces block merges them through also. With counter 1 at 40 and counter 9 at 60, threads get
// rows of 60 and 40, and the merged row shows 100. The second group has no scopes, so its rows
// stay separate in both blocks.
constexpr PredictorRow kLhsRejectRows[] = {
    {0, "Total LHS Rejects                                   %8d\n"},
    {kLine, "-----------------                             -------------\n"},
    {8, "SDQ Not Ready LHS Rejects                               %8d\n"},
    {kLine, kFormDashes},
    {9, "  both d-form same base reg + disp GPR1                    %8d\n", Scope::thread},
    {1, "  both d-form same base reg + disp other                   %8d\n", Scope::thread},
    // All traces: one row for the GPR1 and the other base registers.
    {1, "  both d-form same base reg + disp                         %8d\n", Scope::all, 9},
    {10, "  both d-form same base reg + diff disp GPR1               %8d\n", Scope::thread},
    {2, "  both d-form same base reg + diff disp other              %8d\n", Scope::thread},
    {2, "  both d-form same base reg + diff disp                    %8d\n", Scope::all, 10},
    {3, "  both d-form diff base reg                                %8d\n"},
    {4, "  both x-form both same reg                                %8d\n"},
    {5, "  both x-form one  same reg                                %8d\n"},
    {6, "  both x-form both diff reg                                %8d\n"},
    {7, "  different forms                                          %8d\n"},
    {kLine, ""},
    {18, "Not Contained LHS Rejects                               %8d\n"},
    {kLine, kFormDashes},
    {19, "  both d-form same base reg + disp GPR1                    %8d\n"},
    {11, "  both d-form same base reg + disp other                   %8d\n"},
    {20, "  both d-form same base reg + diff disp GPR1               %8d\n"},
    {12, "  both d-form same base reg + diff disp other              %8d\n"},
    {13, "  both d-form diff base reg                                %8d\n"},
    {14, "  both x-form both same reg                                %8d\n"},
    {15, "  both x-form one  same reg                                %8d\n"},
    {16, "  both x-form both diff reg                                %8d\n"},
    {17, "  different forms                                          %8d\n"},
    {kLine, "\n"},
};

constexpr const char* kZeroDashes = "-----------------------------                     ----------";

// The detail rows use counters 1 to 9 under the total in counter 0. The avoided reads are kept
// apart in counter 20, between their own dashes.
constexpr PredictorRow kZeroOpRows[] = {
    {kLine, "-----------------------------------\n"},
    {0, "Total Zero Idioms at Dispatch                           %8d\n"},
    {kLine, kZeroDashes},
    {1, "  xor X,Y,Y                                                %8d\n"},
    {2, "  subf X,Y,Y                                               %8d\n"},
    {3, "  addi X,0,0                                               %8d\n"},
    {4, "  addis X,0,0                                              %8d\n"},
    {5, "  andc X,Y,Y                                               %8d\n"},
    {6, "  mulli X,Y,0                                              %8d\n"},
    {7, "  selii with both IS and IB = 0                            %8d\n"},
    {8, "  addi X,0,NZERO                                           %8d\n"},
    {9, "  addis X,0,NZERO                                          %8d\n"},
    {kLine, kZeroDashes},
    {20, "Reads avoided due to depend on ZERO Op                  %8d\n"},
    {kLine, "\n"},
};

// The rows of the immediate histograms after the 32 small values.
constexpr PredictorRow kImmediateRows[] = {
    {32, "Value 32                                                   %8d\n"},
    {33, "Positives 17-31                                            %8d\n"},
    {34, "Positives 33-64                                            %8d\n"},
    {35, "Positives 65-128                                           %8d\n"},
    {36, "Positives 129-256                                          %8d\n"},
    {40, "Positives > 256                                            %8d\n"},
    {41, "Negatives other than above                                 %8d\n"},
};

// Prints the rows that belong to block, in table order. The caller passes the counter array of one
// trace or of the total, and it must reach as far as the highest index in the table, in also as
// well as in index.
void print_rows(std::span<const PredictorRow> rows, const model::Count_tag* counters, Scope block) {
  for (const PredictorRow& row : rows) {
    // Rows marked both pass for either block; a scoped row passes only when it names the block
    // being printed.
    if (row.scope != Scope::both && row.scope != block) continue;
    if (row.index == kLine)
      std::puts(row.text);
    else
      std::printf(row.text,
                  low32(counters[row.index].count + (row.also == kNoCounter ? 0 : counters[row.also].count)));
  }
}

// The counter rows are followed by notes that tell the reader which definition of misaligned was
// in force for this run, taken from the run parameters.
void print_misaligned(const model::Count_tag* counters, Scope block) {
  print_rows(kMisalignedRows, counters, block);
  const kernel::RunParameters& p = kernel::run_parameters;
  // The position is the value of misallign_load_alg, so the order of these notes must follow the
  // values of that parameter.
  constexpr const char* kLoadNotes[] = {
      "\nNOTE: Misaligned load is defined as crossing a 32B boundary if miss and 64B if hit",
      "\nNOTE: Misaligned load is defined as crossing a 32B boundary",
      "\nNOTE: Misaligned load is defined as crossing a 16B boundary",
      "\nNOTE: Misaligned load is defined as crossing a 32B boundary if miss and 128B if hit",
  };
  // Values outside 0 to 3 print no load note. The lower bound is tested before the array is
  // indexed, and the size is cast to int so that the comparison stays signed.
  if (p.misallign_load_alg >= 0 && p.misallign_load_alg < static_cast<int>(std::size(kLoadNotes)))
    std::puts(kLoadNotes[p.misallign_load_alg]);
  if (p.misallign_store_alg == 0)
    std::puts("\nNOTE: Misaligned store is defined as crossing 4k boundary or not word/doubleword aligned");
  // std::puts adds a line break to the one in the text, so this leaves two.
  std::puts("\n");
}

// The rows come from two tables because the stall line between them carries two values, a count
// and an average, and a PredictorRow can print only one int. number is used for the heading alone;
// the caller has already picked the matching counters.
void print_load_hit_store(const model::Count_tag* counters, int number, Scope block) {
  std::printf("Load Hit Store (LHS) Predictor Stats trace %d\n", number);
  std::puts("---------------------------------------------");
  print_rows(kLhsRowsBeforeStalls, counters, block);
  // The waits are the loads that found a store to wait on: counters 16 and 17 from the FIFO,
  // d-form and x-form, and counter 21 from the SHL table. A new kind of wait would have to be
  // added here too, or the average would come out too high.
  const std::uint64_t waits = static_cast<std::uint64_t>(counters[17].count) +
                              static_cast<std::uint64_t>(counters[16].count) +
                              static_cast<std::uint64_t>(counters[21].count);
  // With 1200 stalled cycles in counter 2 and waits of 100, 150 and 50, the average is 1200 / 300
  // = 4.00. The sum is converted to float first, so the fraction is kept.
  const float average = as_float(counters[2].count) / static_cast<float>(waits);
  std::printf(" total cycles load stalled                          %8d avg wait time %6.2f\n",
              low32(counters[2].count), static_cast<double>(average));
  print_rows(kLhsRowsAfterStalls, counters, block);
  std::puts("\n");
}

void print_zero_ops(const model::Count_tag* counters, int number, Scope block) {
  std::printf("ZERO Op Stats trace %d\n", number);
  print_rows(kZeroOpRows, counters, block);
}

// Prints one histogram: 32 single values first, then the ranges of kImmediateRows. h must reach at
// least index 41, the last one that table reads.
void print_immediates(const char* title, const model::Count_tag* h) {
  std::puts(title);
  for (int k = 0; k < 32; ++k) {
    // The slots skip zero: 0 to 15 stand for -16 to -1, and 16 to 31 for 1 to 16. Slot 15 gives 15
    // - 16 = -1 and slot 16 gives 16 - 15 = 1.
    const int value = k < 16 ? k - 16 : k - 15;
    std::printf("Value %d                                                   %8d\n", value, low32(h[k].count));
  }
  // No row of this table has a scope of its own, so the block named here does not change what is
  // printed.
  print_rows(kImmediateRows, h, Scope::thread);
  std::puts("\n");
}

}  // namespace

// t picks the same entry in each of the per-trace arrays. The histograms at the end are printed
// for threads only; the all-traces block has none.
void print_thread_predictors(const model::stat_& st, int t) {
  std::puts("header_misc");
  std::printf("Misaligned Access Flushes Trace %d\n", t);
  std::puts("----------------------------------");
  print_misaligned(st.MISALIGNED[t], Scope::thread);
  std::printf("Store Hit Lod (SHL) Predictor Stats trace %d\n", t);
  std::puts("-----------------------------------\n");
  print_rows(kShlRows, st.SHL_TABLE[t], Scope::thread);
  std::puts("\n");
  print_load_hit_store(st.LHS_TABLE[t], t, Scope::thread);
  print_rows(kLhsRejectRows, st.LHS_STATS[t], Scope::thread);
  print_zero_ops(st.ZERO_OP[t], t, Scope::thread);
  print_immediates("Addi Histogram", st.hist_immi[t]);
  print_immediates("Addis Histogram", st.hist_immis[t]);
}

void print_all_traces_predictors(const model::stat_& st, int traces) {
  // The index behind the last thread holds the total: with four traces the threads are 0 to 3 and
  // the total is entry 4. Each array read below therefore needs traces + 1 entries.
  const int all = traces;
  std::puts("Misaligned load flushes All Traces");
  std::puts("----------------------------------");
  print_misaligned(st.MISALIGNED[all], Scope::all);
  std::puts("Store Hit Lod (SHL) Predictor Stats ALL TRACES");
  std::puts("-----------------------------------\n");
  print_rows(kShlRows, st.SHL_TABLE[all], Scope::all);
  std::puts("\n");
  // Here all is both the index and the number in the heading, so a run with four traces prints
  // "trace 4" for the total. The zero-operation heading does the same.
  print_load_hit_store(st.LHS_TABLE[all], all, Scope::all);
  print_rows(kLhsRejectRows, st.LHS_STATS[all], Scope::all);
  print_zero_ops(st.ZERO_OP[all], all, Scope::all);
}

}  // namespace stats
