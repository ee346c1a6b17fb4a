// The release of the next-to-finish holds an operation leaving its issue
// queue holds.
#pragma once

#include <cstdio>

#include "kernel/method.hpp"
#include "model/mapper/operands/operand_records.hpp"

namespace model::waiting {

// An agent: three cycles on it clears the issue hold and the result-bus
// exemption the operation holds. It reads only the op's id and thread: the
// FX/LS issue-queue releases start it on a small record (bb) that holds them;
// the inventory method runs it on a copy of an op's record.
template <class Record>
kernel::Task<> clear_ntf_issue_hold(kernel::Ctx c) {
  using namespace operands;
  co_await kernel::wait_for(3);
  auto* map = c.self<mapper>();
  const Record& op = *c.data<Record>();
  stat_& st = stat_of(*map);
  if (map->block_issue_id == op.id && map->block_issue_trace == op.trace) {
    if (shows(st, st.issue_debug != 0))
      std::fprintf(stderr, "CLEAR NTF ISSUE HOLD - id %d trace %d at %f\n", as_int(op.id), as_int(op.trace),
                   time_now());
    ++st.NTF[11].count;
    map->block_issue_id = map->block_issue_trace = 0;
  }
  if (map->no_check_bus_issue_id == op.id && map->no_check_bus_issue_trace == op.trace) {
    if (shows(st, st.issue_debug != 0))
      std::fprintf(stderr, "CLEAR NTF RESULTS BUS BLOCK - id %d trace %d at %f\n", as_int(op.id), as_int(op.trace),
                   time_now());
    ++st.NTF[1].count;
    map->no_check_bus_issue_id = map->no_check_bus_issue_trace = 0;
  }
}

}  // namespace model::waiting
