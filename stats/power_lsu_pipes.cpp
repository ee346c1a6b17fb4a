// The five stages of every load-store pipe: active, rejected and flushed
// loads that hit or missed the L1 data cache, fixed-point work and stores.
#include <cstdio>
#include <span>

#include "kernel/driver/run_state.hpp"
#include "stats/power_lsu.hpp"
#include "stats/power_rows.hpp"

namespace stats {
namespace {

using S = model::stat_;

constexpr int kStages = 5;       // stages 0 to 4 of the fifteen counted
constexpr int kStorePipes = 2;   // the first two pipes carry stores

struct Pipe {
  const char* label;  // label prefix
  int instance;       // counter index
  const char* unit;   // the unit's word in explanations
};

struct Stage {
  const char* label;
  const char* name;  // in the explanation
};

constexpr Stage kNamedStages[kStages] = {{"RF", "RF"}, {"AGN", "AGN"}, {"RES", "RES"}, {"DVAL", "DVL"}, {"FIN", "FIN"}};
constexpr Stage kNumberedStages[kStages] = {{"Stg1", "1"}, {"Stg2", "2"}, {"Stg3", "3"}, {"Stg4", "4"}, {"Stg5", "5"}};

struct LoadKind {
  const char* label;
  PipeMember counters;
  const char* lead;  // the explanation up to the unit's word
};

constexpr LoadKind kLoadKinds[] = {
    {"Load_L1_Hit", &S::POWER_LSU_LD, "# L1 cache hit (or reject) for "},
    {"Load_L1_MISS", &S::POWER_LSU_RCY, "# L1 cache miss for "},
    {"Load_FX", &S::POWER_LSU_FX, "# FX op in  "},
};

struct Event {
  const char* infix;  // in the label, before the kind
  const char* word;   // ending the explanation
};

constexpr Event kEvents[] = {{"", "active"}, {"REJECT.", "reject"}, {"FLUSH.", "flush"}};

// One line per event and stage of a pipe's counters.
void print_stages(const S& s, const Pipe& pipe, const char* kind, PipeMember counters, const char* lead,
                  std::span<const Stage, kStages> stages) {
  for (int e = 0; e < static_cast<int>(std::size(kEvents)); ++e)
    for (int k = 0; k < kStages; ++k)
      power_line(Formatted("%s.%s%s_%s", pipe.label, kEvents[e].infix, kind, stages[k].label),
                 (s.*counters)[pipe.instance][e][k].count,
                 Formatted("%s%s, all threads  Pipe stage%s %s", lead, pipe.unit, stages[k].name, kEvents[e].word));
}

}  // namespace

void print_lsu_pipes(const PowerFrame& frame) {
  const S& s = *driver::stat_object;
  const bool two_sided = two_sided_mode();
  const Pipe pipes[] = {{"LSU.0", 0, "LS0"}, {"LSU.1", frame.side2, "LS1"}, {"LU.0", 1, "LU0"}, {"LU.1", 3, "LU1"}};
  const std::span<const Pipe> printed(pipes, two_sided ? 4 : 2);
  const std::span<const Stage, kStages> stages = two_sided ? kNumberedStages : kNamedStages;
  std::puts("|  ------------------------------ LSU UNIT PIPELINE STATS ---------------------  |");
  for (const Pipe& pipe : printed)
    for (const LoadKind& kind : kLoadKinds) print_stages(s, pipe, kind.label, kind.counters, kind.lead, stages);
  for (const Pipe& pipe : printed.first(kStorePipes)) print_stages(s, pipe, "Store", &S::POWER_LSU_ST, "# ", stages);
}

}  // namespace stats
