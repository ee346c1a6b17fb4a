// Rows of named power lines as data: a label, the counter or expression it
// prints and an explanation, with the formatted labels and texts of the
// lines that repeat over an index.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "model/meta/vocabulary.hpp"
#include "stats/power_report.hpp"

namespace stats {

// Which mode prints a row: both, only the two-sided one (two load-store and
// two load-only units) or only the one with two load-store units.
enum class PowerMode { both, two_sided, one_sided };

// A counter or a sum of counters; side2 is the second side's index. The value
// is printed as its low 32 bits.
using RowCount = std::int64_t (*)(const model::stat_&, int side2);

struct PowerRow {
  const char* label;
  RowCount count;
  const char* explanation;
  PowerMode mode = PowerMode::both;
};

// The unit-instance layout of the two-sided mode is in use (cosk_mode).
bool two_sided_mode();

// The current mode prints lines of this mode.
bool printed_in_mode(PowerMode mode);

// Prints the rows the mode prints, in order.
void print_rows(std::span<const PowerRow> rows, const PowerFrame& frame);

// A line whose value is a 64-bit counter or sum: its low 32 bits as signed.
void power_line(const char* label, std::int64_t value, const char* explanation);

// Sums and differences of counters in unsigned 64-bit arithmetic: they wrap.
template <typename... Counters>
std::int64_t sum(Counters... counters) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(counters) + ...));
}
inline std::int64_t difference(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

// The sum of the ten cells of a row of access counters.
std::int64_t row_sum(const model::Count_tag (&row)[10]);

// The stage counters of an execution or load-store pipe:
// [unit instance][0 valid, 1 reject, 2 flush][stage].
using PipeCounters = model::Count_tag[8][3][15];
using PipeMember = PipeCounters model::stat_::*;

// A label or an explanation built from a pattern with several numbers or texts.
class Formatted {
 public:
  template <typename... Args>
  explicit Formatted(const char* format, Args... args) {
    std::snprintf(text_, sizeof text_, format, args...);
  }
  operator const char*() const { return text_; }

 private:
  char text_[192];
};

}  // namespace stats
