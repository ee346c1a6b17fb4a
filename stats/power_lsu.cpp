/*
 * Prints the load-store unit's four power sub-sections in a fixed order.
 */
#include "stats/power_lsu.hpp"

namespace stats {

void print_power_lsu(const PowerFrame& frame) {
  print_lsu_data_cache(frame);
  print_lsu_issue(frame);
  print_lsu_translation(frame);
  print_lsu_pipes(frame);
}

}  // namespace stats
