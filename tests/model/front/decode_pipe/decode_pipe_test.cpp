// The decode pipe of an operation: its timing, the holds of its stages, the
// admission of dispatch groups in the setup stage and the flushes. Each op is
// an agent on its thread's fetch unit that calls the pipe and notes the cycle
// it returned in; a stage agent started first clears the per-cycle
// admission count.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kernel/agents.hpp"
#include "kernel/method.hpp"
#include "kernel/sleep.hpp"
#include "model/common/common.hpp"
#include "model/common/group_wait.hpp"
#include "model/front/decode_pipe/held_sleep.hpp"
#include "model/inventory/steps.hpp"
#include "stats/pending_samples.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

using kernel::Ctx;
using kernel::Task;
using model::inst;
namespace m = model::methods;

constexpr int kThreads = CORVANE_THREADS;
constexpr bool kFour = kThreads == 4;
constexpr std::int64_t S = kFour ? 4 : 5;  // the setup stage
constexpr std::int64_t kAdmissions = kThreads == 2 || kThreads == 8 ? 2 : 1;

std::map<const void*, std::int64_t> returned;  // op -> the cycle its pipe call returned

Task<> pass_pipe(Ctx c) {
  co_await model::call(m::ifetch_unit::decode_pipe_inst, c.object);
  returned[c.data<inst>()] = static_cast<std::int64_t>(model::cycle());
  co_await kernel::wait_for(1 << 30);
}

bool clears_admissions = true;
// When on, the stage agent also stands in for the per-cycle sampler of the
// stall row of stage 1: it notes whether the row has a stall, then clears it.
bool samples_stalls = false;
std::vector<bool> stalls_sampled;

Task<> stage(Ctx c) {
  for (;;) {
    auto* ifu = c.self<model::ifetch_unit>();
    auto* map = static_cast<model::mapper*>(ifu->cmpl.addr);
    if (clears_admissions) map->number_grups_to_dispatch = 0;
    map->last_decode_stage_hold = 0;
    if (samples_stalls) {
      auto& st = *static_cast<model::stat_*>(ifu->stat_.addr);
      model::decode_pipe::note_stalls_sampled();
      stalls_sampled.push_back(model::decode_pipe::stalled_in_cycle(st, 1));
      st.decode_stall[1].count = 0;
    }
    co_await kernel::wait_for(1);
  }
}

int cleaned = 0;
Task<> clean_up_stand_in(Ctx) {
  ++cleaned;
  co_await kernel::end_agent();
}

const bool replaced = model::replace_method_for_test<&pass_pipe>(m::ifetch_unit::flush_px_link_stack_inst) &&
                      model::replace_method_for_test<&stage>(m::ifetch_unit::stage_ctrl) &&
                      model::replace_method_for_test<&clean_up_stand_in>(m::mapper::clean_up_dispatch_inst);

class DecodePipeTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    fixture::ModelUnitTest::SetUp();
    returned.clear();
    cleaned = 0;
    clears_admissions = true;
    samples_stalls = false;
    stalls_sampled.clear();
    ifu_ = instance<model::ifetch_unit>("IFU");
    map_ = instance<model::mapper>("MAP");
    st_ = instance<model::stat_>("OUT");
    st_->scroll_end2 = 0;
    start<model::ctrl>(m::ifetch_unit::stage_ctrl, ifu_);
    run_cycles(3);
  }
  // A no-op (no steering) of thread 0 that calls the pipe in the next cycle.
  inst* op(std::int64_t id, std::int64_t gtag) {
    auto* o = start<inst>(m::ifetch_unit::flush_px_link_stack_inst, ifu_);
    ptr_assign(&kept_.emplace_back(), nullptr, o, header_of(o));
    o->id = id;
    o->gtag = gtag;
    o->noop = 1;
    ptr_assign(&o->my_grup, header_of(o), &map_->grup[0][0], header_of(map_));
    return o;
  }
  std::int64_t next_cycle() const { return static_cast<std::int64_t>(now()); }
  bool returned_from(const inst* o) const { return returned.count(o) != 0; }
  bool marked(std::int64_t stage) const {
    return kThreads == 1 ? ifu_->decode_stage[stage].used != 0 : map_->decode_stage[stage][0].used != 0;
  }
  // A mark cleared wakes the ops it held asleep, as the pipe's own clearing does.
  void set_mark(std::int64_t stage, std::int64_t value) {
    if (kThreads == 1)
      ifu_->decode_stage[stage].used = value;
    else
      map_->decode_stage[stage][0].used = value;
    if (value == 0) model::decode_pipe::wake_held_on(stage);
  }
  // Whether the op's agent sleeps.
  static bool asleep(const inst* o) {
    bool slept = false;
    for (int l = 0; l < kernel::schedule_list_count(); ++l)
      kernel::for_each_agent_of(l, [&](const Agent& a) {
        if (user_part(a.data) == o) slept = a.execute_at_time == kernel::kAsleep;
      });
    return slept;
  }
  void flush_thread(std::int64_t behind) {
    map_->flush[0].on = 1;
    map_->flush[0].id = behind;
    model::wake_flushed_waiters(*map_, 0);
  }

  model::ifetch_unit* ifu_ = nullptr;
  model::mapper* map_ = nullptr;
  model::stat_* st_ = nullptr;
  std::vector<FatPtr> kept_;
};

