// The check at the normal end of a run: with nothing held it passes at once,
// a store still on its way into the nest is waited for, an entry the run did
// not give back (load-store queues, store queues and credits, the nest's
// machines and its L3 and memory queues, translation misses, completion
// table, renames, issue queues) stops the run naming it, and the entries of
// the groups behind the trace's end are not the run's, nor is what a build's
// own steps leave (the four-thread interleave credits, the register-cache
// classes' rename counts with more than one thread).
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "model/front/fetch/fetch_build.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/completion/completion_agent.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

namespace m = model::methods;

constexpr bool kOneThread = CORVANE_THREADS == 1;
constexpr bool kFourThreads = CORVANE_THREADS == 4;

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
  // A valid completion-table entry of thread 0 whose group starts at the id.
  void gct_entry(int k, std::int64_t iid) {
    map->cmpl[k].valid = 1;
    map->cmpl[k].iid = iid;
    map->cmpl[k].trace_cmp = 0;
    ++map->flush[0].gct_used;
  }
  // A valid GPR rename entry of thread 0 for register r, written by `writer`.
  void gpr_entry(int k, std::int64_t r, std::int64_t writer) {
    model::Rename_entry_tag& e = map->gpr_rename[0][k];
    e.valid = 1;
    e.arch_reg = r;
    e.wid = writer;
    e.trace_reg = 0;
    ++map->gpr_used[0].count;
  }

  model::L2cache* tlb() { return model::deref<model::L2cache>(l1->L2); }

  static constexpr std::int64_t kStart = 10;
  static constexpr std::size_t kFxSide = std::extent_v<decltype(model::mapper::fx_slot), 1>;  // places a side
  static constexpr std::size_t kCastinGroups = std::extent_v<decltype(model::gps::L2_ci_co_mach)>;
  static constexpr std::size_t kCastinMachines = std::extent_v<decltype(model::gps::L2_ci_co_mach), 1>;
  model::mapper* map = nullptr;
  model::L1Dcache* l1 = nullptr;
  model::gps* nest = nullptr;
};

TEST_F(RunEndCheck, WithNothingHeldTheRunEndsAtOnce) {
  check();
  run_until(kStart + 2);
  EXPECT_EQ(passed_at, kStart);
}

// The groups that fill the pipe behind the trace's end hold completion-table
// entries and queue places when the run ends: they are not the run's.
TEST_F(RunEndCheck, EntriesOfTheGroupsBehindTheTracesEndAreNotTheRuns) {
  gct_entry(2, model::kFirstWrongPathId);
  fx_entry(*map, 0, 3).iid = model::kFirstWrongPathId + 4;
  check();
  run_until(kStart + 2);
  EXPECT_EQ(passed_at, kStart);
}

