// The arithmetic the sections of the detailed report share: the pass loop over
// the thread slots, single-precision ratios, 32-bit sums and poisson values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "stats/report_format.hpp"
#include "stats/thread_passes.hpp"

namespace stats {

// A pass's heading: the combined line, or the thread's format with the pass.
inline void print_pass_heading(int pass, int traces, const char* combined, const char* thread_format) {
  if (combined_pass(pass, traces))
    std::puts(combined);
  else
    std::printf(thread_format, pass);
}

// A 32-bit sum: the low 32 bits of counters added in 32-bit arithmetic, as the
// row gates and several totals of the report are formed.
class Sum32 {
 public:
  Sum32& operator+=(std::int64_t counter) {
    bits_ += static_cast<std::uint32_t>(counter);
    return *this;
  }
  int value() const { return static_cast<int>(bits_); }
  float as_float() const { return static_cast<float>(value()); }
  friend Sum32 operator+(Sum32 a, Sum32 b) {
    a.bits_ += b.bits_;
    return a;
  }

 private:
  std::uint32_t bits_ = 0;
};

// a / b in single precision, widened. Denominators are not tested: zero gives
// the infinity or not-a-number of the division.
inline double ratio(std::int64_t a, std::int64_t b) { return static_cast<double>(as_float(a) / as_float(b)); }
inline double ratio(Sum32 a, Sum32 b) { return static_cast<double>(a.as_float() / b.as_float()); }

// The poisson value of a printed probability.
inline double poisson(double p) { return p / (1.0 - p); }

// A probability line: the format takes the probability and its poisson value.
inline void print_probability(const char* format, double p) { std::printf(format, p, poisson(p)); }

// A row of a printed table: the counter index it reads and its format.
struct FormatRow {
  int index;
  const char* format;
};

// Prints each text as a line (glossaries and headings of several lines).
template <std::size_t N>
void put_lines(const char* const (&lines)[N]) {
  for (const char* line : lines) std::puts(line);
}

}  // namespace stats
