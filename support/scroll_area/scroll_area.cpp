#include "support/scroll_area/scroll_area.hpp"

#include <cstdio>
#include <cstdlib>

#include "kernel/parms/run_parameters.hpp"

namespace {

ScrollArea area;

// Stops the run when `value` of the parameter `name` lies outside
// [kScrollMinDepth, most].
void check_depth(const char* name, std::int32_t value, int most) {
  if (value >= kScrollMinDepth && value <= most) return;
  std::fprintf(stderr, " %s = %d ??? the text scroll area holds %d to %d with scroll_pipe on\n", name, value,
               kScrollMinDepth, most);
  std::exit(1);
}

}  // namespace

ScrollArea& scroll_area() { return area; }

void check_scroll_area_parameters() {
  const kernel::RunParameters& p = kernel::run_parameters;
  if (p.scroll_pipe <= 0) return;
  check_depth("num_insts", p.num_insts, kScrollSlots);
  check_depth("num_cycles", p.num_cycles, kScrollColumns);
}

int allocate_scroll_entry(const model::Inst_tag& x, double time) {
  const kernel::RunParameters& p = kernel::run_parameters;
  // Unsigned arithmetic keeps every index inside the area, even for a time
  // before the first cycle.
  const auto cycle = static_cast<std::uint64_t>(static_cast<std::int64_t>(time) - 1);
  const auto slot = static_cast<std::uint64_t>(x.id) % static_cast<std::uint64_t>(p.num_insts);
  const auto column = cycle % static_cast<std::uint64_t>(p.num_cycles);
  area.inst_grid[x.trace][slot][column] = kScrollFetchCode;
  InstScrollRecord& record = area.inst_records[x.trace][slot];
  record.start_cycle = cycle;
  record.unit = 0;
  record.state = kScrollOpen;
  record.opened_cycle = cycle;
  record.id = static_cast<std::uint64_t>(x.id);
  area.current_inst = &record;
  return 1;
}