// What the steps of a build leave at the run's end: no leak in the builds that
// leave it, a leak in the others.
TEST_F(RunEndCheck, WhatTheBuildsStepsLeaveIsNoLeakThere) {
  struct Case {
    void (*leave)(RunEndCheck&);
    bool left_by_the_build;
    std::string message;  // where it is a leak
  };
  const Case cases[] = {
      // On four threads a store takes an odd-interleave credit and its entry
      // at an even index gives back an even one.
      {[](RunEndCheck& t) {
         --t.nest->L1_5_store_q_avail_o;
         ++t.nest->L1_5_store_q_avail_e;
       },
       kFourThreads, "L1_5_store_q_avail_o \\(credits taken\\)\\[0\\] still holds 1"},
      // With more than one thread the start-up moves FPR values to the SAR and
      // frees their entries, the count unchanged; a swap into the register
      // cache makes a GPR entry valid without counting it.
      {[](RunEndCheck& t) { t.map->fpr_used[0].count = 64; }, !kOneThread,
       "fpr_used \\(beyond its entries\\)\\[0\\] still holds 64"},
      {[](RunEndCheck& t) {
         t.gpr_entry(4, 7, 0);
         --t.map->gpr_used[0].count;
       },
       !kOneThread, "gpr_used \\(beyond its entries\\)\\[0\\] still holds -1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    restart();
    k.leave(*this);
    check();
    if (k.left_by_the_build) {
      run_until(kStart + 2);
      EXPECT_EQ(passed_at, kStart);
    } else {
      EXPECT_EXIT(run_until_stop(kStart + 10010), testing::ExitedWithCode(1),
                  "ERROR: at the end of the run " + k.message);
    }
  }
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
    std::string message;
  };
  const Case cases[] = {
      {[](RunEndCheck& t) { t.l1->LMQ[3].using_ = 1; }, "LMQ\\[3\\] still holds 1"},
      {[](RunEndCheck& t) { t.l1->LRQ[5].iid = 9; }, "LRQ\\[5\\] still holds 9"},
      {[](RunEndCheck& t) { t.l1->SRQ[2].iid = 77; }, "SRQ\\[2\\] still holds 77"},
      {[](RunEndCheck& t) { --t.nest->L1_5_store_q_avail_o; },
       std::string(kFourThreads ? "L1_5_store_q_avail_o\\+e" : "L1_5_store_q_avail_o") +
           " \\(credits taken\\)\\[0\\] still holds 1"},
      {[](RunEndCheck& t) { t.nest->sync_request_num = 1; }, "sync_queue\\[0\\] still holds 1"},
      {[](RunEndCheck& t) { t.l1->load_q_used = 2; }, "load_q_used\\[0\\] still holds 2"},
      // The nest's machines: an L1.5 and an L2 read/claim machine, a castin/castout machine of the second group.
      {[](RunEndCheck& t) { t.nest->rc_L1_5[2].cmd = 3; }, "rc_L1_5\\[2\\] still holds 3"},
      {[](RunEndCheck& t) { t.nest->L2_slice[0].rc[7].cmd = 6; }, "L2 rc\\[7\\] still holds 6"},
      {[](RunEndCheck& t) { t.nest->L2_ci_co_mach[std::size(t.nest->L2_ci_co_mach) - 1][1].cmd = 2; },
       "L2_ci_co_mach\\[" + std::to_string(kCastinGroups * kCastinMachines - kCastinMachines + 1) + "\\] still holds 2"},
      {[](RunEndCheck& t) { t.l1->L1_prefetch_machine[2].count = 1; }, "L1_prefetch_machine\\[2\\] still holds 1"},
      // The L3 slices' queues and the memory controller's rings.
      {[](RunEndCheck& t) { t.nest->L3_slice[1].read_L3_num = 1; }, "read_L3\\[1\\] still holds 1"},
      {[](RunEndCheck& t) { t.nest->mem_req_buf[0].in_transit[5].cmd = 1; }, "mem in_transit\\[5\\] still holds 1"},
      {[](RunEndCheck& t) { t.nest->mem_req_write[0].request[0].cmd = 3; }, "mem write\\[0\\] still holds 3"},
      // Translation misses: a data ERAT-miss queue entry, a TLB request.
      {[](RunEndCheck& t) { t.l1->emq[3].iid = 31; }, "EMQ\\[3\\] still holds 31"},
      {[](RunEndCheck& t) { t.tlb()->tlb_arb_req[9].valid = 1; }, "tlb_arb_req\\[9\\] still holds 1"},
      // The last group of the trace still in the completion table.
      {[](RunEndCheck& t) { t.gct_entry(4, model::kFirstWrongPathId - 1); }, "GCT\\[4\\] still holds 799999999"},
      {[](RunEndCheck& t) { t.map->flush[0].gct_used = 1; }, "gct_used \\(beyond its entries\\)\\[0\\] still holds 1"},
      // An older entry of r5 that the completed younger writer did not free.
      {[](RunEndCheck& t) {
         t.gpr_entry(3, 5, 0);
         t.gpr_entry(9, 5, 40);
       },
       "gpr_rename \\(a second entry of its register\\)\\[9\\] still holds 40"},
      {[](RunEndCheck& t) { t.map->cr_used = 1; }, "cr_used \\(beyond its entries\\)\\[0\\] still holds 1"},
      {[](RunEndCheck& t) { t.map->vmx_used[0].count = 2; }, "vmx_used \\(beyond its entries\\)\\[0\\] still holds 2"},
      {[](RunEndCheck& t) { t.map->umapper[0].iid = 17; }, "umapper\\[0\\] still holds 17"},
      // An issue-queue place of the second side.
      {[](RunEndCheck& t) { fx_entry(*t.map, 1, 6).iid = 55; },
       "fx_slot\\[" + std::to_string(kFxSide + 6) + "\\] still holds 55"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    restart();
    k.leak(*this);
    check();
    EXPECT_EXIT(run_until_stop(kStart + 10010), testing::ExitedWithCode(1),
                "ERROR: at the end of the run " + k.message);
  }
}

}  // namespace
