/*
 * Writes the block of PMU event counts to standard output: a preamble with cycles and thread mode,
 * the event table, then the lines the nest returned by source. print_pmu_statistics drives it and
 * hands the one statistics object to the helpers, which read it without changing it. Event texts
 * and counter accessors come from the pmu_events table and source names from line_sources, so
 * another event of an existing kind needs a table entry rather than code here.
 */
#include "stats/pmu_statistics.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/named_line.hpp"
#include "stats/pmu_events.hpp"
#include "stats/report.hpp"
#include "stats/report_format.hpp"

namespace stats {
namespace {

constexpr int kShownThreads = 4;  // per-thread lines show at least this many slots
constexpr int kRequestKinds = 4;  // instruction, data, translation, store
constexpr int kSourceCodes = 50;
constexpr int kNoAverage = 5;     // the code whose lines carry no average latency

// Both arrays are indexed by the first index of gps_source, so their order has to match the
// counters.
constexpr const char* kKindLabel[kRequestKinds] = {"_I", "_D", "_X", "_S"};
constexpr const char* kKindText[kRequestKinds] = {" instr", " data", " xlate", " store"};

// The kind decides which accessor may be called: a ratio entry has a null count, so it must return
// before count is reached.
void print_event(const model::stat_& st, const PmuEvent& e, int traces) {
  if (e.kind == PmuLine::ratio) {
    named_4_places(e.label, static_cast<double>(e.ratio(st)), e.explanation);
    return;
  }
  if (e.kind == PmuLine::once) {
    named_line(e.label, e.count(st, 0), e.explanation);
    return;
  }
  for (int z = 0; z < std::max(traces, kShownThreads); ++z) {
    // With two traces, slots 0 to 3 still print: an active_threads event reads slots 0 and 1 and
    // shows 0 for 2 and 3, while a threads event reads its counter for all four.
    const int value = e.kind == PmuLine::active_threads && z >= traces ? 0 : e.count(st, z);
    named_line(WithThread(e.label, z), value, WithThread(e.explanation, z));
  }
}

const LineSource* named_source(int code) {
  const auto it = std::ranges::find(line_sources, code, &LineSource::code);
  return it == line_sources.end() ? nullptr : &*it;
}

// The lines the nest returned by request kind and source code, with their
// average latency.
void print_line_sources(const model::stat_& st) {
  char label[64];
  char explanation[96];
  for (int k = 0; k < kRequestKinds; ++k) {
    for (int c = 0; c < kSourceCodes; ++c) {
      const std::int64_t lines = st.gps_source[k][c].count;
      const LineSource* source = named_source(c);
      if (!source) {
        // An unnamed code is reported only when it has lines, so stray codes show up without
        // filling the block with zeros.
        if (lines != 0)
          std::printf("PMU.SRC_LINE_unknown_code from i %d code %d   %12d \n", k, c, low32(lines));
        continue;
      }
      const int length = std::snprintf(label, sizeof label, "PMU.SRC_LINE_%s%s", source->name, kKindLabel[k]);
      std::snprintf(explanation, sizeof explanation, "%s%s", source->explanation, kKindText[k]);
      named_line(label, low32(lines), explanation);
      if (c == kNoAverage) continue;
      // Guards the division: no lines gives 0, while a total of 300 over 4 lines gives 75.
      const float average = lines == 0 ? 0.0f : as_float(st.gps_source_t[k][c].xt) / as_float(lines);
      std::snprintf(label + length, sizeof label - static_cast<std::size_t>(length), "_avg_t");
      named_3_places(label, static_cast<double>(average), explanation);
    }
  }
}

}  // namespace

void print_pmu_statistics(Report& report) {
  const model::stat_& st = *driver::stat_object;
  const kernel::RunParameters& p = kernel::run_parameters;
  std::puts("header_pmu");
  std::puts("\n\n|-------------------------------- BEGIN PMU STATS -------------------------------------|");
  named_line("PMU.cycles", low32(static_cast<std::int64_t>(report.cycles)), "# number of cycles run");
  named_text("MODEL_MODE", p.model_mode, "# processor being modeled");
  if (p.cosk_pmu_cpi_stack > 0) {
    for (int z = 0; z < report.traces; ++z) print_pmu_cmpl_stack(z);
    std::fputs(" PMU CPI STACK END \n", stdout);
  }
  // At most one of these is 1; a single-trace run prints 0 for all three.
  named_line("SMT2_MODE", report.traces == 2, "# 0 = off, 1 = on");
  named_line("SMT4_MODE", report.traces == 4, "# 0 = off, 1 = on");
  named_line("SMT8_MODE", report.traces == 8, "# 0 = off, 1 = on");
  for (const PmuEvent& e : pmu_events) print_event(st, e, report.traces);
  print_line_sources(st);
  std::puts("|-------------------------------- END PMU STATS -------------------------------------|\n");
}

}  // namespace stats
