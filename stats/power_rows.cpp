/*
 * Prints tables of power lines, filtered by the run's mode: a row's function reads the shared
 * statistics object, and the result is cut to 32 bits on printing.
 */
#include "stats/power_rows.hpp"

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/named_line.hpp"
#include "stats/report_format.hpp"

namespace stats {

bool two_sided_mode() { return kernel::run_parameters.cosk_mode != 0; }

bool printed_in_mode(PowerMode mode) {
  // With cosk_mode 0, a one_sided row compares false with false and is printed, while a two_sided
  // row is skipped.
  return mode == PowerMode::both || (mode == PowerMode::two_sided) == two_sided_mode();
}

void print_rows(std::span<const PowerRow> rows, const PowerFrame& frame) {
  const model::stat_& st = *driver::stat_object;
  for (const PowerRow& row : rows)
    if (printed_in_mode(row.mode)) power_line(row.label, row.count(st, frame.side2), row.explanation);
}

void power_line(const char* label, std::int64_t value, const char* explanation) {
  named_line(label, low32(value), explanation);
}

std::int64_t row_sum(const model::Count_tag (&row)[10]) {
  std::uint64_t total = 0;
  for (const model::Count_tag& cell : row) total += static_cast<std::uint64_t>(cell.count);
  return static_cast<std::int64_t>(total);
}

}  // namespace stats
