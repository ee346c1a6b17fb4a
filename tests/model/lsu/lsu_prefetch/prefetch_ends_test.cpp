// The ends of a prefetch operation: the L1 hit with its stream-kill rule, the
// reject limit, and the earlier L1-hit check with its own directory look-up.
#include <unistd.h>

#include "tests/model/lsu/lsu_prefetch/lsu_prefetch_fixture.hpp"

namespace lsu_prefetch_test {
namespace {

// Puts one prefetch operation at a time through the three methods that can end it and checks what
// each takes back from the machine and the stream. Through sub_call the fixture's load pipe makes
// the call, so z tells the result: 1 when the call returned, 0 when the operation ended inside it.
// An ended operation lowers the count of machine 1, while its stream is killed or aged under
// certain rules only. Counters and the machine count carry over between rows and are compared with
// values read just before; live_stream() restores the stream.
class PrefetchEnds : public LsuPrefetchTest {
 protected:
  void SetUp() override {
    LsuPrefetchTest::SetUp();
    l1->L1_prefetch_machine[1].count = 3;
  }
  void live_stream() {
    stream().valid = 1;
    stream().tstamp = 50;
    stream().L1_hit_L1 = 1;
  }
  model::Tessel_prq_tag& stream() { return l1->tessel_prq[3]; }
  bool ended(const model::inst& op) const { return op.z == 0 && !has_agent(&op); }
};

TEST_F(PrefetchEnds, AnL1HitEndsTheOperationAndKillsItsStreamByTheRule) {
  const std::int64_t addrs[] = {0x1000, 0x1060, 0x1080, 0x1180};
  const bool killed[4][4] = {{false, false, false, false},
                             {true, true, true, true},
                             {true, true, true, true},
                             {true, true, false, false}};  // only the first line of a 512-byte block
  for (std::int64_t rule = 0; rule < 4; ++rule)
    for (int a = 0; a < 4; ++a) {
      SCOPED_TRACE(testing::Message() << "rule " << rule << " addr " << std::hex << addrs[a]);
      st->kill_prefetch_in_L1D = rule;
      live_stream();
      const std::int64_t kind = a % 2 == 0 ? 2 : 5;  // an L1 and an L2 touch
      const std::int64_t l1_touches = fdcp(33), l2_touches = fdcp(135), kills = fdcp(118);
      const std::int64_t count = machine_count();
      model::inst& op = operation(kind);
      op.addr = addrs[a];
      if (a == 3) {
        // Started without the load pipe, the operation keeps its initial z of -1, which is why the
        // check below asks for a z other than 1 and not for 0.
        start_agent(m::fx_unit::prefetch_hit_L1_inst, op);  // the pipe's frame replaced by it
        run_cycles(1);
      } else {
        sub_call(m::fx_unit::prefetch_hit_L1_inst, op);
      }
      EXPECT_FALSE(has_agent(&op));
      EXPECT_NE(op.z, 1);
      EXPECT_EQ(machine_count(), count - 1);
      EXPECT_EQ(fdcp(33), l1_touches + (kind == 2 ? 1 : 0));
      EXPECT_EQ(fdcp(135), l2_touches + (kind == 5 ? 1 : 0));
      const bool kill = killed[rule][a];
      EXPECT_EQ(fdcp(118), kills + (kill ? 1 : 0));
      EXPECT_EQ(stream().valid, kill ? 0 : 1);
      EXPECT_EQ(stream().tstamp, kill && !kFour ? 0 : 50);
    }
}

TEST_F(PrefetchEnds, AKillRuleOutsideZeroToThreeStopsTheRun) {
  st->kill_prefetch_in_L1D = 4;
  model::inst& op = operation();
  start_pipe(m::fx_unit::prefetch_hit_L1_inst, op);
  EXPECT_EXIT(run_until_stop(100), ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

TEST_F(PrefetchEnds, AnOperationOfNoMachineOrStreamStopsTheRunRatherThanWriteOutsideTheTables) {
  struct Case {
    const char* name;
    std::int64_t myslot, stream;
  };
  for (const Case& k : {Case{"machine 4", 4, 3}, Case{"stream -1", 1, -1}}) {
    SCOPED_TRACE(k.name);
    // Rule 1 killed at each address tried above, so the call needs the stream's index as well as
    // the machine's.
    st->kill_prefetch_in_L1D = 1;
    model::inst& op = operation();
    op.myslot = k.myslot;
    op.stream = k.stream;
    start_pipe(m::fx_unit::prefetch_hit_L1_inst, op);
    // EXPECT_EXIT runs the cycles in a child process; in this one time stands still and the
    // operation stays queued.
    EXPECT_EXIT(run_until_stop(100), ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
    op.myslot = 1;  // the operation is still waiting here: it ends well in the next row's run
    op.stream = 3;
  }
}

TEST_F(PrefetchEnds, TheRejectPastTheLimitEndsTheOperationButNotItsStream) {
  const std::int64_t limit = kFour ? 14 : 30;
  live_stream();
  model::inst& op = operation();
  // The same record goes through each time, so reject_me adds up: with a limit of 30, rejects 1 to
  // 30 return and number 31 ends the operation.
  for (std::int64_t n = 1; n <= limit; ++n) {
    sub_call(m::fx_unit::check_prefetch_reject_limit_inst, op);
    ASSERT_EQ(op.z, 1) << "reject " << n << " goes on in the pipe";
  }
  EXPECT_EQ(op.reject_me, limit);
  EXPECT_EQ(fdcp(134), 0);
  EXPECT_EQ(machine_count(), 3);

  sub_call(m::fx_unit::check_prefetch_reject_limit_inst, op);
  EXPECT_TRUE(ended(op));
  EXPECT_EQ(op.reject_me, limit + 1);
  EXPECT_EQ(fdcp(134), 1);
  EXPECT_EQ(machine_count(), 2);
  EXPECT_EQ(stream().valid, 1);
  EXPECT_EQ(stream().tstamp, 50);
}

class OldL1Check : public PrefetchEnds {
 protected:
  static constexpr std::int64_t kAddr = 0x12345680, kAddrB = 7, kXaddrA = 0x2a80;  // set 0x15 (0x15 with 32 sets)
  // The operation's line in way 3 of its set; way 1 holds it with another
  // high address word.
  void line_in_L1() {
    // The set comes from xaddr_a and the tag from addr: 0x2a80 >> 7 is 0x55, hence set 0x15,
    // whereas addr's own line bits would give 0x2d, or 0x0d with 32 sets.
    auto& set = l1->dir[(kXaddrA >> 7) & (kFour ? 0x1f : 0x3f)];
    for (int w : {1, 3}) set[w] = {};
    for (int w : {1, 3}) {
      set[w].tag = (kAddr >> 7) & 0x1ffffff;
      set[w].valid = 1;
      set[w].tstamp = 9;
      // Way 1 differs in tag2 alone, so a look-up that ignored tag2 would match it too.
      set[w].tag2 = w == 3 ? kAddrB : kAddrB + 1;
    }
  }
  model::inst& checked(std::int64_t kind = 2) {
    model::inst& op = operation(kind);
    op.addr = kAddr;
    op.addr_b = kAddrB;
    op.xaddr_a = kXaddrA;
    op.repl_slot = -1;
    sub_call(m::fx_unit::old_L1D_prefetching_check_inst, op);
    return op;
  }
};

TEST_F(OldL1Check, AHitEndsTheOperationByTheKillRuleAMissGoesOn) {
  struct Case {
    std::int64_t rule;
    bool hit;
    bool ends;
    std::int64_t valid, tstamp, hit_mark;  // the stream afterwards
  };
  const std::int64_t aged = kFour ? 50 : 0;
  // A hit under rule 0 goes on; under rule 1 it ends the operation and leaves the stream alone,
  // under rule 2 it also invalidates the stream, and under rule 3 the stream stays valid but is
  // aged, unless there are four threads. A miss changes the stream under rule 2 alone, by clearing
  // L1_hit_L1.
  const Case cases[] = {
      {0, true, false, 1, 50, 1},     {1, true, true, 1, 50, 1},  {1, false, false, 1, 50, 1},
      {2, true, true, 0, aged, 1},    {2, false, false, 1, 50, 0}, {3, true, true, 1, aged, 1},
      {3, false, false, 1, 50, 1},
  };
  st->d_prefetch_select = 2;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "rule " << k.rule << (k.hit ? " hit" : " miss"));
    st->kill_prefetch_in_L1D = k.rule;
    live_stream();
    // Each miss row follows a hit row, so way 1 is still valid with the wrong tag2 and must not
    // count as a hit.
    if (k.hit) line_in_L1(); else l1->dir[(kXaddrA >> 7) & (kFour ? 0x1f : 0x3f)][3].valid = 0;
    const std::int64_t hits = fdcp(31), killed = fdcp(33), count = machine_count();
    const model::inst& op = checked();
    EXPECT_EQ(op.z, k.ends ? 0 : 1);
    EXPECT_EQ(op.repl_slot, k.hit ? 3 : -1);
    EXPECT_EQ(fdcp(31), hits + (k.hit ? 1 : 0));
    EXPECT_EQ(fdcp(33), killed + (k.ends ? 1 : 0));
    EXPECT_EQ(machine_count(), count - (k.ends ? 1 : 0));
    EXPECT_EQ(stream().valid, k.valid);
    EXPECT_EQ(stream().tstamp, k.tstamp);
    EXPECT_EQ(stream().L1_hit_L1, k.hit_mark);
    EXPECT_EQ(op.u, k.rule == 1 && k.hit ? 1 : 0);
  }
}

TEST_F(OldL1Check, OnlyAnL1TouchLooksAndTheFirstSelectionOnlyCounts) {
  line_in_L1();
  // Rule 2 would end the operation under selection 2; under 1 the hit is found and counted, and
  // the call returns with the machine count still 3.
  st->kill_prefetch_in_L1D = 2;
  st->d_prefetch_select = 1;
  model::inst& counted = checked();
  EXPECT_EQ(counted.z, 1);
  EXPECT_EQ(counted.repl_slot, 3);
  EXPECT_EQ(fdcp(31), 1);
  EXPECT_EQ(machine_count(), 3);

  model::inst& l2_touch = checked(5);
  EXPECT_EQ(l2_touch.z, 1);
  EXPECT_EQ(l2_touch.repl_slot, -1);
  EXPECT_EQ(fdcp(31), 1);

  // Built by hand because checked() makes the call before a caller could set lwarx.
  model::inst& reserving = operation();
  reserving.lwarx = 1;
  reserving.addr = kAddr;
  reserving.addr_b = kAddrB;
  reserving.xaddr_a = kXaddrA;
  reserving.repl_slot = -1;
  sub_call(m::fx_unit::old_L1D_prefetching_check_inst, reserving);
  EXPECT_EQ(reserving.repl_slot, -1);  // a load-and-reserve never hits here
}

TEST_F(OldL1Check, ASelectionOtherThanOneOrTwoStopsTheRun) {
  st->d_prefetch_select = 0;
  model::inst& op = operation();
  start_pipe(m::fx_unit::old_L1D_prefetching_check_inst, op);
  EXPECT_EXIT(run_until_stop(100), ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

}  // namespace
}  // namespace lsu_prefetch_test
