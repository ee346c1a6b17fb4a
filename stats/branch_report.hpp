// The branch part of the detailed report ("header_branch"): how the completed
// branches were predicted, then the predictor structures over all branches.
#pragma once

#include "stats/report_sections.hpp"

namespace stats {

void print_completed_branches(const Report& report);
void print_branch_structures(const Report& report);

inline void print_header_branch(Report& report) {
  print_completed_branches(report);
  print_branch_structures(report);
}

}  // namespace stats
