// The master decoder's set-up and its decode-thread selection on hand-set
// decoder records: priorities, flush holds, the choice per thread group and
// the thread groups themselves.
#include <string>

#include "kernel/parms/run_parameters.hpp"
#include "model/mapper/decode_select/selection_rules.hpp"
#include "tests/model/front/decode/decode_fixture.hpp"

namespace decode_test {
namespace {

int hold_checks = 0;
std::int64_t hold_released = 1;  // the answer for the holding types but 50

// The dispatch side answers 1 for a flush type 50 always. Plain, as the
// built check is: the selection runs it at once.
bool check_flush_hold(kernel::Ctx c) {
  ++hold_checks;
  return c.data<model::ctrl>()->dummy1 == 50 || hold_released == 1;
}

const bool replaced = model::replace_method_for_test<&check_flush_hold>(m::mapper::check_flush_hold_ctrl);

constexpr int kThreads = CORVANE_THREADS;

#define SKIP_UNLESS(threads) \
  if (CORVANE_THREADS != (threads)) GTEST_SKIP() << (threads) << "-thread rule"

class Selection : public DecodeTest {
 protected:
  void SetUp() override {
    DecodeTest::SetUp();
    ASSERT_TRUE(replaced);
    hold_checks = 0;
    hold_released = 1;
    const std::int64_t position_bonus[] = {4, 1, 3, 2};  // as the rename start-up sets them
    for (int k = 0; k < 4; ++k) map->decoder_cyc_pri[k].value = position_bonus[k];
  }
  std::int64_t priorities() { return sub_call(m::mapper::select_centralized_decoder_ctrl, map); }
  std::int64_t choose_per_group() { return sub_call(m::mapper::select_centralized_decoder9_ctrl, map); }
  // select_one_ctrl for group g; the chosen thread, -1 for none.
  std::int64_t choose_in(std::int64_t g) {
    for (auto& r : st->decoder) r.selected = 0;
    map->trx = g;
    d->x = -1;
    sub_call(m::mapper::select_one_ctrl, map);
    return d->x;
  }
  void groups(std::initializer_list<std::int64_t> of_thread) {
    int t = 0;
    for (const std::int64_t g : of_thread) st->decoder[t++].grup_num = g;
  }
  model::ifetch_unit* unit(int t) { return static_cast<model::ifetch_unit*>(map->traces[t].ifu.addr); }
};

TEST_F(Selection, TheFirstRunOfThreadZerosDecodeAgentEstablishesTheMasterDecoder) {
  map->initialied_centralized_decoder = 0;
  for (auto& r : st->decoder) r.number = 99;
  testing::internal::CaptureStderr();
  start<model::ctrl>(m::ifetch_unit::decode_ctrl, u);
  run_cycles(4);
  const std::string err = testing::internal::GetCapturedStderr();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(st->decoder[i].number, i);
  EXPECT_EQ(map->the_real_number_of_traces, kThreads);
  EXPECT_EQ(map->initialied_centralized_decoder, 1);
  EXPECT_NE(err.find(" here i am the master decoder t "), std::string::npos);
  EXPECT_LT(err.find(" number in grup 1 "), err.find(" here i am the master decoder"));
  if (kThreads == 1) EXPECT_EQ(err.substr(0, err.find(" here")), " grup 0 tr 0 \n number in grup 0 1 \n number in grup 1 0 \n");
  // Three cycles of decode steps after the master's first: each step of each
  // thread counts its cycle in the all-threads completion-rate row.
  EXPECT_EQ(st->CMPL_RATE[kernel::run_parameters.number_of_traces][0].count, 3 * kThreads);
}

// A thread's decode step in a cycle before the model's start cycle waits for
// it, and the master decoder with it; from the start cycle on each step runs.
TEST_F(Selection, ADecodeStepBeforeTheModelsStartCycleWaitsForIt) {
  struct Case {
    std::int64_t start_after;  // the start cycle, after the next pass's
    std::int64_t steps;        // the steps of the next pass
  };
  for (const Case& k : {Case{0, kThreads}, Case{1, 0}}) {
    SCOPED_TRACE(k.start_after);
    SetUp();
    map->initialied_centralized_decoder = 0;
    start<model::ctrl>(m::ifetch_unit::decode_ctrl, u);
    run_cycles(2);  // the master decoder has run its first cycle
    const model::Count_tag& rate = st->CMPL_RATE[kernel::run_parameters.number_of_traces][0];
    const std::int64_t counted = rate.count;
    st->model_start_t = pass_cycle() + k.start_after;
    run_cycles(1);
    EXPECT_EQ(rate.count - counted, k.steps);
  }
}

TEST_F(Selection, AnotherThreadsFirstRunEndsItsAgent) {
  SKIP_UNLESS(2);
  map->initialied_centralized_decoder = 0;
  testing::internal::CaptureStderr();
  start<model::ctrl>(m::ifetch_unit::decode_ctrl, unit(1));
  run_cycles(3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(map->initialied_centralized_decoder, 0);
  EXPECT_EQ(map->the_real_number_of_traces, 0);
  EXPECT_EQ(st->CMPL_RATE[kernel::run_parameters.number_of_traces][0].count, 0);
}

TEST_F(Selection, ACycleWithNothingToDecodeRunsNoHoldChecksYetSelectsPerGroup) {
  SKIP_UNLESS(2);
  groups({0, 1});
  for (auto& r : st->decoder) r.priorty = 7;
  priorities();
  EXPECT_EQ(hold_checks, 0);
  for (const auto& r : st->decoder) EXPECT_EQ(r.priorty, 0);
  choose_per_group();
  EXPECT_EQ(st->decoder[0].selected, 1);
  EXPECT_EQ(st->decoder[1].selected, 1);
}

struct HoldCase {
  const char* name;
  std::int64_t flush_type, released;
  std::int64_t hold, left_in_buffer;
  int checks;
};

TEST_F(Selection, AHoldingFlushTypeHoldsUntilReleasedAndIsThenRemoved) {
  if (kThreads == 1) GTEST_SKIP() << "one thread has no selection";
  const HoldCase cases[] = {
      {"released hold", 44, 1, 0, 0, 1},
      {"standing hold", 62, 0, 62, 62, 1},
      {"type 50", 50, 0, 0, 0, 1},
      {"not a holding type", 7, 0, 0, 7, 0},
  };
  for (const HoldCase& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    st->decoder[0].clb_count = 1;
    u->decode_buf[0].flush_type = k.flush_type;
    hold_released = k.released;
    priorities();
    EXPECT_EQ(st->decoder[0].flush_hold, k.hold);
    EXPECT_EQ(u->decode_buf[0].flush_type, k.left_in_buffer);
    EXPECT_EQ(hold_checks, k.checks);
  }
}

struct PriorityCase {
  const char* name;
  void (*set)(model::mapper&, model::L1Dcache&, std::int64_t now);
  std::int64_t priority;
};

TEST_F(Selection, DefaultPrioritiesOfACandidateLieInZeroToTwenty) {
  SKIP_UNLESS(2);
  const PriorityCase cases[] = {
      {"unloaded thread", [](auto&, auto&, std::int64_t) {}, 20},
      {"completion table at 15", [](auto& m, auto&, std::int64_t now) { m.delay_gct_used[0][(now - 3) % 32].used = 15; }, 10},
      {"completion table at 14", [](auto& m, auto&, std::int64_t now) { m.delay_gct_used[0][(now - 3) % 32].used = 14; }, 20},
      {"load miss in the nest",
       [](auto&, auto& l1d, std::int64_t) {
         l1d.dLMQ[3].using_ = 1;
         l1d.dLMQ[3].nest_status = 5;
       },
       15},
      {"page-table fetch", [](auto& m, auto&, std::int64_t now) { m.delay_pteg_misses[0][(now - 3) % 32].used = 1; }, 15},
      {"everything against it",
       [](auto& m, auto& l1d, std::int64_t now) {
         m.delay_gct_used[0][(now - 3) % 32].used = 20;
         m.delay_pteg_misses[0][(now - 3) % 32].used = 1;
         l1d.dLMQ[0].using_ = 1;
         l1d.dLMQ[0].nest_status = 4;
       },
       0},
  };
  for (const PriorityCase& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    st->decoder[0].clb_count = 1;
    k.set(*map, *static_cast<model::L1Dcache*>(map->dcache.addr), pass_cycle());
    priorities();
    EXPECT_EQ(st->decoder[0].priorty, k.priority);
    EXPECT_EQ(st->decoder[1].priorty, 0);  // nothing to decode
  }
}

// The load-miss queue is walked once for all threads: each entry counts for
// its own thread only, and a prefetch counts no miss yet may be the thread's
// youngest first-level miss.
TEST_F(Selection, EachLoadMissCountsForItsOwnThread) {
  if (kThreads == 1) GTEST_SKIP() << "one thread has no selection";
  const std::int64_t now = pass_cycle();
  auto& q = static_cast<model::L1Dcache*>(map->dcache.addr)->dLMQ;
  map->decoder_first_miss_pri = 3;
  map->decoder_first_miss_pri_t = 10;
  map->decoder_first_miss_pri_erat = 0;
  st->decoder[0].clb_count = st->decoder[1].clb_count = 1;
  q[1] = {.using_ = 1, .prefetched = 1, .nest_status = 0, .nest_status_t = now - 1, .trace_lmq = 0};
  q[3] = {.using_ = 1, .prefetched = 0, .nest_status = 5, .nest_status_t = 0, .trace_lmq = 1};
  q[5] = {.using_ = 1, .prefetched = 0, .nest_status = 0, .nest_status_t = now - 20, .trace_lmq = 1};
  q[6] = {.using_ = 1, .prefetched = 0, .nest_status = 0, .nest_status_t = now - 20, .trace_lmq = 1};
  q[7] = {.using_ = 0, .prefetched = 0, .nest_status = 6, .nest_status_t = 0, .trace_lmq = 0};
  priorities();
  const model::Decoder_tag &r0 = st->decoder[0], &r1 = st->decoder[1];
  EXPECT_EQ(r0.miss1, 0);
  EXPECT_EQ(r0.miss1_5, 0);
  EXPECT_EQ(r0.lrqs, 2);  // the young prefetch takes the first-miss bonus back
  EXPECT_EQ(r1.miss1, 3);  // two misses at the L1 and one in the nest
  EXPECT_EQ(r1.miss1_5, 1);
  EXPECT_EQ(r1.miss2, 1);
  EXPECT_EQ(r1.miss3, 0);
  EXPECT_EQ(r1.lrqs, 0);  // its youngest first-level miss is old
  if (kThreads == 2) {
    EXPECT_EQ(r0.priorty, 20);
    EXPECT_EQ(r1.priorty, 15 + 3);
  }
}

// Ages and thresholds are unsigned: a negative threshold takes in every miss.
TEST_F(Selection, ANegativeFirstMissThresholdTakesTheBonusBackForAnyMiss) {
  if (kThreads == 1) GTEST_SKIP() << "one thread has no selection";
  const std::int64_t now = pass_cycle();
  auto& q = static_cast<model::L1Dcache*>(map->dcache.addr)->dLMQ;
  map->decoder_first_miss_pri = 3;
  map->decoder_first_miss_pri_t = -1;
  map->decoder_first_miss_pri_erat = 0;
  st->decoder[1].clb_count = 1;
  q[5] = {.using_ = 1, .prefetched = 0, .nest_status = 0, .nest_status_t = now - 20, .trace_lmq = 1};
  priorities();
  EXPECT_EQ(st->decoder[1].lrqs, 2);
}

TEST_F(Selection, AMissInTheNestUnderAnUnknownSuspendStateStopsTheRun) {
  if (kThreads == 1) GTEST_SKIP() << "one thread has no selection";
  auto& q = static_cast<model::L1Dcache*>(map->dcache.addr)->dLMQ;
  map->suspend_state_is_miss = 2;
  st->decoder[1].clb_count = 1;
  q[0] = {.using_ = 1, .prefetched = 0, .nest_status = 3, .nest_status_t = 0, .trace_lmq = 1};
  priorities();  // still at the L1: no stop
  q[0].nest_status = 4;
  EXPECT_EXIT(priorities(), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line 63126");
}

// A thread with nothing to decode has no figures worked out, yet the slot
// its win of the cycle would use is cleared, and a miss under an unknown
// suspend state stops the run at it all the same.
TEST_F(Selection, AThreadWithNothingToDecodeClearsItsWinSlotAndStillStops) {
  if (kThreads == 1) GTEST_SKIP() << "one thread has no selection";
  const std::int64_t now = pass_cycle();
  st->decoder[0].clb_count = 1;
  for (auto& w : map->decode_won[1]) w.cnt = 1;
  priorities();
  for (std::int64_t k = 0; k < 4; ++k) EXPECT_EQ(map->decode_won[1][k].cnt, k == now % 4 ? 0 : 1) << k;
  auto& q = static_cast<model::L1Dcache*>(map->dcache.addr)->dLMQ;
  map->suspend_state_is_miss = 2;
  q[0] = {.using_ = 1, .prefetched = 0, .nest_status = 4, .nest_status_t = 0, .trace_lmq = 1};
  EXPECT_EXIT(priorities(), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line 63126");
}

TEST_F(Selection, RecentWinsTakeTheirBonusBack) {
  SKIP_UNLESS(2);
  map->decoder_recent_pri = 1;
  st->decoder[0].clb_count = st->decoder[1].clb_count = 1;
  for (auto& w : map->decode_won[0]) w.cnt = 1;
  priorities();
  EXPECT_EQ(st->decoder[0].priorty, 20);  // +4 - 4
  EXPECT_EQ(st->decoder[1].priorty, 24);
  EXPECT_EQ(st->decoder[0].recent, 4);
}

// The load figures read their rings some cycles back: in a cycle whose slot
// lies below the cycles back the slot wraps to the ring's end; the slots
// beside the one read hold other values.
TEST_F(Selection, LoadFiguresReadTheirRingsCyclesBackAcrossTheWrap) {
  if (kThreads == 1) GTEST_SKIP() << "one thread has no selection";
  const std::int64_t gcts_back = model::decode_select::kSelection.gcts_delay;
  const auto back = [](std::int64_t c, std::int64_t cycles, std::int64_t ring) { return ((c - cycles) % ring + ring) % ring; };
  struct Case {
    const char* name;
    std::int64_t cycle;
  };
  for (const Case& k : {Case{"no ring wraps", 45}, Case{"the ring of 32 wraps", 33}, Case{"the ring of 10 wraps", 41},
                        Case{"both wrap", 160}}) {
    SCOPED_TRACE(k.name);
    restart();
    jump_to(k.cycle);
    ASSERT_EQ(pass_cycle(), k.cycle);
    for (std::int64_t i = 0; i < 32; ++i) {
      map->delay_gct_used[0][i].used = 100 + i;
      map->delay_pteg_misses[0][i].used = 200 + i;
    }
    for (std::int64_t i = 0; i < 10; ++i) map->unified_queue_thread[i][0].count = 300 + i;
    st->decoder[0].clb_count = 1;
    priorities();
    EXPECT_EQ(st->decoder[0].gcts, 100 + back(k.cycle, gcts_back, 32));
    EXPECT_EQ(st->decoder[0].miss_pteg, 200 + back(k.cycle, 3, 32));
    EXPECT_EQ(st->decoder[0].icts, 300 + back(k.cycle, 3, 10));
  }
}

TEST_F(Selection, TwoThreadsInSeparateGroupsAreBothSelectedEveryCycle) {
  SKIP_UNLESS(2);
  groups({0, 1});
  for (int cycle = 0; cycle < 3; ++cycle) {
    st->decoder[0].clb_count = cycle != 1;
    st->decoder[1].clb_count = cycle == 2;
    priorities();
    choose_per_group();
    EXPECT_EQ(st->decoder[0].selected, 1);
    EXPECT_EQ(st->decoder[1].selected, 1);
  }
}

TEST_F(Selection, BothThreadsInGroupZeroLeaveGroupOneFallingBackToThreadZero) {
  SKIP_UNLESS(2);
  groups({0, 0});
  st->decoder[0].clb_count = st->decoder[1].clb_count = 1;
  st->decoder[0].priorty = 10;
  st->decoder[1].priorty = 13;  // less than 4 above thread 0, which takes the position bonus
  EXPECT_EQ(choose_in(0), 0);
  st->decoder[0].priorty = 10;
  st->decoder[1].priorty = 14;
  EXPECT_EQ(choose_in(0), 1);
  EXPECT_EQ(choose_in(1), 0);
  EXPECT_EQ(st->decoder[0].selected, 1);
}

TEST_F(Selection, ABusyStageFallsBackToTheGroupsOwnThreadNotToARecordTheBuildDoesNotRun) {
  SKIP_UNLESS(2);
  groups({0, 1, 0, 0, 0, 0, 0, 0});  // records 2 to 7 keep group 0 and priority 0
  map->decode_stage[0][0].used = 1;
  st->decoder[0].clb_count = 0;  // nothing to decode: priority 0, as every record above the build's
  EXPECT_EQ(choose_in(0), 0);
  for (int t = 2; t < 8; ++t) EXPECT_EQ(st->decoder[t].selected, 0) << t;
}

TEST_F(Selection, EightThreadsTakeRotatingPositionBonuses) {
  SKIP_UNLESS(8);
  groups({0, 1, 0, 1, 0, 1, 0, 1});
  for (int m = 0; m < 4; ++m) map->tr_grup[0][m].num = 2 * m;
  map->tr_grup_select[0].next_decode = 1;
  for (int t = 0; t < 8; ++t) st->decoder[t].clb_count = 1;
  EXPECT_EQ(choose_in(0), 2);
  EXPECT_EQ(st->decoder[2].tie, 4);
  EXPECT_EQ(st->decoder[4].tie, 1);
  EXPECT_EQ(st->decoder[6].tie, 3);
  EXPECT_EQ(st->decoder[0].tie, 2);
  EXPECT_EQ(map->tr_grup_select[0].next_decode, 2);
  EXPECT_EQ(map->decode_won[d->x][(pass_cycle() - 1) & 3].cnt, 1);
  for (int t = 0; t < 8; ++t) st->decoder[t].clb_count = 0;  // no candidate in the group
  EXPECT_EQ(choose_in(0), -1);
  for (const auto& r : st->decoder) EXPECT_EQ(r.selected, 0);
  EXPECT_EQ(map->tr_grup_select[0].next_decode, 2);
}

TEST_F(Selection, TiesGoToTheHigherThreadAndMillicodeComesFirst) {
  if (kThreads < 2) GTEST_SKIP() << "needs two threads";
  groups({0, 0, 0, 0, 0, 0, 0, 0});
  for (int t = 0; t < kThreads; ++t) st->decoder[t].clb_count = 1;
  for (auto& bonus : map->decoder_cyc_pri) bonus.value = 0;
  EXPECT_EQ(choose_in(0), kThreads - 1);
  st->decoder[1].milli = 1;
  st->decoder[0].milli = 1;
  EXPECT_EQ(choose_in(0), 0);
  map->decode_stage[0][0].used = 1;  // also on a busy first decode stage
  EXPECT_EQ(choose_in(0), 0);
}

TEST_F(Selection, FourThreadsWithoutACandidateDecodeThePatternThreadFirst) {
  SKIP_UNLESS(4);
  st->trace_decode_time = 2;
  priorities();
  EXPECT_EQ(st->trace_decode_time, 2);
  st->decoder[1].clb_count = 1;
  st->decoder[2].clb_count = 1;
  st->decoder[2].flush_hold = 0;
  u->decode_buf[0].flush_type = 0;
  priorities();
  EXPECT_EQ(st->decoder[2].priorty, 24);  // +4 as the pattern thread
  EXPECT_EQ(st->decoder[1].priorty, 21);
  EXPECT_EQ(st->trace_decode_time, 2);
}

TEST_F(Selection, TheThreadGroupsPrintTheirMembers) {
  SKIP_UNLESS(2);
  kernel::run_parameters.trace_grup_alg_ifu = 1;
  map->the_real_number_of_traces = 2;
  testing::internal::CaptureStderr();
  EXPECT_EQ(sub_call(m::mapper::init_tr_grups_ctrl, map), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            " grup 0 tr 0 \n number in grup 0 1 \n grup 1 tr 1 \n number in grup 1 1 \n");
  EXPECT_EQ(st->decoder[1].grup_num, 1);
  EXPECT_EQ(map->tr_grup[1][0].num, 1);
}

TEST_F(Selection, AnOutOfRangeMemberListLinkIsRefused) {
  map->grup_from_assign = 1;
  map->the_real_number_of_traces = kThreads;
  map->tr_grup[1][3].next_dec = 16;
  EXPECT_EXIT(sub_call(m::mapper::init_tr_grups_ctrl, map), testing::ExitedWithCode(1),
              "tr_grup\\[1\\]\\[3\\]\\.next_dec is 16; it must lie in 0 to 15");
}

// Lists built from the thread count follow no links and read no entry past a
// group's members: what the file left there is never read.
TEST_F(Selection, UnreadMemberListFieldsAreLeftAlone) {
  map->grup_from_assign = 0;
  map->the_real_number_of_traces = kThreads;
  map->tr_grup[0][9].next_ifu = 99;
  map->tr_grup[1][15].num = -1;
  EXPECT_EQ(sub_call(m::mapper::init_tr_grups_ctrl, map), 1);
}

TEST_F(Selection, APartitionMayRunAtMost511Ahead) {
  for (const std::int64_t chosen : {511, 512}) {
    SCOPED_TRACE(chosen);
    d->dummy1 = 1;
    d->dummy2 = 0;
    d->dummy3 = chosen;
    EXPECT_EQ(sub_call(m::mapper::check_partition_cnt_ctrl, map), chosen == 511 ? 1 : 0);
    EXPECT_EQ(d->dummy1, chosen == 511 ? 1 : 512);
  }
}

}  // namespace
}  // namespace decode_test
