// The reload agent: the match with the thread's request, the port claim and
// write cycle, the wake of the group that waits for the sector, the
// directory write and install, the miss counts and the retirement of the
// request.
#include "tests/model/front/reload/reload_fixture.hpp"

namespace reload_test {
namespace {

using model::reload::kReload;

// Sectors are handed over in this cycle, so the earliest write falls in cycle 11. The request
// dates from kAsked = 4, which makes the wait that the miss counts add up 11 - 4 = 7 cycles.
constexpr std::int64_t kNow = 10;

class WriteMachine : public ReloadTest {
 protected:
  // The latest cycle whose write slot holds the sector's address (0: none).
  std::int64_t write_cycle(std::int64_t sector) const {
    // Slots are matched by the sector's real address, for example 0x45060 for sector 3, and all of
    // them are scanned, so a test needs no idea of which slot was claimed. Real write cycles are
    // above 0, which leaves 0 free to mean that nothing was written.
    std::int64_t latest = 0;
    for (const model::Wr_rd_block_tag& b : ic->wr_rd_block[1])
      if (b.addr == kReal + 32 * sector && b.xt > latest) latest = b.xt;
    return latest;
  }
};

TEST_F(WriteMachine, TwoSectorsOfOneCycleAreWrittenInConsecutiveCycles) {
  model::Gps_req_tag& q = request();
  // Both agents start in cycle 10. The first takes the write of cycle 11 and the second has to
  // move on to 12. A sector's status goes from 0 to 1 when its return is accepted and to 2 when it
  // is written, which is why sector 3 still shows 1 in cycle 11.
  returned(kNow, {&sector(0, 1), &sector(0, 3)});
  EXPECT_EQ(ic->icache_access_cycle, kNow);
  EXPECT_EQ(q.sector[1].status, 1);
  EXPECT_EQ(q.sector[3].status, 1);
  EXPECT_EQ(ifu->ifetch_gps_requests, 0);
  run_until(kNow + 1);
  EXPECT_EQ(q.sector[1].status, 2);
  EXPECT_EQ(q.sector[3].status, 1);
  run_until(kNow + 2);
  EXPECT_EQ(q.sector[3].status, 2);
  EXPECT_EQ(write_cycle(1), kNow + 1);
  EXPECT_EQ(write_cycle(3), kNow + 2);
  EXPECT_EQ(st->POWER_ICACHE_WRITE[0].count, 2);
  const model::Dir3_tag& w = set_of()[kL1iWays - 1];  // the victim of an empty set
  EXPECT_EQ(w.sector[1].valid, 1);
  EXPECT_EQ(w.sector[3].valid, 1);
  EXPECT_EQ(w.sector[0].valid, 0);
  EXPECT_EQ(q.valid, 1);
}

TEST_F(WriteMachine, OnlyAnInvalidationWritingTheArrayDelaysTheWrite) {
  for (const std::int64_t type : {0, 2}) {
    restart();
    model::Gps_req_tag& q = request();
    // The booking sits in the slot of cycle 11, the one the write would take. With type 0 the
    // write still happens in 11; with type 2 it moves to 12.
    ic->wr_rd_block[0][(kNow + 1) % 20] = {.xt = kNow + 1, .type = type};
    returned(kNow, {&sector(0, 2)});
    run_until(kNow + 2);
    EXPECT_EQ(write_cycle(2), type == 2 ? kNow + 2 : kNow + 1) << type;
    EXPECT_EQ(q.sector[2].status, 2) << type;
  }
}

TEST_F(WriteMachine, FourWrittenSectorsCompleteTheRequest) {
  model::Gps_req_tag& q = request();
  returned(kNow, {&sector(0, 0), &sector(0, 1), &sector(0, 3)});
  run_until(kNow + 3);
  EXPECT_EQ(q.valid, 1);
  EXPECT_EQ(q.sector[2].status, 0);
  for (int s : {0, 1, 3}) EXPECT_EQ(q.sector[s].status, 2) << s;
  const model::Dir3_tag& w = set_of()[kL1iWays - 1];
  EXPECT_EQ(w.sector[2].valid, 0);
  // The first three sectors were written in cycles 11, 12 and 13. This one completes the line in
  // 15: the request goes to valid 2 and its sector statuses return to 0, while the way installed
  // by the first sector is used again and ends with four valid sectors.
  returned(kNow + 4, {&sector(0, 2)});
  run_until(kNow + 5);
  EXPECT_EQ(q.valid, 2);
  for (const model::Status_tag& s : q.sector) EXPECT_EQ(s.status, 0);
  for (const model::Valid_tag& s : w.sector) EXPECT_EQ(s.valid, 1);
  EXPECT_EQ(clears.size(), 1u);  // one install
}

TEST_F(WriteMachine, ASectorWithoutItsOutstandingRequestIsDropped) {
  const struct {
    const char* why;
    void (*set)(model::Gps_req_tag&);
  } cases[] = {
      {"no request", [](model::Gps_req_tag& q) { q.valid = 0; }},
      {"complete", [](model::Gps_req_tag& q) { q.valid = 2; }},
      {"touch", [](model::Gps_req_tag& q) { q.touch = 1; }},
      {"other tag", [](model::Gps_req_tag& q) { q.itag = kTag + 1; }},
      {"other line", [](model::Gps_req_tag& q) { q.r_addr_aa = kReal + 128; }},
      {"other real word", [](model::Gps_req_tag& q) { q.r_addr_bb = kRealB + 1; }},
  };
  for (const auto& c : cases) {
    restart();
    // Each case spoils one condition of the match in an otherwise matching request, after
    // request() has marked the entry as live. restart() comes first so that no case sees the
    // counts or directory of the one before.
    c.set(request());
    returned(kNow, {&sector(0, 0)});
    run_until(kNow + 2);
    // An accepted sector would have left kNow here, so 0 shows that the drop comes before the port
    // claim.
    EXPECT_EQ(ic->icache_access_cycle, 0) << c.why;
    EXPECT_EQ(st->POWER_ICACHE_WRITE[0].count, 0) << c.why;
    for (int w = 0; w < kL1iWays; ++w) EXPECT_EQ(set_of()[w].tstamp, 0) << c.why;
  }
}

TEST_F(WriteMachine, TheSectorAWaitingGroupNeedsWakesItOtherSectorsDoNot) {
  model::Gps_req_tag& q = request();
  // With the turn on the write cycle, only the sector number can keep the group asleep: offset
  // 0x48 is 72, and 72 / 32 gives sector 2, not the returned sector 0.
  st->trace_ifetch_time[0].xt = kNow + 1;  // the thread's fetch turn is the write cycle
  Group& g = waiting(0, 4, kEa + 0x48);      // sector 2
  returned(kNow, {&sector(0, 0)});
  run_until(kNow + 2);
  EXPECT_EQ(g.stager_valid_time, 0);
  EXPECT_EQ(g.schedule, 0);
  EXPECT_EQ(q.used, 0);

  st->trace_ifetch_time[0].xt = kNow + 4;
  returned(kNow + 3, {&sector(0, 2)});
  EXPECT_EQ(g.schedule, 1);  // marked as about to resume when the sector arrives
  run_until(kNow + 4);
  // The group wakes in the write cycle, 14, and its data is valid one cycle later. The address
  // read is booked for the same cycle 15, in slot 15 % 10 = 5.
  EXPECT_EQ(g.stager_valid_time, kNow + 5);
  EXPECT_EQ(q.used, 1);
  EXPECT_EQ(ifu->ifar_read[(kNow + 5) % 10].xt, kNow + 5);
  EXPECT_EQ(ifu->ifar_read[(kNow + 5) % 10].iaddr, kEa + 0x48);
  // The hold counts from the wake cycle, 14. Its length here depends on the build, whereas the
  // next test, which wakes on sector 1, expects a fixed 4.
  EXPECT_EQ(ifu->block_ifar_after_bypass_xt, kNow + 4 + kReload.even_sector_hold);
  EXPECT_EQ(st->BHT_ACC[0].count, 1);
  // The way the fetch was served from counts its 64-byte half and its use.
  const model::Dir3_tag& w = set_of()[kL1iWays - 1];
  // Offset 72 lies in the second 64-byte half, hence index 1.
  EXPECT_EQ(w.line64[1].hit, 1);
  EXPECT_EQ(w.line64[0].hit, 0);
  // The install had set the age to 11; serving the group moves it to 14.
  EXPECT_EQ(w.tstamp, kNow + 4);
}

TEST_F(WriteMachine, OffItsFetchTurnTheGroupWakesAtTheFirstFreeTurn) {
  request();
  Group& g = waiting(0, 4, kEa + 0x20);  // sector 1
  // The sector is written in cycle 11, off the turn. This booking spoils the turn of cycle 13, so
  // the group sleeps on until the turn of cycle 15 and its data is valid in 16.
  ic->wr_rd_block[0][(kNow + 3) % 20].xt = kNow + 3;  // a booking in the first turn
  st->trace_ifetch_time[0].xt = kNow + 3;
  returned(kNow, {&sector(0, 1)});
  run_until(kNow + 3);
  if (kReload.single_thread) {  // one thread wakes in the write cycle
    EXPECT_EQ(g.stager_valid_time, kNow + 2);
    return;
  }
  EXPECT_EQ(g.stager_valid_time, 0);
  st->trace_ifetch_time[0].xt = kNow + 5;
  run_until(kNow + 5);
  EXPECT_EQ(g.stager_valid_time, kNow + 6);
  EXPECT_EQ(ifu->block_ifar_after_bypass_xt, kNow + 5 + 4);
  // The wake agent has ended with the wake.
  EXPECT_EQ(agents_with_data(model::ref::kTypeId), 0);
}

TEST_F(WriteMachine, TheWakeAgentEndsWhenTheThreadStopsWaiting) {
  if (kReload.single_thread) GTEST_SKIP() << "one thread has no wake agent";
  request();
  Group& g = waiting(0, 4, kEa);
  returned(kNow, {&sector(0, 0)});
  run_until(kNow + 2);
  // waiting() had set the state to 7. The turn of cycle 13 is free, so the changed state alone
  // keeps the group from waking, and the agent must end rather than poll on.
  ifu->fetch_state = 0;  // a redirect
  st->trace_ifetch_time[0].xt = kNow + 3;
  run_until(kNow + 3);
  EXPECT_EQ(g.stager_valid_time, 0);
  EXPECT_EQ(agents_with_data(model::ref::kTypeId), 0);
}

TEST_F(WriteMachine, TheGroupTakesItsDataSourceFromTheFirstSectorThatServesIt) {
  const struct {
    std::int64_t page_size, preset, source;
  } cases[] = {{0, 0, 0}, {2, 0, 3}, {5, 0, 2}, {6, 0, 4}, {8, 0, 5}, {5, 3, 3}};
  // The source is derived from the sector's page_size, for example 5 gives 2. The last case
  // presets 3, which stays although page_size 5 would give 2: a source already set is not
  // overwritten.
  for (const auto& c : cases) {
    restart();
    request();
    Group& g = waiting(0, 4, kEa);
    g.i_data_src = c.preset;
    st->trace_ifetch_time[0].xt = kNow + 1;
    model::ref& r = sector(0, 0);
    r.page_size = c.page_size;
    returned(kNow, {&r});
    run_until(kNow + 1);
    EXPECT_EQ(g.i_data_src, c.source) << c.page_size << " " << c.preset;
  }
}

TEST_F(WriteMachine, ADemandLineCountsOneMissOnItsAllocatingSector) {
  const struct {
    std::int64_t demandx, source, column, total;
  } cases[] = {{1, 1, 16, 13}, {1, 5, 15, 12}, {1, 4, 17, 14}, {1, 17, 18, 15}, {0, 1, 16, 13}};
  // The sector's sub_id picks the columns, and column 19 counts a miss of any of these sources.
  // The second sector, written in cycle 12, adds neither a count nor time. With demandx 0 the
  // expected counts are all 0.
  for (const auto& c : cases) {
    restart();
    request(0, 0, c.demandx);
    model::ref& first = sector(0, 0);
    model::ref& second = sector(0, 1);
    first.sub_id = second.sub_id = c.source;
    returned(kNow, {&first, &second});
    run_until(kNow + 2);
    const std::int64_t n = c.demandx;
    EXPECT_EQ(st->POWER_ICACHE_STATS[0][c.column].count, n) << c.source;
    EXPECT_EQ(st->total_if_miss[c.total].count, n) << c.source;
    EXPECT_EQ(st->total_if_miss_w_time[c.total].count, n * (kNow + 1 - kAsked)) << c.source;
    EXPECT_EQ(st->total_if_miss[19].count, n) << c.source;
    EXPECT_EQ(st->total_if_miss_w_time[19].count, n * (kNow + 1 - kAsked)) << c.source;
  }
}

TEST_F(WriteMachine, APrefetchedLineInAnOccupiedWayKeepsTheVictimsAge) {
  request();
  for (int w = 0; w < kL1iWays; ++w) occupied(w, 50 + w);
  // Age 5 against 51 and more makes way 0 the victim. Keeping that age, instead of taking 11,
  // leaves the prefetched line first in line for replacement.
  model::Dir3_tag& victim = occupied(0, 5);
  victim.i_prefetch = 1;
  victim.line64[1].hit = 3;
  model::ref& r = sector(0, 2);
  r.prefetch = 1;
  returned(kNow, {&r});
  run_until(kNow + 1);
  EXPECT_EQ(victim.tstamp, 5);
  EXPECT_EQ(victim.tag1, model::fetch::l1i_real_tag_of(kReal));
  EXPECT_EQ(victim.tag2, kRealB);
  EXPECT_EQ(victim.ea_tag, model::fetch::l1i_ea_tag_of(kEa));
  EXPECT_EQ(victim.i_prefetch, 1);
  EXPECT_EQ(victim.iid, 900);
  EXPECT_EQ(victim.trace_ic, 0);
  EXPECT_EQ(victim.line64[1].hit, 0);
  EXPECT_EQ(victim.sector[2].valid, 1);
  EXPECT_EQ(st->line64[0][1][1].count, 1);  // the victim: prefetched, one half used
  EXPECT_EQ(st->IC[0][0][11].count, 1);
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_EQ(clears[0].cycle, kNow + 1);
  // The evicted address is rebuilt from the old EA tag, 0x5 << 7 = 0x280, so it has to be taken
  // before the install overwrites the tag.
  EXPECT_EQ(clears[0].evicted, 0x5 << 7);
  EXPECT_EQ(clears[0].object, model::deref<model::fx_unit>(ifu->fxu1));
}

TEST_F(WriteMachine, AnEmptyVictimTakesTheWriteCycleAsItsAge) {
  request();
  returned(kNow, {&sector(0, 0)});
  run_until(kNow + 1);
  const model::Dir3_tag& w = set_of()[kL1iWays - 1];
  EXPECT_EQ(w.tstamp, kNow + 1);
  EXPECT_EQ(w.i_prefetch, 0);
  EXPECT_EQ(st->IC[0][0][10].count, 1);
  EXPECT_EQ(clears.size(), 1u);  // an empty victim starts the clear too
  // An empty way held no line, so no eviction is added to the usage counts.
  EXPECT_EQ(st->line64[0][0][0].count, 0);
}

TEST_F(WriteMachine, OneThreadTakesItsLineUnderAnotherMaskInsteadOfInstallingIt) {
  if (!kReload.single_thread) GTEST_SKIP() << "one thread only";
  request();
  // The line is already present, but under mask 0b10. The reload adds the thread's bits to that
  // way and validates the sector there; with no victim, no clear starts and the age stays 6.
  model::Dir3_tag& w = set_of()[2];
  w.tag1 = model::fetch::l1i_real_tag_of(kReal);
  w.tag2 = kRealB;
  w.ea_tag = model::fetch::l1i_ea_tag_of(kEa);
  w.tstamp = 6;
  w.trace_field = 0b10;  // not the thread's mask
  returned(kNow, {&sector(0, 3)});
  run_until(kNow + 1);
  EXPECT_EQ(w.trace_field, 0b10 | ic->thread[0].bits);
  EXPECT_EQ(w.sector[3].valid, 1);
  EXPECT_EQ(w.tstamp, 6);
  EXPECT_EQ(st->IC[0][0][12].count, 1);
  EXPECT_EQ(st->total_if_miss[19].count, 1);  // a miss for the thread's mask all the same
  EXPECT_TRUE(clears.empty());
  for (int k = 0; k < kL1iWays; ++k)
    if (k != 2) EXPECT_EQ(set_of()[k].tstamp, 0) << k;
}

// A model method has to be awaited inside an agent, so the test passes the method id in through
// `pending` and reads the result from `answer` once the agent has run.
inline model::MethodId pending{0};
inline std::int64_t answer = -1;
kernel::Task<> caller(kernel::Ctx c) { answer = co_await model::call(pending, c.object); }
const bool caller_registered =
    kernel::register_method<&caller>(kernel::type_id::ifetch_unit, "reload_test_caller", kernel::type_id::ref, 990242);

TEST_F(WriteMachine, ATwoSectorReturnNamesThePartnerSectorOfItsHalf) {
  const struct {
    std::int64_t source, sector, partner;
  } cases[] = {{1, 0, 1}, {1, 2, 3}, {5, 3, 2}, {5, 1, 0}, {4, 1, -1}, {11, 1, -1}};
  // The partner is the other sector of the same 64-byte half: 0 with 1, 2 with 3. Sources 4 and 11
  // name none, and then the preset -1 must survive.
  for (const auto& c : cases) {
    model::ref& r = sector(0, c.sector);
    r.sub_id = c.source;
    r.a = -1;
    pending = m::ifetch_unit::check_2nd_sector_ref;
    T_inject(&r, ifu, &kernel::MethodOf<&caller>::entry, 1.0);
    run_cycles(1);
    const bool named = kReload.second_sector && c.partner >= 0;
    EXPECT_EQ(answer, named ? 1 : 0) << c.source << " " << c.sector;
    EXPECT_EQ(r.a, named ? c.partner : -1) << c.source << " " << c.sector;
  }
}

using WriteMachineDeathTest = WriteMachine;

TEST_F(WriteMachineDeathTest, ValuesOutsideTheModelledRangeAreRuntimeErrors) {
  // A demandx of 2 already stops the run in the cycle of the return. The redirection happens
  // inside the statement, so it affects only the child process of the death test.
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        request(0, 0, 2);
        returned(kNow, {&sector(0, 0)});
      },
      ::testing::ExitedWithCode(1), "code 15");
  // A sub_id of 3 is noticed only when the sector is written, so this run has to go on to cycle
  // 11.
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        request();
        model::ref& r = sector(0, 0);
        r.sub_id = 3;
        returned(kNow, {&r});
        run_until(kNow + 1);
      },
      ::testing::ExitedWithCode(1), "code 15");
}

}  // namespace
}  // namespace reload_test
