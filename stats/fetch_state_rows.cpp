/*
 * Prints the fetcher's rows for a pass from shared tables: a row's place sets where it prints, and
 * the number stored in it picks the counter.
 */
#include "stats/fetch_state_rows.hpp"

#include <cstdio>

#include "stats/report_format.hpp"

namespace stats {

void print_state_rows(const PathCounts& counts, bool combined) {
  for (const StateRow& row : kFetchStates) {
    const char* name = combined && row.combined_name ? row.combined_name : row.name;
    std::printf("IFETCH STATE: %-51s(CG:%8d) (WG:%8d)\n", name, counts.cg[row.state], counts.wg[row.state]);
  }
}

void print_label_rows(std::span<const LabelRow> rows, const PathCounts& counts) {
  for (const LabelRow& row : rows)
    std::printf("IFETCH STATE: %-14s(CG:%8d) (WG:%8d)\n", row.label, counts.cg[row.index], counts.wg[row.index]);
}

void print_ifar_holds(const model::Cnt_tag (&holds)[kHoldReasons], double cycles) {
  std::puts("IFAR HOLDS ");
  for (const LabelRow& row : kIfarHolds) std::printf("IFETCH STATE: %-14s%8d\n", row.label, low32(holds[row.index].cnt));
  // Slot 14 gets its own line because it is also shown as a share of the cycles.
  std::printf("IFETCH STATE: cosk clb throt  %8d %f \n", low32(holds[14].cnt),
              static_cast<double>(as_float(holds[14].cnt) / static_cast<float>(cycles)));
  // The total is counter 19 itself, not a sum of the lines above.
  std::printf("IFETCH STATE: TOTAL         %8d\n\n", low32(holds[19].cnt));
}

}  // namespace stats
