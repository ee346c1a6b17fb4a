#include <cstdio>

#include "decode/adapter/histogram.hpp"
#include "kernel/driver/run_state.hpp"
#include "stats/report.hpp"
#include "support/power/power_vectors.hpp"

void print_reset_imix() {
  request_power_restart();
  std::fputs("\nReset stats - Instruction mix before reset:\n", stdout);
  const auto& inserted = driver::stat_object->inserted_branches;
  for (int t = 0; t < CORVANE_THREADS; ++t) {
    if (CORVANE_THREADS > 1) std::printf("Instruction histogram for trace %d.\n", t);
    std::printf("k=%d, this is the print_imix\n", t);
    print_imix(static_cast<int>(inserted[t].count), t);
  }
  if (CORVANE_THREADS == 2) {
    std::fputs("Instruction histogram for both traces.\n", stdout);
    print_imix(static_cast<int>(inserted[0].count + inserted[1].count), 8);
  }
  resetHistogram();
}
