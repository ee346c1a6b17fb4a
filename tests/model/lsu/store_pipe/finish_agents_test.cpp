// The store-finish agents: a merged store waits for its merge entry's signal
// and does its final SRQ step, the dependency release three cycles after the
// finish, and the ERAT clearing of an slbia.
#include "tests/model/lsu/store_pipe/store_fixture.hpp"

namespace store_test {
namespace {

// With four threads the release agent is expected to make neither the FalseCasout nor the
// UpdateAmc call, so the counts below depend on the build.
constexpr bool kFour = CORVANE_THREADS == 4;

class FinishAgentsTest : public StoreTest {
 protected:
  // A store merged into entry 4, owned by store 77 of thread 0.
  model::inst* merged() {
    model::Lsqa_store_merge_tag& e = l1->lsqa_store_merge[4];
    e.iid = 77;
    e.trx = 0;
    model::inst* op = start<model::inst>(m::fx_unit::also_store_data_to_nest_inst, fxu);
    // The op carries its owner's id in a, the owner's thread in b and the entry's index in x. a
    // and b must match the iid and trx set above, or the wait ends the run.
    op->id = 500;
    op->a = 77;
    op->b = 0;
    op->x = 4;
    return op;
  }
  // Read it after starting the agent and before running any cycle, since the expected cycles are
  // offsets from it.
  std::int64_t next() const { return static_cast<std::int64_t>(now()); }  // the agents' first cycle
};

TEST_F(FinishAgentsTest, AMergedStoreWhoseSignalIsSetFinishesInItsFirstCycle) {
  // merged() writes only iid and trx, so a signal set beforehand survives it.
  l1->lsqa_store_merge[4].signal = 3;
  // A nonzero tag brings the DropLsqaTag call; the next test leaves it unset and expects none.
  merged()->lsqa_ls_tag = 2;
  const std::int64_t t = next();
  run_until(t);
  EXPECT_EQ(store_calls[FinalSrq].cycle, t);
  EXPECT_EQ(called_on[FinalSrq], header_of(l1));
  EXPECT_EQ(store_calls[DropLsqaTag].count, 1);
  EXPECT_EQ(operation_agents(), 0);
}

TEST_F(FinishAgentsTest, AMergedStoreWaitsForTheSignal) {
  merged();
  const std::int64_t t = next();
  run_until(t + 2);
  EXPECT_EQ(store_calls[FinalSrq].count, 0);
  // Cycle t + 2 has already run, so the waiting agent first sees the signal in t + 3.
  l1->lsqa_store_merge[4].signal = t + 2;
  run_until(t + 3);
  EXPECT_EQ(store_calls[FinalSrq].cycle, t + 3);
  EXPECT_EQ(store_calls[DropLsqaTag].count, 0);
  EXPECT_EQ(operation_agents(), 0);
}

TEST_F(FinishAgentsTest, AMergeEntryThatChangesOwnerStopsTheRun) {
  merged();
  const std::int64_t t = next();
  // The first cycle passes with the right owner, so the stop comes from a check repeated during
  // the wait.
  run_until(t);
  l1->lsqa_store_merge[4].iid = 78;
  EXPECT_EXIT(run_until_stop(t + 2), testing::ExitedWithCode(1),
              " lsqa_store_merge\\[x\\] disappeared ! id 500 tr 0 owner id 77 tr 0 x 4 ");
}

TEST_F(FinishAgentsTest, TheDependenciesAreReleasedThreeCyclesAfterTheFinish) {
  start<model::inst>(m::fx_unit::lsu_complete_dependency_inst, fxu);
  const std::int64_t t = next();
  run_until(t + 2);
  EXPECT_EQ(calls[FalseCasout].count, kFour ? 0 : 1);
  if (!kFour) EXPECT_EQ(calls[FalseCasout].cycle, t);
  EXPECT_EQ(calls[CompleteDependency].count, 0);
  run_until(t + 3);
  EXPECT_EQ(calls[CompleteDependency].cycle, t + 3);
  EXPECT_EQ(calls[UpdateAmc].count, kFour ? 0 : 1);
  EXPECT_EQ(operation_agents(), 0);
}

TEST_F(FinishAgentsTest, AnSlbiaClearsBothEratsOfItsThreadFiveCyclesLater) {
  start<model::inst>(m::fx_unit::clear_erats_inst, fxu)->trace = 0;
  const std::int64_t t = next();
  // Finding no clear through t + 4 and one at t + 5 pins the delay from both sides.
  run_until(t + 4);
  EXPECT_EQ(store_calls[ClearIerat].count, 0);
  run_until(t + 5);
  EXPECT_EQ(store_calls[ClearIerat].cycle, t + 5);
  EXPECT_EQ(store_calls[ClearDerat].cycle, t + 5);
  EXPECT_EQ(called_on[ClearIerat], header_of(instance<model::ifetch_unit>("IFU")));
  EXPECT_EQ(called_on[ClearDerat], header_of(l1));
  EXPECT_EQ(operation_agents(), 0);
}

}  // namespace
}  // namespace store_test
