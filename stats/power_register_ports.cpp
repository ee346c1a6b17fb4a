// Cycles with exactly k read or write ports of a register class in use, per
// thread group.
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "stats/power_rows.hpp"

namespace stats {
namespace {

using S = model::stat_;
using PortCounters = model::Count_tag[2][9][15];

// Matches the first dimension of PortCounters and sizes the last array of each run.
constexpr int kThreadGroups = 2;

// k = 0 to the group's last k; the patterns take k, then the group.
struct PortRun {
  const char* label;
  // A pointer to member lets one loop serve the read and the write counters, which must share the
  // same array type.
  PortCounters S::*ports;
  // Second index of the counters, so it must stay within 0 to 8.
  int register_class;
  // Inclusive and set per group: {7, 5} prints eight lines for group 0 and six for group 1. The
  // counters have 15 entries, so 14 is the largest valid value.
  int last[kThreadGroups];
  const char* explanation;
};

constexpr PortRun kPortRuns[] = {
    {"REG.PORT.READ.GPR_%d_TRGRP%d", &S::POWER_REG_READ, 1, {9, 9},
     "# number of cycles in which %d GPR register read ports were is use for trace group %d"},
    {"REG.PORT.READ.VSR_%d_TRGRP%d", &S::POWER_REG_READ, 2, {7, 7},
     "# number of cycles in which %d VSR register read ports were is use for trace group %d"},
    {"REG.PORT.READ.XER_%d_TRGRP%d", &S::POWER_REG_READ, 3, {4, 7},
     "# number of cycles in which %d XER register read ports were is use for trace group %d"},
    {"REG.PORT.READ.CNTLKT_BRU_%d_TRGRP%d", &S::POWER_REG_READ, 6, {3, 3},
     "# number of cycles in which %d link/count register read ports used by a branch were is use for trace group %d"},
    {"REG.PORT.READ.CNTLKT_MVSPR_%d_TRGRP%d", &S::POWER_REG_READ, 7, {3, 3},
     "# number of cycles in which %d link/count register read ports used by a MVSPR were is use for trace group %d"},
    {"REG.PORT.READ.CNTLKT_ALL_%d_TRGRP%d", &S::POWER_REG_READ, 8, {5, 5},
     "# number of cycles in which %d link/count register read ports used by ALL were is use for trace group %d"},
    {"REG.PORT.WRITE.GPR_%d_TRGRP%d", &S::POWER_REG_WRITE, 1, {9, 9},
     "# number of cycles in which %d GPR register WRITE ports were is use for trace group %d"},
    {"REG.PORT.WRITE.VSR_%d_TRGRP%d", &S::POWER_REG_WRITE, 2, {7, 5},
     "# number of cycles in which %d VSR register WRITE ports were is use for trace group %d"},
    {"REG.PORT.WRITE.XER_%d_TRGRP%d", &S::POWER_REG_WRITE, 3, {3, 3},
     "# number of cycles in which %d XER register WRITE ports were is use for trace group %d"},
    {"REG.PORT.WRITE.CNTLKT_BRU_%d_TRGRP%d", &S::POWER_REG_WRITE, 6, {2, 2},
     "# number of cycles in which %d link/count register WRITE ports used by a branch were is use for trace group %d"},
    {"REG.PORT.WRITE.CNTLKT_MVSPR_%d_TRGRP%d", &S::POWER_REG_WRITE, 7, {2, 2},
     "# number of cycles in which %d link/count register WRITE ports used by a MVSPR were is use for trace group %d"},
    {"REG.PORT.WRITE.CNTLKT_ALL_%d_TRGRP%d", &S::POWER_REG_WRITE, 8, {3, 3},
     "# number of cycles in which %d link/count register WRITE ports used by ALL were is use for trace group %d"},
};

}  // namespace

// The frame is unnamed because the section has the same lines in every mode.
void print_power_register_ports(const PowerFrame&) {
  const S& s = *driver::stat_object;
  std::puts("|-------------------------------- Register Port STATS -------------------------------------|");
  // The group is the outer loop, so all runs of group 0 come before those of group 1. For the
  // first run, g = 1 and k = 2 print REG.PORT.READ.GPR_2_TRGRP1 from POWER_REG_READ[1][1][2]. Both
  // patterns receive k before g, so a new pattern must name them in that order.
  for (int g = 0; g < kThreadGroups; ++g)
    for (const PortRun& run : kPortRuns)
      for (int k = 0; k <= run.last[g]; ++k)
        power_line(Formatted(run.label, k, g), (s.*run.ports)[g][run.register_class][k].count,
                   Formatted(run.explanation, k, g));
}

}  // namespace stats
