/*
 * Prints wait-time and queue-length histograms for load misses, L2 prefetches, the memory bus and
 * instruction fetch misses, with averages after each one. print_miss_waits runs the four section
 * printers in report order. They share print_time_histogram for the buckets, and all but the
 * memory bus section use print_averages for the lines by source. The sections differ in the format
 * strings and counters they pass in, and those strings must match the argument order of the shared
 * helpers.
 */
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "stats/queue_report.hpp"
#include "stats/section_rules.hpp"

namespace stats {
namespace {

// A wait or length histogram of 400 buckets in eight columns of 50, then
// its overflow bucket.
struct TimeHistogram {
  // Printed with puts, which adds its own line end, so a heading that ends in a newline leaves a
  // blank line after it.
  const char* heading;
  const char* head;
  // A printf format that takes sixteen ints: bucket number and count, eight times over. It must
  // match that list, as the call passes the same arguments for every histogram.
  const char* row;
  const char* over;
};

constexpr int kRows = 50;
// The 8 x 50 buckets are 0 to 399, so 400 is both their number and the index of the overflow
// bucket.
constexpr int kOver = 400;

// Takes a reference to an array of exactly 401 counters, so a histogram of another size does not
// compile.
void print_time_histogram(const TimeHistogram& h, const model::Count_tag (&counter)[kOver + 1]) {
  std::puts(h.heading);
  std::puts(h.head);
  auto v = [&counter](int i) { return low32(counter[i].count); };
  // Buckets run down the columns: row 7 prints buckets 7, 57, 107 and so on up to 357.
  for (int r = 0; r < kRows; ++r)
    std::printf(h.row, r, v(r), r + 50, v(r + 50), r + 100, v(r + 100), r + 150, v(r + 150), r + 200, v(r + 200),
                r + 250, v(r + 250), r + 300, v(r + 300), r + 350, v(r + 350));
  std::printf(h.over, v(kOver));
}

// Average lines: the count of events of kind j and their mean wait.
template <std::size_t N>
void print_averages(const FormatRow (&rows)[N], const model::Count_tag* events, const model::Count_tag* waits) {
  // The index picks the same kind from both arrays, and the format must take an int and then a
  // double. 4 events that waited 200 cycles together print 4 and a mean of 50.
  for (const FormatRow& row : rows)
    std::printf(row.format, low32(events[row.index].count), ratio(waits[row.index].count, events[row.index].count));
}

constexpr const char* kQueueLengthHead =
    "MEQ: Len  reqt_len  |   Len   reqt_len  |   Len   reqt_miss |   Len   reqt_miss |   Len   reqt_miss |   Len   "
    "reqt_miss |   Time  reqt_miss |   Time  reqt_miss";
// Shared by the bus wait histogram and the three queue-length ones, where the bucket number is a
// length instead of a time.
constexpr const char* kMemoryBusRow =
    "MEQ: %3d  %8d  |    %3d  %8d  |    %3d  %8d  |    %3d  %8d  |    %3d  %8d  |    %3d  %8d  |    %3d  %8d  |    "
    "%3d  %8d  \n";
constexpr const char* kMissGlossary =
    "\nWhere: LMW: misses XX average time = YY  - For XX load misses the average wait time was YY\n";

void print_load_misses(const model::stat_& st) {
  print_time_histogram(
      {" Load_miss_L1_wait_times_(till_valid)\n",
       "LMW: Time Load_miss |   Time  Load_miss |   Time  Load_miss |   Time  Load_miss |   Time  Load_miss |   Time  "
       "Load_miss |   Time  Load_miss |   Time  Load_miss",
       "LMW: %3d  %8d  |    %3d  %8d  |    %3d  %8d  |    %3d  %8d  |    %3d  %8d  |    %3d  %8d  |    %3d  %8d  |    "
       "%3d  %8d  \n",
       "LMW: over_399_cycles: %d \n"},
      st.LOAD_MISS_WAIT);
  // Kinds 9 and 2 to 5 are timed to the first valid data, kinds 19 and 12 to 15 to the critical
  // data, ten higher for the same source. The source labels repeat, so the 9 and 19 lines must
  // stay at the head of their groups to tell them apart.
  constexpr FormatRow kSources[] = {
      {9, "LMW: first valid timeing : misses %d average time = %f\n"},
      {2, "LMW: fr L1_5  %8d average time = %f\n"},
      {3, "LMW: fr L2    %8d average time = %f\n"},
      {4, "LMW: fr L3    %8d average time = %f\n"},
      {5, "LMW: fr mem   %8d average time = %f\n"},
      {19, "LMW: critical valid timing : misses %d average time = %f\n"},
      {12, "LMW: fr L1_5  %8d average time = %f\n"},
      {13, "LMW: fr L2    %8d average time = %f\n"},
      {14, "LMW: fr L3    %8d average time = %f\n"},
      {15, "LMW: fr mem   %8d average time = %f\n"},
  };
  print_averages(kSources, st.total_load_miss, st.total_load_miss_wait_time);
  std::fputs("\n", stdout);
}

void print_l2_prefetches(const model::stat_& st) {
  print_time_histogram(
      {" L2_prefetch_from_L2_req(till_valid)\n",
       "L2P: Time Load_miss |   Time  Load_miss |   Time  Load_miss |   Time  Load_miss |   Time  Load_miss |   Time  "
       "Load_miss |   Time  Load_miss |   Time  Load_miss",
       "L2P: %3d  %8d  |    %3d  %8d  |    %3d  %8d  |    %3d  %8d  |    %3d  %8d  |    %3d  %8d  |    %3d  %8d  |    "
       "%3d  %8d  \n",
       "L2P: over_399_cycles: %d \n"},
      st.L2PR_MISS_WAIT);
  // Same kind numbers as for load misses, cut down to the total and the L3 and memory sources.
  constexpr FormatRow kSources[] = {
      {9, "L2P: misses  %8d average time = %f\n"},
      {4, "L2P: fr L3   %8d average time = %f\n"},
      {5, "L2P: fr mem  %8d average time = %f\n"},
  };
  print_averages(kSources, st.total_l2pr_miss, st.total_l2pr_miss_wait_time);
  std::fputs("\n", stdout);
}

void print_memory_bus(const model::stat_& st, bool explain) {
  print_time_histogram({" Mem_bus_request(till_access)\n",
                        "MEQ: Time reqt_miss |   Time  reqt_miss |   Time  reqt_miss |   Time  reqt_miss |   Time  "
                        "reqt_miss |   Time  reqt_miss |   Time  reqt_miss |   Time  reqt_miss",
                        kMemoryBusRow, "MEQ: over_399_cycles: %d \n"},
                       st.MEM_BUS_WAIT);
  // These totals are plain numbers without a count member, unlike the histogram buckets.
  std::printf("MEQ: requests %d avg. queueing time = %f\n", low32(st.total_membus_miss),
              ratio(st.total_membus_wait_time, st.total_membus_miss));
  if (explain) std::puts(kMissGlossary);
  std::fputs("\n\n", stdout);
  const struct {
    const char* heading;
    // A reference into st, so the 401 counters are not copied for each queue.
    const model::Count_tag (&lengths)[kOver + 1];
    // The number of samples and the sum of the lengths seen. Three samples of 2, 4 and 6 give 12 /
    // 3, a mean length of 4.
    std::int64_t samples, summed;
    const char* after;
  } queues[] = {
      {" Mem_bus_queue_len .. reads \n", st.MEM_BUS_Q, st.total_membus_q, st.total_membus_q_len, "\n\n"},
      {" Mem_bus_queue_len .. writes \n", st.MEM_BUS_QW, st.total_membus_qw, st.total_membus_qw_len, "\n"},
      {" Mem_bus_queue_len .. shared \n", st.MEM_BUS_QS, st.total_membus_qs, st.total_membus_qs_len, ""},
  };
  for (const auto& q : queues) {
    print_time_histogram({q.heading, kQueueLengthHead, kMemoryBusRow, "MEQ: over_399_length: %d \n"}, q.lengths);
    std::printf("MEQ: samples  %d avg. queueing len  = %f\n", low32(q.samples), ratio(q.summed, q.samples));
    // fputs adds no line end, so the spacing after each queue is just what its table entry holds.
    std::fputs(q.after, stdout);
  }
  // The same glossary as after the wait histogram, so with explain set this section prints it
  // twice.
  if (explain) std::puts(kMissGlossary);
  std::fputs("\n", stdout);
}

void print_fetch_misses(const model::stat_& st, bool explain) {
  print_time_histogram(
      {" Ifetch_miss_wait_times_(till_valid)\n",
       "IMW: Time Ftch_miss |   Time  Ftch_miss |   Time  Ftch_miss |   Time  Ftch_miss |   Time  Ftch_miss |   Time  "
       "Ftch_miss |   Time  Ftch_miss |   Time  Ftch_miss",
       "IMW: %3d  %8d  |    %3d  %8d  |    %3d  %8d  |    %3d  %8d  |    %3d  %8d  |    %3d  %8d  |    %3d  %8d  |    "
       "%3d  %8d  \n",
       "IMW: over_399_cycles: %d \n"},
      st.IFETCH_MISS_WAIT);
  // The load miss numbering again, but the groups differ in scope: by the labels, 9 covers all
  // types of fetch miss and 19 the demand misses.
  constexpr FormatRow kSources[] = {
      {9, "IMW: misses (all types - restart after cg, demand, prefetch) %d average time = %f\n"},
      {2, "IMW: fr L1_5 %8d average time = %f\n"},
      {3, "IMW: fr L2   %8d average time = %f\n"},
      {4, "IMW: fr L3   %8d average time = %f\n"},
      {5, "IMW: fr mem  %8d average time = %f\n"},
      {19, "IMW: demand first valid timing : misses %d average time = %f\n"},
      {12, "IMW: fr L1_5  %8d average time = %f\n"},
      {13, "IMW: fr L2    %8d average time = %f\n"},
      {14, "IMW: fr L3    %8d average time = %f\n"},
      {15, "IMW: fr mem   %8d average time = %f\n"},
  };
  print_averages(kSources, st.total_if_miss, st.total_if_miss_w_time);
  std::fputs("\n\n", stdout);
  if (explain)
    std::puts("\nWhere: IMW: misses XX average time = YY  - For XX ifetch misses the average wait time was YY\n");
  std::fputs("\n", stdout);
}

}  // namespace

// The load miss and prefetch sections take no explain flag, so the glossary for the LMW lines
// comes out in the memory bus section.
void print_miss_waits(const model::stat_& st, bool explain) {
  print_load_misses(st);
  print_l2_prefetches(st);
  print_memory_bus(st, explain);
  print_fetch_misses(st, explain);
}

}  // namespace stats
