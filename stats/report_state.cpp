/*
 * Keeps the one ReportState that reports share, built on first use.
 */
#include "stats/report_state.hpp"

namespace stats {

ReportState& report_state() {
  static ReportState state;
  return state;
}

}  // namespace stats
