// The power count of a dispatch a cycle after its group passed.
#pragma once

#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/mapper/dispatch/dispatch.hpp"

namespace model::dispatch {

// One cycle after its group passed, a dispatch counts unless its thread's
// flush has come to cover it. The agent reads only the op's id and thread:
// the dispatch starts it on a small record (bb) that holds them; the
// inventory method runs it on an op's record.
template <class Record>
kernel::Task<> count_post_dsp(kernel::Ctx c) {
  const Record& r = *c.data<Record>();
  co_await kernel::wait_for(1);
  const mapper& map = *c.self<mapper>();
  if (!flush_covers(map.flush[r.trace], r.id)) ++deref<stat_>(map.stat_)->POWER_DSP[2].count;
  co_await kernel::end_agent();
}

}  // namespace model::dispatch
