// Sub-sections of the power statistics that are not built yet: they print
// nothing.
#include "stats/power_report.hpp"

namespace stats {

void print_power_lsu(const PowerFrame&) {}
void print_power_unit_pipes(const PowerFrame&) {}
void print_power_register_ports(const PowerFrame&) {}
void print_power_nest(const PowerFrame&) {}

}  // namespace stats
