// The store-forwarding pipe: its timeline under the extra cycles, the
// result-bus claim and reject, the forwarding copy, the second line of a
// line-crossing load, and the flush tests a prefetch escapes.
#include "tests/model/lsu/forwarding/forward_fixture.hpp"

namespace forward_test {
namespace {

using fx_test::ClearFxIssue;
using fx_test::FlushFxIssue;
using fx_test::SetTargets;
using fx_test::SetUqDealloc;

// The expected cycles in this file are offsets from t, the cycle in which the load enters the
// pipe.
constexpr std::int64_t t = kIssue;
constexpr std::int64_t kHold = kFour ? 1 : 4;  // after the finish, beyond the side's delay

// Each of the three extra-cycle sources is tried alone before all are combined, so a source that
// is dropped or counted twice shows up by itself. With 3, 1 and 1 the finish moves from t + 6 to t
// + 11, and the latency handed to set_dep_load_write from 5 to 10.
TEST_F(ForwardTest, ALoadFinishesAtSixCyclesPlusTheExtraOnesAndCompletesAfterTheSideDelay) {
  struct Case {
    std::int64_t n, e, s;
  };
  for (const Case k : {Case{0, 0, 0}, Case{1, 0, 0}, Case{0, 1, 0}, Case{0, 0, 1}, Case{3, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << "n " << k.n << " e " << k.e << " s " << k.s);
    restart();
    // The extra cycles are set after restart and before the load is injected, so the whole run
    // sees one set of values.
    l1->extra_cache_access_cycles[0].cyc = k.n;
    map->dwyn_extra_cache_access_cycle = k.e;
    st->extra_lsu_load_stage = k.s;
    model::inst& op = forwarded();
    const std::int64_t finish = t + 6 + k.n + k.e + k.s;
    // The last event expected comes at most six cycles after the finish plus the side delay (kHold
    // of 4, plus 2), so ten cycles leave room for it.
    run_until(finish + side_delay() + 10);

    // The bus slot is claimed for t + 3 whatever the extra cycles are; only the finish moves. The
    // slots form a ring of ten, so the full cycle in bbusy_time is what ties a slot to this
    // booking.
    EXPECT_EQ(bus_slot(t + 3).bbusy_time, t + 3);
    EXPECT_EQ(bus_slot(t + 3).bbusy_src, 3);
    EXPECT_EQ(bus_slot(t + 3).count, 1);
    EXPECT_EQ(calls[SetTargets].cycle, t + 1);
    EXPECT_EQ(services[DepLoadWrite].cycle, t + 1);
    EXPECT_EQ(dep_write_w, finish - t - 1);
    EXPECT_EQ(map->load_dep_write[0][finish % 32].xtime, finish);
    EXPECT_EQ(calls[SetUqDealloc].cycle, finish);
    EXPECT_EQ(st->FINISH_SUB[2][0][1].count, 1);
    // The GCT entry is marked one cycle after the hold, and load_complete follows a cycle later.
    // With four threads that is 2 and 3 cycles after the side delay, otherwise 5 and 6.
    EXPECT_EQ(map->cmpl[3].finished[2].xtime, finish + side_delay() + kHold + 1);
    EXPECT_EQ(map->cmpl[3].finished[2].pmu_r, 209);
    EXPECT_EQ(map->cmpl[3].count[0].count, 0);
    EXPECT_EQ(services[LoadComplete].cycle, finish + side_delay() + kHold + 2);
    EXPECT_EQ(op.cmpl_index, 1000);
    EXPECT_EQ(op.pseudo_rename, 1);
    EXPECT_EQ(services[Misaligned].count, 0);
    EXPECT_EQ(st->POWER_LD_ST_FOWARD, 1);
    EXPECT_EQ(st->PMU_LOAD_ST_FOR, 1);
  }
}

TEST_F(ForwardTest, ASlotBookedForTheCycleWithoutAnOwnerIsFreeAndItsCountGoesOn) {
  // The booked cycle matches but the source is 0, so the load may claim the slot. The count then
  // goes from 5 to 6 instead of starting again at 1.
  bus_slot(t + 3) = {t + 3, 0, 5};
  forwarded();
  run_until(t + 2);
  EXPECT_EQ(bus_slot(t + 3).bbusy_src, 3);
  EXPECT_EQ(bus_slot(t + 3).count, 6);
  EXPECT_EQ(calls[SetTargets].count, 1);
}

TEST_F(ForwardTest, ATakenSlotRejectsAPlainLoadAndSendsALineCrossingOneToTheMisalignedCheck) {
  // Source 1 together with the matching cycle makes the slot taken.
  bus_slot(t + 3) = {t + 3, 1, 1};
  model::inst& plain = forwarded();
  run_until(t + 3);
  EXPECT_EQ(st->REJECT_STATS[2][25].count, 1);
  EXPECT_EQ(st->rej_a[45].count, 1);
  EXPECT_EQ(st->rej[45].count, 1);
  EXPECT_EQ(stall(45), 9);
  // The reject falls in the entry cycle itself, one cycle before the targets would be set, so no
  // dependent is told of a result.
  EXPECT_EQ(services[LoadReject].cycle, t);
  EXPECT_EQ(services[LoadReject].x, 4);
  EXPECT_EQ(plain.reject_reason, 4);
  EXPECT_EQ(plain.rejected, 1);
  EXPECT_EQ(fx_test::retry_type, 1);
  EXPECT_EQ(fx_test::retry, 1);
  EXPECT_EQ(calls[SetTargets].count, 0);

  restart();
  bus_slot(t + 3) = {t + 3, 1, 1};
  // State 1 marks the load as line-crossing. The same taken slot now leads to the misaligned
  // check, which sees state 2, and the load still runs on to completion.
  model::inst& crossing = forwarded(1);
  run_until(t + side_delay() + 12);
  EXPECT_EQ(services[Misaligned].cycle, t);
  EXPECT_EQ(services[Misaligned].x, 5);
  EXPECT_EQ(services[Misaligned].z, 2);
  EXPECT_EQ(calls[SetUqDealloc].cycle, t + 1);
  EXPECT_EQ(calls[SetTargets].count, 0);
  EXPECT_EQ(services[LoadReject].count, 0);
  EXPECT_EQ(crossing.cmpl_index, 1000);
}

TEST_F(ForwardTest, ACopyOnlyClaimsTheSlot) {
  // An x of 1 marks the record as a copy, which must leave the targets, the queue entry and the
  // counters to the load itself.
  forwarded(0, 1);
  run_until(t + 12);
  EXPECT_EQ(bus_slot(t + 3).bbusy_src, 3);
  EXPECT_EQ(calls[SetTargets].count + services[DepLoadWrite].count + calls[SetUqDealloc].count, 0);
  EXPECT_EQ(st->POWER_LD_ST_FOWARD + st->PMU_LOAD_ST_FOR, 0);
  EXPECT_EQ(operation_agents(), 0);

  restart();  // a copy meeting a taken slot ends at once, rejecting nothing
  bus_slot(t + 3) = {t + 3, 1, 1};
  forwarded(0, 1);
  run_until(t + 1);
  EXPECT_EQ(operation_agents(), 0);
  EXPECT_EQ(services[LoadReject].count + st->REJECT_STATS[2][25].count, 0);
}

TEST_F(ForwardTest, ALineCrossingLoadReadsItsSecondLineBeforeTheMisalignedCheck) {
  struct Case {
    const char* name;
    bool hit;
  };
  for (const Case k : {Case{"second line in the L1", true}, Case{"second line missing", false}}) {
    SCOPED_TRACE(k.name);
    restart();
    st->inf_DL1 = 0;
    model::inst& op = load_record();
    op.addr_end = 0x1087;  // into the next line
    op.addr_b = 7;
    if (k.hit) {
      auto& way = l1->dir[((0x1000 >> 7) + 1) % std::size(l1->dir)][3];
      way = {};
      way.valid = 1;
      way.tstamp = 1;
      // The upper tag has to equal the load's addr_b of 7 as well as the line number, or the way
      // would not hit.
      way.tag2 = 7;
      way.tag = 0x1087 >> 7;
    }
    op.state = 1;
    T_inject(&op, fxu, model::method_fn(m::fx_unit::load_store_forward_inst), 1.0);
    run_until(t + 8);
    EXPECT_EQ(services[BankRequest].count, k.hit ? 1 : 0);
    if (k.hit) {
      EXPECT_EQ(services[BankRequest].cycle, t + 4);
      EXPECT_EQ(services[BankRequest].z, 10000);
      EXPECT_EQ(op.repl_slot, 3);
      EXPECT_EQ(op.addr, 0x1080);
      EXPECT_EQ(l1->load_reads_cache_time[(t + 5) % 20].xtime, t + 5);
    }
    // The check comes at t + 5 on a hit and on a miss alike; only the state it sees tells them
    // apart.
    EXPECT_EQ(services[Misaligned].cycle, t + 5);
    EXPECT_EQ(services[Misaligned].z, k.hit ? 1 : 2);
  }
}

// No directory way is filled here, so the hit can come only from inf_DL1.
TEST_F(ForwardTest, AnInfiniteL1HitsTheSecondLineInWayZero) {
  st->inf_DL1 = 1;
  model::inst& op = load_record();
  op.addr_end = 0x1087;
  op.state = 1;
  T_inject(&op, fxu, model::method_fn(m::fx_unit::load_store_forward_inst), 1.0);
  run_until(t + 8);
  EXPECT_EQ(services[BankRequest].count, 1);
  EXPECT_EQ(op.repl_slot, 0);
}

TEST_F(ForwardTest, APrefetchEscapesTheEarlyFlushTestsButNotTheFinish) {
  // The flush is already on when the load enters, so the demand load ends at t + 1 and gives back
  // its LRQ entry before setting targets.
  flush_thread();
  model::inst& demand = forwarded();
  run_until(t + 3);
  EXPECT_EQ(calls[FlushFxIssue].cycle, t + 1);
  EXPECT_EQ(l1->LRQ[5].iid, 0);
  EXPECT_EQ(calls[SetTargets].count, 0);
  EXPECT_EQ(demand.cmpl_index, 3);

  restart();
  flush_thread();
  model::inst& prefetch = load_record();
  prefetch.prefetch = 1;
  T_inject(&prefetch, fxu, model::method_fn(m::fx_unit::load_store_forward_inst), 1.0);
  run_until(t + 10);
  EXPECT_EQ(services[DepLoadWrite].cycle, t + 1);
  EXPECT_EQ(calls[SetTargets].count, 0);  // a prefetch has no targets
  // The prefetch meets the flush only at its finish, t + 6, and so never reaches the queue
  // release.
  EXPECT_EQ(calls[FlushFxIssue].cycle, t + 6);
  EXPECT_EQ(calls[SetUqDealloc].count, 0);
  EXPECT_EQ(operation_agents(), 0);
}

TEST_F(ForwardTest, AFlushDuringTheHoldGivesBackTheLrqEntryAndEndsTheLoad) {
  model::inst& op = forwarded();
  run_until(t + 6);
  EXPECT_EQ(calls[SetUqDealloc].cycle, t + 6);
  flush_thread();  // seen from the hold's first cycle
  run_until(t + 40);
  EXPECT_EQ(services[LoadComplete].count, 0);
  // A load that is already past its finish ends without the issue clean-up that the earlier flush
  // tests call.
  EXPECT_EQ(calls[FlushFxIssue].count, 0);
  EXPECT_EQ(l1->LRQ[5].iid, 0);
  EXPECT_EQ(operation_agents(), 0);
  EXPECT_EQ(op.cmpl_index, 3);
}

TEST_F(ForwardTest, AnExtraCacheAccessCycleOtherThanZeroOrOneIsRuntimeErrorFifteen) {
  map->dwyn_extra_cache_access_cycle = 2;
  forwarded();
  // The death test runs the load in a child process, so the exit with status 1 does not end the
  // test program.
  EXPECT_EXIT(run_until_stop(t + 6), ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

}  // namespace
}  // namespace forward_test
