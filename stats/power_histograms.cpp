// The power statistics' tables "not in list": queue usage histograms, the
// issue queues' consecutive-empty histograms and the vector sub-pipeline
// stage usage.
#include <cstdint>
#include <cstdio>

#include "stats/power_lines.hpp"
#include "stats/power_report.hpp"
#include "stats/report_format.hpp"
#include "support/threads/model_functions.hpp"

namespace stats {
namespace {

using S = model::stat_;

// A histogram walk stops before bucket k when k, k + 1 and k + 2 are all
// zero, or (completion table) when k is zero, and after its last bucket.
enum class StopRule { three_zeros, first_zero };

// One printable histogram. bucket reads one counter by index, which lets a single walk serve
// arrays of different shapes. last is the highest index printed, inclusive; with three_zeros the
// walk may look at last + 2, so the counter array must reach that far: 97 needs index 99.
struct QueueHistogram {
  const char* heading;
  std::int64_t (*bucket)(const S& s, int k);
  int last;
  StopRule stop;
};

// These tables print first, in this order. The LRQ, SRQ and GCT tables are split by trace and
// cover traces 0 and 1. The GCT tables stop at the first empty bucket and do not look past index
// 47, whereas the LMQ entry with the same last may read index 49.
constexpr QueueHistogram kOccupancy[] = {
    {"LMQ Usage Histogram (cycles X many entries are occupied)", [](const S& s, int k) { return s.LMQ[0][k].count; },
     47, StopRule::three_zeros},
    {"LRQ Usage Histogram Trace 0 (cycles X many entries are occupied)",
     [](const S& s, int k) { return s.LRQR[0][k].count; }, 97, StopRule::three_zeros},
    {"LRQ Usage Histogram Trace 1 (cycles X many entries are occupied)",
     [](const S& s, int k) { return s.LRQR[1][k].count; }, 97, StopRule::three_zeros},
    {"SRQ Usage Histogram Trace 0 (cycles X many entries are occupied)",
     [](const S& s, int k) { return s.SRQR[0][k].count; }, 97, StopRule::three_zeros},
    {"SRQ Usage Histogram Trace 1 (cycles X many entries are occupied)",
     [](const S& s, int k) { return s.SRQR[1][k].count; }, 97, StopRule::three_zeros},
    {"GCT Usage Histogram Trace 0(cycles X many entries are occupied)",
     [](const S& s, int k) { return s.CMPL[0][k].count; }, 47, StopRule::first_zero},
    {"GCT Usage Histogram Trace 1(cycles X many entries are occupied)",
     [](const S& s, int k) { return s.CMPL[1][k].count; }, 47, StopRule::first_zero},
    {"FXU Issue Queue Usage Histogram (cycles X many entries are occupied)",
     [](const S& s, int k) { return s.POWER_FXQ_HISTO[k].count; }, 97, StopRule::three_zeros},
};
// Kept apart from the tables above because the fixed-point queue's empty histogram is printed
// between them.
constexpr QueueHistogram kFpqOccupancy = {"FPU Issue Queue Usage Histogram (cycles X many entries are occupied)",
                                          [](const S& s, int k) { return s.POWER_FPQ_HISTO[k].count; }, 97,
                                          StopRule::three_zeros};
constexpr QueueHistogram kBranchCrOccupancy[] = {
    {"BRU Issue Queue Usage Histogram (cycles X many entries are occupied)",
     [](const S& s, int k) { return s.POWER_BRQ_HISTO[k].count; }, 37, StopRule::three_zeros},
    {"CRU Issue Queue Usage Histogram (cycles X many entries are occupied)",
     [](const S& s, int k) { return s.POWER_CRQ_HISTO[k].count; }, 37, StopRule::three_zeros},
};

// The && chain reads k + 1 and k + 2 only when the buckets before them are zero. Counts 5, 0, 0,
// 3, 0, 0, 0 print buckets 0 to 3: at k = 1 the 3 keeps the walk going, at k = 4 it stops.
bool stops_at(const QueueHistogram& h, const S& s, int k) {
  if (h.stop == StopRule::first_zero) return h.bucket(s, k) == 0;
  return h.bucket(s, k) == 0 && h.bucket(s, k + 1) == 0 && h.bucket(s, k + 2) == 0;
}

// A histogram that meets its stop rule at k = 0 prints only its heading and the blank line.
void print_histogram(const QueueHistogram& h, const S& s) {
  std::puts(h.heading);
  for (int k = 0; k <= h.last && !stops_at(h, s, k); ++k)
    std::printf("%2d entries valid %d\n", k, low32(h.bucket(s, k)));
  std::fputs("\n", stdout);
}

// Bucket k of the fixed-point queue: periods empty for k cycles, 21 for longer
// than 20; rows 2 all, 0 load-store, 1 fixed-point operations.
constexpr int kLongestFxqEmpty = 20;

// The rows are read in the order 2, 0, 1 to match the heading ALL, LSU, FXU. All 20 lengths print
// even when zero, and bucket 0 is skipped.
void print_fxq_empty(const S& s) {
  const auto& h = s.POWER_FXQ_EMPTY_HISTO;
  std::puts("FXU Issue Queue Consecutive Empty Histogram");
  std::puts("-------------------------------------- ALL --- LSU -----FXU -----");
  for (int k = 1; k <= kLongestFxqEmpty; ++k)
    std::printf("FXQ empty for %2d  cycles\t %8d %8d %8d\n", k, low32(h[2][k].count), low32(h[0][k].count),
                low32(h[1][k].count));
  const int longer = kLongestFxqEmpty + 1;
  std::printf("FXQ empty for 20+ cycles\t %8d %8d %8d\n", low32(h[2][longer].count), low32(h[0][longer].count),
              low32(h[1][longer].count));
  std::fputs("\n", stdout);
}

// Bucket k of the vector/floating-point queue: periods empty for about 2^k
// cycles; rows 0 vector, 1 all operations.
constexpr int kLastVmqBucket = 20;

// The columns run in row order here, vector first and all operations second, unlike the
// fixed-point table where ALL leads. cycles serves only the note; buckets 0 to 20 print without an
// early stop, the last standing for about a million cycles.
void print_vmq_empty(const S& s, int cycles) {
  const auto& h = s.POWER_VMQ_EMPTY_HISTO;
  std::puts("VMX/FP Issue Queue log2(Consecutive Empty) Histogram ");
  std::puts("*NOTE - If no VMX of FP ops ever enter the queue then the table will be");
  std::puts("        all 0s since the counting is triggered on ops entering the queue.");
  std::printf("        In this case the queue was empty for log2(%d) = %d\n", cycles,
              log_base2(static_cast<std::uint32_t>(cycles)));
  std::puts("--------------------------------Count----------VMX--------------ALL--------");
  for (int k = 0; k <= kLastVmqBucket; ++k)
    std::printf("VXQ/FPQ empty for log2(cycles) = %2d \t %8d \t %8d\n", k, low32(h[0][k].count),
                low32(h[1][k].count));
  std::fputs("\n", stdout);
}

// The vector sub-pipelines in printing order, with their row of POWER_VMX_SUB.
struct SubPipeline {
  const char* name;
  int row;
};

// The row is stored explicitly since print order is not row order: row 0, Undefined, comes last.
constexpr SubPipeline kSubPipelines[] = {
    {"Simple", 1},   {"Log", 2},       {"Float", 3},   {"Store", 4},   {"Permute", 5},
    {"Vexptefp", 6}, {"Logical", 7},   {"Vadd", 8},    {"Vmsum", 9},   {"Vsqrt", 10},
    {"Shift", 11},   {"Vsum2sws", 12}, {"Vsumsws", 13}, {"Cmpfp.", 14}, {"Undefined", 0},
};
constexpr int kSubPipelineStages = 15;

}  // namespace

void print_power_usage_histograms(const PowerFrame& frame) {
  const S& s = power_stat();
  for (const QueueHistogram& h : kOccupancy) print_histogram(h, s);
  print_fxq_empty(s);
  print_histogram(kFpqOccupancy, s);
  print_vmq_empty(s, frame.cycles);
  for (const QueueHistogram& h : kBranchCrOccupancy) print_histogram(h, s);
}

void print_power_vmx_subunits(const PowerFrame&) {
  const S& s = power_stat();
  std::puts("\nVMX subUNIT stats");
  for (const SubPipeline& u : kSubPipelines) {
    std::printf("\nVMX %s SUB Pipeline Stage Usage (from XFER to XMIT)\n", u.name);
    // A pipeline's list ends at its first zero stage, so counts 9, 4, 0, 2 print stages 1 and 2
    // and leave the fourth out. Stages are numbered from 1 in the text but from 0 in the array.
    for (int stage = 0; stage < kSubPipelineStages && s.POWER_VMX_SUB[u.row][stage].count != 0; ++stage)
      std::printf("stage %2d\t valid %d\n", stage + 1, low32(s.POWER_VMX_SUB[u.row][stage].count));
  }
}

}  // namespace stats
