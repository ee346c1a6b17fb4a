// Tests of the mapper's flush repair and its companions on the shipped
// parameter file's instances: rename entries, flush records and completion
// entries built by hand, the methods started as agents on the mapper.
#pragma once

#include <cstdint>

#include "kernel/agents.hpp"
#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace flush_test {

namespace m = model::methods;

// The cycle in which the agents a test starts first run.
inline constexpr std::int64_t kStart = 10;

class FlushTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    map = instance<model::mapper>("MAP");
    st = instance<model::stat_>("OUT");
    run_until(kStart - 1);
  }

  // An operation of thread t whose agent runs `method` on the mapper from the
  // next cycle on.
  model::inst& op_running(model::MethodId method, std::int64_t t = 0) {
    model::inst& op = *start<model::inst>(method, map);
    op.id = 500;
    op.trace = t;
    op.trace_grup = op.trace_grup_vsx = 0;
    op.cmpl_index = model::kNoGctEntry;
    return op;
  }

  // A valid completion-table entry of thread t whose first operation is iid.
  model::Cmpl_tag& gct(int e, std::int64_t t, std::int64_t iid) {
    model::Cmpl_tag& g = map->cmpl[e];
    g.trace_cmp = t;
    g.iid = iid;
    g.valid = 1;
    g.grup_cnt = 1;
    return g;
  }

  model::mapper* map = nullptr;
  model::stat_* st = nullptr;
};

}  // namespace flush_test