TEST_F(DecodePipeTest, AnUnheldOpReturnsOneCycleAfterItEntersTheSetupStage) {
  for (std::int64_t bypass : {0, 1}) {
    SCOPED_TRACE(bypass);
    SetUp();
    ifu_->decode_cache_idu_bypass = bypass;
    const std::int64_t T = next_cycle();
    inst* o = op(10, 1);
    run_cycles(S + 2 - bypass);
    ASSERT_TRUE(returned_from(o));
    EXPECT_EQ(returned[o], T + S + 1 - bypass);
    for (std::int64_t k = 0; k < S; ++k) EXPECT_EQ(st_->decode_data[k].count, k < bypass ? 0 : 1) << k;
    EXPECT_EQ(o->x, S);
    EXPECT_FALSE(marked(S));
  }
}

TEST_F(DecodePipeTest, StageCountsTakeTheDecodeSlotAndSkipCrackedMembers) {
  struct Case {
    const char* what;
    std::int64_t slot, etype;
    bool by_stage;
    std::int64_t by_slot;  // the row of the by-slot count, or -1 for none
  };
  const Case cases[] = {
      {"a slot of the table", 3, 0, true, 3},
      {"the table's last slot", 9, 0, true, 9},
      {"a cracked member", 3, 0x20, false, -1},
      {"a negative slot", -1, 0, true, -1},
      {"one past the table", 10, 0, true, -1},
      {"a slot whose low word is a slot of the table", (std::int64_t{1} << 32) + 3, 0, true, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    inst* o = op(10, 1);
    o->groop_slot = k.slot;
    o->etype = k.etype;
    run_cycles(S + 2);
    ASSERT_TRUE(returned_from(o));
    for (std::int64_t s = 0; s < S; ++s) {
      EXPECT_EQ(st_->decode_data[s].count, k.by_stage ? 1 : 0) << s;
      for (std::int64_t r = 0; r < 10; ++r) EXPECT_EQ(st_->POWER_DECODE_STAGE[r][s].count, r == k.by_slot ? 1 : 0);
    }
  }
}

TEST_F(DecodePipeTest, TraceLinesNeedGctDebugAboveOneAndThePrintWindow) {
  struct Case {
    std::int64_t level, window_begin;
    bool lines;
  };
  for (const Case& k : {Case{2, 0, true}, Case{1, 0, false}, Case{2, 1000, false}}) {
    SCOPED_TRACE(k.level * 10000 + k.window_begin);
    SetUp();
    st_->gct_debug = k.level;
    st_->scroll_begin2 = k.window_begin;
    st_->scroll_end2 = k.window_begin + 100;
    inst* o = op(10, 1);
    testing::internal::CaptureStderr();
    run_cycles(S + 2);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(returned_from(o));
    EXPECT_EQ(err.find("id 10 trace 0 in decode pipe [0] ") != std::string::npos, k.lines);
    EXPECT_EQ(err.find("id 10 trace 0 Passed ") != std::string::npos, k.lines);
  }
}

TEST_F(DecodePipeTest, AHeldDispatcherBacksThePipeUp) {
  struct Case {
    std::int64_t stage;
    std::vector<std::int64_t> marks;  // other stages marked
    bool held;
  };
  const std::vector<Case> cases =
      kFour ? std::vector<Case>{{3, {}, true}, {1, {}, false}, {1, {3}, true}, {0, {3}, true}}
            : std::vector<Case>{{4, {}, true}, {2, {4}, true}, {2, {}, false}, {0, {4}, false}, {0, {4, 2}, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.stage);
    SetUp();
    inst* o = op(10, 1);
    run_cycles(k.stage);  // the op moves into stage k.stage
    ASSERT_EQ(o->x, k.stage);
    map_->dispatcher_busy[kThreads == 1 ? 1 : 0].taken = 1;  // any dispatcher with one thread
    for (std::int64_t s : k.marks) set_mark(s, 1);
    run_cycles(1);
    EXPECT_EQ(o->x, k.held ? k.stage : k.stage + 1);
    EXPECT_EQ(st_->decode_stall[k.stage].count, k.held ? 1 : 0);
  }
}

// An op held in a stage polls twice before it sleeps (in the builds whose
// held ops sleep; in the others it polls on), in each stage it is held in.
TEST_F(DecodePipeTest, AHeldOpPollsTwiceInEachStageBeforeItSleeps) {
  inst* o = op(10, 1);
  run_cycles(1);  // the op moves on from stage 0
  for (std::int64_t stage : {1, 2}) {
    SCOPED_TRACE(stage);
    set_mark(stage + 1, 1);
    for (int held = 1; held <= 3; ++held) {
      run_cycles(1);
      ASSERT_EQ(o->x, stage);
      EXPECT_EQ(asleep(o), model::decode_pipe::kPipe.held_ops_sleep && held == 3) << held;
    }
    set_mark(stage + 1, 0);
    run_cycles(1);
    ASSERT_EQ(o->x, stage + 1);
  }
}

TEST_F(DecodePipeTest, ANextStageMarkHoldsTheOp) {
  inst* o = op(10, 1);
  run_cycles(1);
  map_->decode_bypass_active[0].on = 1;
  set_mark(2, 1);
  run_cycles(2);
  EXPECT_EQ(o->x, 1);
  EXPECT_EQ(map_->decode_bypass_active[0].on, kFour ? 1 : 0);
  set_mark(2, 0);
  run_cycles(1);
  EXPECT_EQ(o->x, 2);
}

// An op held in its stage takes the stage's step again every cycle: a stall
// counted in each, the move in the cycle the next stage frees, a flush seen
// in any of them.
TEST_F(DecodePipeTest, AnOpHeldForCyclesTakesTheStepInEach) {
  for (bool flushed : {false, true}) {
    SCOPED_TRACE(flushed);
    SetUp();
    inst* o = op(10, 1);
    run_cycles(1);  // the op moves on from stage 0
    set_mark(2, 1);
    run_cycles(4);
    ASSERT_EQ(o->x, 1);
    stats::add_pending_samples();  // the op sleeps: a reader of the counts has its cycles booked
    EXPECT_EQ(st_->decode_stall[1].count, 4);
    if (flushed) {
      flush_thread(5);
    } else {
      set_mark(2, 0);
    }
    run_cycles(1);
    EXPECT_EQ(o->x, flushed ? 1 : 2);
    EXPECT_EQ(st_->decode_stall[1].count, 4);
    EXPECT_EQ(st_->decode_flush[1].count, flushed ? 1 : 0);
    EXPECT_FALSE(marked(1));
    run_cycles(1);
    EXPECT_EQ(has_agent(o), !flushed);
  }
}

// The op ahead leaving a stage frees the op it held there: in the same cycle,
// since the op behind takes its step after it.
TEST_F(DecodePipeTest, AnOpHeldBehindAnotherMovesInTheCycleTheOneAheadMoves) {
  inst* ahead = op(10, 1);
  run_cycles(1);
  inst* behind = op(11, 2);
  set_mark(3, 1);
  run_cycles(4);
  ASSERT_EQ(ahead->x, 2);
  ASSERT_EQ(behind->x, 1);
  set_mark(3, 0);
  run_cycles(1);
  EXPECT_EQ(ahead->x, 3);
  EXPECT_EQ(behind->x, 2);
}

// A sampler reading the stall row once a cycle sees each held cycle's stall
// once, whether the op polled or slept through it, and a reader asking after
// it finds none left over; the by-slot row counts every held cycle.
TEST_F(DecodePipeTest, EachHeldCycleIsOneStallForTheSamplerAsleepOrNot) {
  samples_stalls = true;
  inst* o = op(10, 1);
  o->groop_slot = 2;
  run_cycles(1);
  set_mark(2, 1);
  run_cycles(6);
  stats::add_pending_samples();
  EXPECT_EQ(st_->POWER_DECODE_STALL[2][1].count, 6);
  set_mark(2, 0);
  run_cycles(3);
  ASSERT_GT(o->x, 2);
  // The readings of the nine cycles from the first held one: each reads the cycle before it.
  const std::vector<bool> read(stalls_sampled.end() - 9, stalls_sampled.end());
  EXPECT_EQ(read, (std::vector<bool>{false, true, true, true, true, true, true, false, false}));
  stats::add_pending_samples();
  EXPECT_EQ(st_->decode_stall[1].count, 0);
  EXPECT_EQ(st_->POWER_DECODE_STALL[2][1].count, 6);
}

TEST_F(DecodePipeTest, ALongMicrocodedSequenceCostsTheNextOpABubble) {
  for (std::int64_t length : {7, 6}) {
    SCOPED_TRACE(length);
    SetUp();
    inst* o = op(10, 1);
    run_cycles(S - 1);  // in the last stage before the setup stage
    map_->ucode[0] = {length, next_cycle() - 1};
    run_cycles(1);
    EXPECT_EQ(o->x, kFour || length <= 6 ? S : S - 1);
  }
}

// The first op of a microcoded sequence notes the sequence's length and its
// cycle as it passes the last stage before the setup stage.
TEST_F(DecodePipeTest, ASequencesFirstOpNotesItsLengthInTheLastStage) {
  inst* o = op(10, 1);
  o->expand_type = 1;
  o->expand_seq = 9;
  run_cycles(S - 1);
  const std::int64_t step = next_cycle();
  run_cycles(1);
  EXPECT_EQ(o->x, S);
  EXPECT_EQ(map_->ucode[0].cnt, 9);
  EXPECT_EQ(map_->ucode[0].xt, step);
}

// A string op whose count register is the XER claims its thread's XER string
// count as it passes stage 2.
TEST_F(DecodePipeTest, AStringOpCountingInTheXerClaimsTheCountInStageTwo) {
  struct Case {
    const char* what;
    std::int64_t expand_seq, opcode, opcode_ext, count_register;
    bool claims;
  };
  const Case cases[] = {
      {"a string load", 1, 31, 533, 404, true},
      {"a string store", 1, 31, 661, 404, true},
      {"another count register", 1, 31, 533, 403, false},
      {"a later op of the sequence", 2, 31, 533, 404, false},
      {"another extended opcode", 1, 31, 534, 404, false},
      {"another opcode", 1, 30, 533, 404, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    inst* o = op(10, 1);
    o->expand_seq = k.expand_seq;
    o->opcode = k.opcode;
    o->opcode_ext = k.opcode_ext;
    o->reg_read_A = k.count_register;
    run_cycles(S + 2);
    ASSERT_TRUE(returned_from(o));
    EXPECT_EQ(map_->mf_xer_id[0].iid, k.claims ? 10 : 0);
    EXPECT_EQ(map_->mf_xer_id[0].gtag, k.claims ? 1 : 0);
  }
}

TEST_F(DecodePipeTest, TheAdmissionsOfACycleAreLimited) {
  struct Case {
    const char* what;
    std::int64_t admitted, last_gtag;
    bool passes;
  };
  const Case cases[] = {
      {"room for another group", kAdmissions - 1, 0, true},
      {"the cycle's admissions are used up", kAdmissions, 0, false},
      {"an op of the group admitted last", kAdmissions, 1, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    inst* o = op(10, 1);
    run_cycles(S);  // the op enters the setup stage in the next cycle
    clears_admissions = false;  // the groups admitted before the op in its cycle
    map_->number_grups_to_dispatch = k.admitted;
    map_->dispatch_gtag = k.last_gtag;
    map_->dispatch_trace = 0;
    ASSERT_FALSE(returned_from(o));
    run_cycles(1);
    EXPECT_EQ(marked(S), !k.passes);
  }
}

TEST_F(DecodePipeTest, AFlushedOpEndsACycleLaterInAStageAndAtOnceInTheSetupStage) {
  inst* in_stage = op(10, 1);
  run_cycles(2);
  flush_thread(5);
  run_cycles(1);
  EXPECT_FALSE(marked(2));
  EXPECT_EQ(st_->decode_flush[2].count, 1);
  EXPECT_TRUE(has_agent(in_stage));
  run_cycles(1);
  EXPECT_FALSE(has_agent(in_stage));

  SetUp();
  inst* no_id = op(0, 1);  // behind any flush, and ended without the wait
  run_cycles(1);
  flush_thread(500);
  run_cycles(1);
  EXPECT_EQ(st_->decode_flush[1].count, 1);
  EXPECT_FALSE(has_agent(no_id));

  SetUp();
  inst* waiting = op(10, 1);
  clears_admissions = false;
  map_->number_grups_to_dispatch = kAdmissions;  // no admission left: it waits in the setup stage
  run_cycles(S + 1);
  ASSERT_EQ(waiting->x, S);
  flush_thread(5);
  run_cycles(1);
  EXPECT_EQ(has_agent(waiting), kFour) << "four threads wait four cycles";
  run_cycles(4);
  EXPECT_FALSE(has_agent(waiting));
  EXPECT_FALSE(marked(S));
}

TEST_F(DecodePipeTest, AFlushedGroupLeaderPastThePipeEndsItsDispatch) {
  inst* o = op(10, 1);
  o->op_number = 0;
  run_cycles(S + 1);  // admitted and steered; it waits a cycle before its last flush test
  ASSERT_FALSE(returned_from(o));
  flush_thread(5);
  run_cycles(1);
  EXPECT_EQ(cleaned, 1);
  EXPECT_EQ(map_->serializer[0].taken, 1);
  EXPECT_EQ(map_->dispatcher_busy[0].taken, 1);
  EXPECT_FALSE(returned_from(o));
}


// A branch leaving the pipe stamps its BIQ entry with the cycle and notes the
// thread's first branch whose guess (direction, or target when taken) differs
// from its traced outcome.
TEST_F(DecodePipeTest, ABranchLeavingThePipeNotesTheFirstWrongGuessOfItsThread) {
  struct Case {
    const char* what;
    std::int64_t taken, guess, biq_target;
    bool noted_before, noted;
  };
  constexpr std::int64_t kIaddr = 0x1000, kTarget = 0x2000;
  const Case cases[] = {
      {"right taken", 1, 1, kTarget, false, false},
      {"right not taken", 0, 0, kIaddr + 4, false, false},
      {"wrong direction", 0, 1, kIaddr + 4, false, true},
      {"wrong target", 1, 1, kTarget + 4, false, true},
      {"a wrong guess already noted", 0, 1, kIaddr + 4, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    st_->wg_ds[0].x = k.noted_before;
    st_->wg_ds_iid = 0;
    const std::int64_t T = next_cycle();
    inst* o = op(10, 1);
    o->br_type = 2;
    o->btag = 3;
    o->iaddr = kIaddr;
    o->target_addr = kTarget;
    o->actually_taken = k.taken;
    ifu_->BIQ[3].guess_taken = k.guess;
    ifu_->BIQ[3].target_addr = k.biq_target;
    run_cycles(S + 2);
    ASSERT_TRUE(returned_from(o));
    EXPECT_EQ(ifu_->BIQ[3].decode_time, T + S);
    EXPECT_EQ(st_->wg_ds[0].x != 0, k.noted || k.noted_before);
    EXPECT_EQ(st_->wg_ds_iid, k.noted ? 10 : 0);
  }
}

TEST_F(DecodePipeTest, ABranchOutcomeOtherThanZeroOrOneIsARuntimeError) {
  inst* o = op(10, 1);
  o->br_type = 2;
  o->actually_taken = 2;
  EXPECT_EXIT(run_until_stop(last_cycle() + S + 2), ::testing::ExitedWithCode(1),
              "RUNTIME_CODE_ERROR\\) code 15 at line");
}

}  // namespace
