// The check at the normal end of a run: with nothing held it passes at once,
// a store still on its way into the nest is waited for, and an entry the run
// did not give back stops the run naming it.
#include <gtest/gtest.h>

#include "model/front/fetch/fetch_build.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/completion/completion_agent.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

namespace m = model::methods;

std::int64_t passed_at = -1;  // the cycle in which the check let the run end

kernel::Task<> probe(kernel::Ctx c) {
  co_await kernel::call<&model::completion::check_run_end>(c.object);
  passed_at = static_cast<std::int64_t>(model::cycle());
}
// The check runs in an agent of the mapper's in place of a method these tests
// do not use.
const bool probe_in_place = model::replace_method_for_test<&probe>(m::mapper::look_at_lsqa_srq_lrq_inst);

class RunEndCheck : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    passed_at = -1;
    map = instance<model::mapper>("MAP");
    l1 = instance<model::L1Dcache>("L1D");
    run_until(kStart - 1);
    nest = model::deref<model::gps>(l1->newgps);
    // The credits as the core's start-up gives them.
    nest->L1_5_store_q_avail = model::fetch::kBuild.l15_store_q;
    nest->L1_5_store_q_avail_o = nest->L1_5_store_q_avail_e = model::fetch::kBuild.l15_store_q / 2;
  }
  void check() { start<model::inst>(m::mapper::look_at_lsqa_srq_lrq_inst, map); }

 public:  // open to the table of leaks
  static constexpr std::int64_t kStart = 10;
  model::mapper* map = nullptr;
  model::L1Dcache* l1 = nullptr;
  model::gps* nest = nullptr;
};

TEST_F(RunEndCheck, WithNothingHeldTheRunEndsAtOnce) {
  check();
  run_until(kStart + 2);
  EXPECT_EQ(passed_at, kStart);
}

TEST_F(RunEndCheck, AStoreStillDrainingIsWaitedFor) {
  l1->SRQ[7].iid = 42;
  l1->core_store_q[0].request_num = 1;
  --nest->L1_5_store_q_avail;
  check();
  run_until(kStart + 5);
  l1->SRQ[7].iid = 0;
  l1->core_store_q[0].request_num = 0;
  run_until(kStart + 8);
  EXPECT_EQ(passed_at, -1);
  ++nest->L1_5_store_q_avail;
  run_until(kStart + 12);
  EXPECT_EQ(passed_at, kStart + 9);
}

TEST_F(RunEndCheck, AnEntryStillHeldStopsTheRunNamingIt) {
  struct Case {
    void (*leak)(RunEndCheck&);
    const char* message;
  };
  const Case cases[] = {
      {[](RunEndCheck& t) { t.l1->LMQ[3].using_ = 1; }, "LMQ\\[3\\] still holds 1"},
      {[](RunEndCheck& t) { t.l1->LRQ[5].iid = 9; }, "LRQ\\[5\\] still holds 9"},
      {[](RunEndCheck& t) { t.l1->SRQ[2].iid = 77; }, "SRQ\\[2\\] still holds 77"},
      {[](RunEndCheck& t) { --t.nest->L1_5_store_q_avail_o; }, "L1_5_store_q_avail_o \\(credits taken\\)\\[0\\] still holds 1"},
      {[](RunEndCheck& t) { t.nest->sync_request_num = 1; }, "sync_queue\\[0\\] still holds 1"},
      {[](RunEndCheck& t) { t.l1->load_q_used = 2; }, "load_q_used\\[0\\] still holds 2"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    restart();
    k.leak(*this);
    check();
    EXPECT_EXIT(run_until_stop(kStart + 10010), testing::ExitedWithCode(1),
                std::string("ERROR: at the end of the run ") + k.message);
  }
}

}  // namespace
