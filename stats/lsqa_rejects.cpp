/*
 * Prints two tables from the run statistics to stdout: how full three queues were in each of eight
 * slices, and how many rejects each unit had by reason. print_header_rejects takes the shared
 * stat_ object and passes it first to print_lsqa, which calls print_slice for each slice, and then
 * to print_reject_table. A reason without a label in stat_label is neither printed nor added to
 * the totals.
 */
#include <cstdio>
#include <iterator>

#include "kernel/driver/run_state.hpp"
#include "stats/labels.hpp"
#include "stats/reject_report.hpp"
#include "stats/section_rules.hpp"

namespace stats {
namespace {

constexpr int kSlices = 8;
constexpr int kQueues = 3;        // LSQA, LRQ, SRQ
constexpr int kOccupancies = 31;  // entries in use 0 .. 30
// Equal to kOccupancies because the occupancies fill slots 0 to 30 and the reject counter sits in
// the slot after them.
constexpr int kQueueRejects = 31;

void print_slice(const model::Count_tag (&slice)[kQueues][32], int s) {
  std::printf(" Slice %d \n", s);
  std::fputs("\n", stdout);
  float cycles[kQueues] = {}, weighted[kQueues] = {};
  for (int n = 0; n < kOccupancies; ++n) {
    // Rows with three zero counts are not printed; they add nothing to the sums below either.
    if (slice[0][n].count != 0 || slice[1][n].count != 0 || slice[2][n].count != 0)
      std::printf(" num %2d  lsqa %8d lrq  %8d srq  %8d  \n", n, low32(slice[0][n].count), low32(slice[1][n].count),
                  low32(slice[2][n].count));
    for (int q = 0; q < kQueues; ++q) {
      cycles[q] += as_float(slice[q][n].count);
      // 2 cycles at 0 entries and 6 cycles at 4 give 24 / 8 = 3.000. Slot 31 must stay out of this
      // loop, since it holds rejects.
      weighted[q] += static_cast<float>(n) * as_float(slice[q][n].count);
    }
  }
  std::printf(" average  lsqa %8.3f lrq  %8.3f srq  %8.3f  \n", static_cast<double>(weighted[0] / cycles[0]),
              static_cast<double>(weighted[1] / cycles[1]), static_cast<double>(weighted[2] / cycles[2]));
  std::printf(" rejects  lsqa %8d lrq  %8d srq  %8d  \n", low32(slice[0][kQueueRejects].count),
              low32(slice[1][kQueueRejects].count), low32(slice[2][kQueueRejects].count));
  std::fputs("\n", stdout);
}

// The reject table's columns: every unit but 3, which only the grand total
// counts.
constexpr int kUnits = 8;
// Maps a column to its unit, so column 3 shows unit 4. Headings, formats and argument lists spell
// out the seven columns by hand and must change with it.
constexpr int kColumnUnits[] = {0, 1, 2, 4, 5, 6, 7};
constexpr int kReasons = 100;
// Reason r is named by stat_label[200 + r], so labels 200 to 299 belong to this table.
constexpr int kFirstReasonLabel = 200;
constexpr const char* kSeparator =
    "--------------------------------+----------+----------+----------+----------+----------+----------+----------+";

}  // namespace

void print_lsqa(const model::stat_& st) {
  std::puts("                                         LSQA STATS");
  std::fputs("\n", stdout);
  for (int s = 0; s < kSlices; ++s) print_slice(st.LSQA[s], s);
  std::fputs("\n\n", stdout);
}

void print_reject_table(const model::stat_& st) {
  put_lines({"header_rejects", "                                         REJECT STATS",
             "---------------------------------------------------------------------------------------------------------"
             "----+"});
  std::printf(" %-30s | %8s | %8s | %8s | %8s | %8s | %8s | %8s |\n", "TYPE", "FXU", "FPU", "LSU", "FXonLSU", "BRU",
              "CRU", "VSU");
  std::puts(kSeparator);
  Sum32 totals[kUnits];
  for (int r = 0; r < kReasons; ++r) {
    const char* name = stat_label[kFirstReasonLabel + r];
    if (!name) continue;
    int cells[std::size(kColumnUnits)];
    for (std::size_t c = 0; c < std::size(kColumnUnits); ++c)
      cells[c] = low32(st.REJECT_STATS[kColumnUnits[c]][r].count);
    std::printf(" %-30s | %8d | %8d | %8d | %8d | %8d | %8d | %8d |\n", name, cells[0], cells[1], cells[2], cells[3],
                cells[4], cells[5], cells[6]);
    // Indexed by unit, not by column: if the seven columns total 100 and unit 3 has 5, "All
    // Rejects" shows 105.
    for (int u = 0; u < kUnits; ++u) totals[u] += st.REJECT_STATS[u][r].count;
  }
  Sum32 all;
  for (const Sum32& t : totals) all = all + t;
  std::puts(kSeparator);
  std::printf(" %-30s | %8d | %8d | %8d | %8d | %8d | %8d | %8d | All Rejects %d\n", "Totals", totals[0].value(),
              totals[1].value(), totals[2].value(), totals[4].value(), totals[5].value(), totals[6].value(),
              totals[7].value(), all.value());
  std::puts(kSeparator);
  std::fputs("\n\n", stdout);
}

// The Report argument is ignored; driver::stat_object must point to a stat_ object before this
// call.
void print_header_rejects(Report&) {
  const model::stat_& st = *driver::stat_object;
  print_lsqa(st);
  print_reject_table(st);
}

}  // namespace stats
