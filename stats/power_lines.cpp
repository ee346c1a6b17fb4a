#include "stats/power_lines.hpp"

#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "stats/named_line.hpp"
#include "stats/report_format.hpp"

namespace stats {
namespace {

// A label or explanation format filled with the run's indexes (a run that
// names one index twice, as the queue-half texts do, passes it as both).
class Filled {
 public:
  Filled(const char* format, int a, int b) { std::snprintf(text_, sizeof text_, format, a, b); }
  operator const char*() const { return text_; }

 private:
  char text_[256];
};

}  // namespace

const model::stat_& power_stat() { return *driver::stat_object; }

void print_power_line(const PowerLine& line, int a, int b) {
  named_line(Filled(line.label, a, b), low32(line.count(power_stat(), a, b)), Filled(line.explanation, a, b));
}

void print_power_lines(std::span<const PowerLine> lines, int a, int b) {
  for (const PowerLine& line : lines) print_power_line(line, a, b);
}

void print_power_run(const PowerRun& run, int b) {
  for (int a = run.first; a <= run.last; ++a) print_power_line(run.line, a, b);
}

void print_per_thread(std::span<const PowerLine> lines) {
  for (int t = 0; t < kPowerThreads; ++t) print_power_lines(lines, t);
}

void power_heading(const char* heading) { std::puts(heading); }

}  // namespace stats
