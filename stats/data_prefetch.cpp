/*
 * Prints the "header_prefetch" section, from the occupancy of the request queue and machines
 * through stream events, lead times and ramps to the L2 touches waiting in the nest.
 * print_header_prefetch fixes the order of the text, and the helpers write to stdout from the
 * shared counters without changing them. Tables with a slot per thread keep the combined numbers
 * in the slot after the last thread, at index report.traces. Many rows are left out when their
 * counters are zero, so the length of the section depends on the run.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/data_side_report.hpp"
#include "stats/histogram_reductions.hpp"
#include "stats/labels.hpp"
#include "stats/section_rules.hpp"

namespace stats {
namespace {

// Number of rows in the queue, machine and stream histograms; print_histogram takes it as part of
// the array type, so a table of another size will not compile there.
constexpr int kOccupancies = 50;
constexpr int kL1 = 0, kL2 = 1, kAllMachines = 2;
// Event numbers in FDCP. The period at 68 is worked out from 66 and 67 when printing, and 28 is
// the denominator of the overall lead times.
constexpr int kSendPeriod = 68, kSendCycles = 66, kSendCount = 67, kL1TouchesSent = 28;
constexpr int kStridedRamp = 9;
// Taken from the second dimension of the table itself, so the limit in print_fixed_ramp follows
// when the table is resized.
constexpr int kFixedRampCycles = std::extent_v<decltype(model::stat_::prefetch_ramp), 1>;

void print_queue_usage(const model::stat_& st, int traces, bool explain) {
  std::puts(" Prefetch_Request_queue_usage");
  for (int n = 0; n < kOccupancies; ++n) {
    Sum32 used;
    // Counts the combined slot as well as the threads. The sum merely decides whether the row is
    // worth printing, so counting twice does no harm.
    for (int t = 0; t <= traces; ++t) used += st.PRQ[t][n].count;
    if (used.value() <= 0) continue;
    std::printf("PRQ%02d ", n);
    std::printf("(ALL:%8d) ", low32(st.PRQ[traces][n].count));
    for (int t = 0; t < traces; ++t) std::printf("(T%d:%8d) ", t, low32(st.PRQ[t][n].count));
    std::fputs("\n", stdout);
  }
  std::fputs("\n", stdout);
  // Runs one past the last thread: with two traces, t = 0 and 1 are the threads and t = 2 the
  // combined slot.
  for (int t = 0; t <= traces; ++t) {
    const double mean = mean_occupancy(st.PRQ[t], kOccupancies);
    if (t < traces)
      std::printf(" avg. thread %d : %f\n", t, mean);
    else
      std::printf(" avg. all      : %f\n", mean);
  }
  std::fputs("\n", stdout);
  if (explain)
    put_lines(
        {"\nWhere: PRQxx = Number of PRQ (Prefetch Request Queue) entries (xx) in use each cycle (per cycle usage "
         "histogram)",
         "and:       TX = Trace X\n\n"});
}

// Same scheme as the queue, but the first index is the kind of machine, L1, L2 or both together,
// and not the thread.
void print_machine_usage(const model::stat_& st, bool explain) {
  const model::Count_tag(&m)[3][kOccupancies] = st.PREF_MACH;
  put_lines({"header_prefetch", " Prefetch_Request_machine_usage"});
  for (int n = 0; n < kOccupancies; ++n) {
    Sum32 used;
    used += m[kL2][n].count;
    used += m[kAllMachines][n].count;
    used += m[kL1][n].count;
    // Skips an occupancy that no kind of machine reached; the averages below still take the full
    // table.
    if (used.value() <= 0) continue;
    std::printf("PREF_MACH%02d ", n);
    std::printf("(ALL:%8d) ", low32(m[kAllMachines][n].count));
    std::printf("(L1:%8d) ", low32(m[kL1][n].count));
    std::printf("(L2:%8d) ", low32(m[kL2][n].count));
    std::fputs("\n", stdout);
  }
  std::fputs("\n", stdout);
  std::printf(" avg. L1       : %f\n", static_cast<double>(mean_occupancy(m[kL1], kOccupancies)));
  std::printf(" avg. L2       : %f\n", static_cast<double>(mean_occupancy(m[kL2], kOccupancies)));
  std::printf(" avg. all      : %f\n", static_cast<double>(mean_occupancy(m[kAllMachines], kOccupancies)));
  std::fputs("\n", stdout);
  if (explain)
    put_lines({"\nWhere: PREF_MACHxx = Number of Prefetch request machines entries (xx) in use each cycle (per cycle "
               "usage histogram)",
               "and:       L1= used by L1 and L2 = used by L2\n\n"});
  std::fputs("\n", stdout);
}

// The stream events by label; the empty label slots print "(null)". Event 68
// prints the average send period of the L2 touches in its place.
void print_stream_events(const model::stat_& st) {
  for (int i = 0; i < 200; ++i) {
    if (i == kSendPeriod) {
      const auto cycles = static_cast<std::uint64_t>(st.FDCP[kSendCycles].count);
      const auto sends = static_cast<std::uint64_t>(st.FDCP[kSendCount].count);
      // Both operands are unsigned integers, so the fraction is dropped before the conversion:
      // 1000 cycles over 300 sends print 3.00. Testing sends first avoids an integer division by
      // zero.
      const float period = sends == 0 ? 0.0f : static_cast<float>(cycles / sends);
      std::printf("FDCP: %3d %s %5.2f\n", i, "L2_touch_average_send_period     ", static_cast<double>(period));
      continue;
    }
    const char* label = stat_label[static_cast<std::size_t>(i)];
    // A null pointer for %s is undefined in C, so the placeholder text is passed explicitly.
    std::printf("FDCP: %3d %s %d\n", i, label ? label : "(null)", low32(st.FDCP[i].count));
  }
  std::fputs("\n", stdout);
}

// A histogram's nonzero rows and its average W / Z.
void print_histogram(const model::Count_tag (&h)[kOccupancies], const char* row, const char* average) {
  for (int n = 0; n < kOccupancies; ++n)
    if (h[n].count != 0) std::printf(row, n, low32(h[n].count));
  // Sum of value times count over sum of counts: 10 cycles at 2 and 10 at 4 give 3.00.
  std::printf(average, static_cast<double>(weighted_sum(h, kOccupancies) / count_sum(h, kOccupancies)));
}

void print_streams(const model::stat_& st) {
  put_lines({"\nConcurrent Active Stream Histogram", "------------------------------------"});
  print_histogram(st.FDCP_concurrent, "%2d streams active     %8d\n", "Average active streams: %6.2f\n");
  std::fputs("\n", stdout);
  put_lines({"\nConcurrent Allocate/Confirm Ratio  Histogram", "----------------------------------------------"});
  print_histogram(st.FDCP_alloc_ratio, "%2d allocate/confirm ratio     %8d\n",
                  "Average allocate/confirm ratio: %6.2f\n");
  put_lines({"\n", "\n"});
  // The index selects the same element in FDCP_length and FDCP_count. Index 4, the total of the
  // stride N streams, comes after index 5 so that it closes the list.
  constexpr FormatRow kLengths[] = {
      {0, "All Streams            %8d hits / %8d streams = %5.2f\n"},
      {1, "Stride N ra match      %8d hits / %8d streams = %5.2f\n"},
      {2, "Stride N rb match      %8d hits / %8d streams = %5.2f\n"},
      {3, "Stride N iadde match   %8d hits / %8d streams = %5.2f\n"},
      {5, "Stride N iaddr_table   %8d hits / %8d streams = %5.2f\n\n\n"},
      {4, "All Stride N Streams   %8d hits / %8d streams = %5.2f\n\n\n"},
  };
  put_lines({"Average Stream Length:", "----------------------"});
  for (const FormatRow& row : kLengths) {
    const std::int64_t hits = st.FDCP_length[row.index].length, streams = st.FDCP_count[row.index].count;
    std::printf(row.format, low32(hits), low32(streams), ratio(hits, streams));
  }
  put_lines({"Average Stride (for stride N only):", "-----------------------------------"});
  std::printf("All STride N Streams   %8d strides / %8d streams = %5.2f\n\n", low32(st.AVG_STRIDE[1].count),
              low32(st.AVG_STRIDE[0].count), ratio(st.AVG_STRIDE[1].count, st.AVG_STRIDE[0].count));
  // Text i belongs to bucket i of PRQ_STRIDE. The ranges go up in steps of 128 to 1024, then of
  // 1024 to 4096; they are only text here, so they have to agree with the code that fills the
  // buckets.
  constexpr const char* kStrides[] = {"128  -  256  %8d\n", "257  -  384  %8d\n", "385  -  512  %8d\n",
                                      "513  -  640  %8d\n", "641  -  768  %8d\n", "769  -  896  %8d\n",
                                      "897  - 1024  %8d\n", "1025 - 2048  %8d\n", "2049 - 3072  %8d\n",
                                      "3073 - 4096  %8d\n", "4097 - 8192  %8d\n", "8193+        %8d\n\n\n"};
  put_lines({"Stride N Stride Histogram:", "--------------------------"});
  for (int i = 0; i < 12; ++i) std::printf(kStrides[i], low32(st.PRQ_STRIDE[i].count));
}

// How early the L2 touches went out and how far ahead the streams ran, per
// stream slot and over the L1 touches sent.
void print_lead_times(const model::stat_& st) {
  const float sent = as_float(st.FDCP[kL1TouchesSent].count);
  std::puts("Average number cycles that the L2 touch was sent before its L1 touch, per stream:");
  float time_sum = 0;
  for (int s = 0; s < 40; ++s) {
    const std::int64_t n = st.PRQ_SEND_HISTO_C[s].count;
    // A stream slot without L1 touches gets no row, which also keeps the divisions below from
    // having a zero denominator.
    if (n == 0) continue;
    const float mean = as_float(st.PRQ_SEND_HISTO_T[s].tstamp) / as_float(n);
    // Standard deviation from running sums: T holds the sum of the times, S the sum of their
    // squares. Times 4 and 8 give T = 12 and S = 80, so the mean is 6 and the deviation is sqrt(40
    // - 36) = 2.
    const float deviation = std::sqrt(as_float(st.PRQ_SEND_HISTO_S[s].tstamp) / as_float(n) - mean * mean);
    std::printf("stream %2d     #_of_L1 %8d  average %6.2f stdev %6.2f\n", s, low32(n), static_cast<double>(mean),
                static_cast<double>(deviation));
    time_sum += as_float(st.PRQ_SEND_HISTO_T[s].tstamp);
  }
  std::fputs("\n", stdout);
  const float mean = time_sum / sent;
  // The same formula over the streams together, with PRQ_SEND_HISTO_TOT as the sum of squares. The
  // denominator is event 28, not the sum of the slot counts above.
  const float deviation = std::sqrt(as_float(st.PRQ_SEND_HISTO_TOT) / sent - mean * mean);
  std::printf("Average time: %6.2f stdev: %6.2f\n", static_cast<double>(mean), static_cast<double>(deviation));
  std::fputs("\n", stdout);
  std::puts("Average distance stream was ahead at L1 send time, per stream:");
  float distance_sum = 0;
  for (int s = 0; s < 40; ++s) {
    const std::int64_t distance = st.PRQ_SEND_HISTO_D[s].count, n = st.PRQ_SEND_HISTO_C[s].count;
    // Tests the distance and not the touches, so a slot listed in the first table can be absent
    // from this one.
    if (distance == 0) continue;
    // The quotient truncates; a slot without L1 touches divides in single
    // precision as the other zero denominators do.
    const float average = n == 0 ? as_float(distance) / as_float(n)
                                 : static_cast<float>(static_cast<std::uint64_t>(distance) /
                                                      static_cast<std::uint64_t>(n));
    std::printf("stream %2d      #_of_L1 %8d   average_distance %6.2f\n", s, low32(n), static_cast<double>(average));
    // Adds the full distance, not the truncated average: 7 over 2 touches prints 3.00 in the row,
    // yet the sum takes 7.
    distance_sum += as_float(distance);
  }
  std::fputs("\n", stdout);
  std::printf("Average distance: %6.2f\n", static_cast<double>(distance_sum / sent));
  std::fputs("\n", stdout);
}

// Ramp cycles 0 to the last: the L2 touches sent on a hit in the cycle, and
// all those sent in it.
template <std::size_t N>
void print_ramp_cycles(const model::Count_tag (&on_hit)[N], const model::Count_tag (&sent)[N], std::int64_t last) {
  // The last cycle is included, so last = 3 prints four lines and a negative last none. It has to
  // stay below N, the common length of both arrays.
  for (std::int64_t c = 0; c <= last; ++c)
    std::printf("L2P: cycle %3d  ramp %3d L2_touches %d \n", static_cast<int>(c), low32(on_hit[c].count),
                low32(sent[c].count));
}

void print_variable_ramp(const model::stat_& st, int r) {
  std::printf("Number of streams allocated with the ramp setting: %8d\n", low32(st.tessel_count_which_ramp[r].count));
  // First index 0 holds the touches sent on a hit, 1 those sent in total; the second is the ramp,
  // whose own cycle count ends the list.
  print_ramp_cycles(st.tessel_ramps[0][r], st.tessel_ramps[1][r], st.tessel_ramp_cycles[r].count);
  std::puts("\n");
}

void print_variable_ramps(const model::stat_& st) {
  for (int r = 0; r < 10; ++r) {
    // Ramps that no stream was allocated with are left out, heading included.
    if (st.tessel_count_which_ramp[r].count == 0) continue;
    std::printf("Tessel Variable Ramp %d\n", r);
    std::puts("--------------------------");
    print_variable_ramp(st, r);
  }
  // Ramp 9 has a block under its own heading here, besides its turn in the loop above.
  if (st.tessel_count_which_ramp[kStridedRamp].count == 0) return;
  std::printf("Strided Ramp %d - used during strided allocate\n", kStridedRamp);
  std::puts("-----------------------------------------------");
  print_variable_ramp(st, kStridedRamp);
}

void print_ramp_types(const model::stat_& st, int traces) {
  put_lines({"     PRQ HISTOGRAM RAMP TYPE HISTOGRAM", "     ---------------------------------\n"});
  std::fputs("Trace:", stdout);
  for (int t = 0; t < traces; ++t) std::printf("       %d ", t);
  std::fputs("      ALL ", stdout);
  std::fputs("     AVG ", stdout);
  std::fputs("\n", stdout);
  std::fputs("----- ", stdout);
  // Two more rules than threads, for the ALL and AVG columns.
  for (int i = 0; i < traces + 2; ++i) std::fputs("      ---", stdout);
  std::puts("\n");
  const float epochs = static_cast<float>(low32(st.PRQ_HISTO_RAMP_TOT[traces].count));
  for (int r = 0; r < 20; ++r) {
    Sum32 used;
    // Adds the threads alone, unlike the queue usage above, which includes the combined slot.
    for (int t = 0; t < traces; ++t) used += st.PRQ_HISTO_RAMP_NUM[t][r].count;
    if (used.value() <= 0) continue;
    std::printf("RMP%02d:", r);
    for (int t = 0; t <= traces; ++t) std::printf(" %8d", low32(st.PRQ_HISTO_RAMP_NUM[t][r].count));
    // Share of the combined epochs in percent: 25 of 200 print 12.50.
    std::printf("      %4.2f", static_cast<double>(as_float(st.PRQ_HISTO_RAMP_NUM[traces][r].count) / epochs * 100.0f));
    std::fputs("\n", stdout);
  }
  std::fputs("\n", stdout);
  std::fputs("EPOCHS:", stdout);
  for (int t = 0; t <= traces; ++t) std::printf(" %7d ", low32(st.PRQ_HISTO_RAMP_TOT[t].count));
  std::fputs("\n\n", stdout);
}

void print_touch_queue(const model::stat_& st, double cycles, bool explain) {
  // The histogram is weighted over 10 rows, one more than print_header_prefetch lists, and divided
  // by the cycles of the run to give the average number waiting.
  std::printf("Avg L2 touches in clq: %9.2f\n", per_cycle(weighted_sum(st.PREFETCH_GPS_CLQ, 10), cycles));
  std::fputs("\n", stdout);
  if (explain)
    std::puts(
        "Where: L2 touches in clq:   x = Number of L2 touches (x) in the memory subsystems queuing structure (per "
        "cycle usage histogram)\n\n");
}

// The fixed ramp, no further than its table holds.
void print_fixed_ramp(const model::stat_& st, bool explain) {
  // The run parameter may exceed the table, so it is cut to the last valid index; a value equal to
  // kFixedRampCycles becomes kFixedRampCycles - 1. The explicit type lets std::min accept operands
  // of different integer types.
  const std::int64_t last = std::min<std::int64_t>(kernel::run_parameters.prefetch_ramp_cycles, kFixedRampCycles - 1);
  print_ramp_cycles(st.prefetch_ramp[0], st.prefetch_ramp[1], last);
  std::fputs("\n", stdout);
  if (explain)
    put_lines(
        {"Where: L2P: cycle   X  ramp   Y L2_touches Z - X = number of stream hits in ramp up so far (ramp cycle)",
         "                                               Y = number of L2 touches sent out when we get a hit in "
         "that ramp cycle X",
         "                                               Z = total number of L2 touches sent out for ramp cycle X "
         "across all streams\n"});
  std::fputs("\n", stdout);
}

}  // namespace

// The report supplies the number of traces and the cycles, so both must be final before the call.
void print_header_prefetch(Report& report) {
  const model::stat_& st = *driver::stat_object;
  const bool explain = kernel::run_parameters.explain_stats > 0;
  print_queue_usage(st, report.traces, explain);
  print_machine_usage(st, explain);
  print_stream_events(st);
  print_streams(st);
  print_lead_times(st);
  std::puts(" GPS_CLQ_L2touch_dq: ");
  for (int n = 0; n < 9; ++n) std::printf("L2 touches in clq: %8d %d\n", n, low32(st.PREFETCH_GPS_CLQ[n].count));
  std::fputs("\n\n", stdout);
  print_variable_ramps(st);
  print_ramp_types(st, report.traces);
  print_touch_queue(st, report.cycles, explain);
  print_fixed_ramp(st, explain);
}

}  // namespace stats
