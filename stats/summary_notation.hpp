// The notation of the summary report and of the sections that print like it:
// lines, rules, single-precision ratios, 32-bit sums and per-thread passes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "stats/report_format.hpp"
#include "stats/thread_passes.hpp"

namespace stats {

// The text and one line end.
inline void line(const char* text) { std::puts(text); }

// A line of n hyphens, with a blank after them when the heading above ends
// with one.
void rule(int n, bool trailing_blank = false);

// The border of the report's boxes: a plus, 81 hyphens, a plus.
inline constexpr const char* kBoxBorder =
    "+---------------------------------------------------------------------------------+";

// A ratio of counters or of their sums, divided in single precision and
// printed widened; a zero denominator gives what the division gives.
inline double ratio(float numerator, float denominator) { return static_cast<double>(numerator / denominator); }

// The low 32 bits of the counters added as signed 32-bit integers (wrapping).
inline int sum32(std::initializer_list<std::int64_t> counters) {
  std::uint32_t sum = 0;
  for (std::int64_t c : counters) sum += static_cast<std::uint32_t>(c);
  return static_cast<int>(sum);
}

// The heading of one pass: the thread's format, or in the combined pass the
// all-threads line; each with its rule when it has one (length above 0).
struct PassHeading {
  const char* thread;  // a format with the thread's %d, its own line end included
  int thread_rule;
  const char* all;     // a line
  int all_rule;
};
void print_heading(const PassHeading& heading, int pass, int traces);

// A box: the border, the title line, the border and the text after it as one
// line.
void print_box(const char* title, const char* after);

// A sub-box around a title "| ... | ": its border is a plus, hyphens, a plus
// and a blank, as wide as the title.
void print_sub_box(const char* title);

}  // namespace stats
