// The agent of a data-ERAT miss on a hand-built core: the real TLB arbiter,
// TLB and miss-queue release, with recording stand-ins for the second-level
// read, the ERAT update (jump and notice), the page-table fetch and the
// completion side's flush and next-to-complete answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "kernel/parms/run_parameters.hpp"
#include "tests/model/nest/translation/call_fixture.hpp"

namespace translation_test {
namespace {

using kernel::Ctx;
using kernel::Task;

constexpr bool kFour = CORVANE_THREADS == 4;
constexpr std::int64_t kSecondLevel = kFour ? 0 : 4;  // cycles from the start to the request

struct Update {
  std::int64_t cycle, a, id;
};
std::vector<Update> updates;  // jumps and notices into the ERAT update
struct Fetch {
  std::int64_t cycle, z;
};
std::vector<Fetch> fetches;
std::set<std::int64_t> flushed, ntc;

// Target does not enter the body; it makes three separate functions of it, one for each method
// replaced below. They share one vector, so a test tells the entries apart by a and the cycle, not
// by the method.
template <int Target>  // one body a stand-in
Task<> update(Ctx c) {
  const auto& r = *c.data<model::ref>();
  updates.push_back({static_cast<std::int64_t>(model::cycle()), r.a, r.id});
  co_return;
}
bool second_level_hits = false;  // the second-level read's answer
Task<bool> second_level(Ctx) { co_return second_level_hits; }
Task<bool> flush(Ctx c) { co_return flushed.count(c.data<model::ref>()->id) != 0; }
Task<bool> next_to_complete(Ctx c) { co_return ntc.count(c.data<model::ref>()->id) != 0; }
// Accepts the fetch but delivers nothing: the walk goes on waiting until parts_back() fills in the
// count.
Task<bool> fetch(Ctx c) {
  fetches.push_back({static_cast<std::int64_t>(model::cycle()), c.data<model::ref>()->z});
  co_return true;
}
const bool replaced = model::replace_method_for_test<&update<0>>(m::L1Dcache::update_d_erat_cosk_ref) &&
                      model::replace_method_for_test<&update<1>>(m::L1Dcache::update_d_erat_new_ref) &&
                      model::replace_method_for_test<&update<2>>(m::L1Dcache::false_update_d_erat_ref) &&
                      model::replace_method_for_test<&second_level>(m::L1Dcache::read_derat2_cosk_ref) &&
                      model::replace_method_for_test<&flush>(m::mapper::check_flush_ref) &&
                      model::replace_method_for_test<&next_to_complete>(m::mapper::check_my_ntc_r_ref) &&
                      model::replace_method_for_test<&fetch>(m::fx_unit::fetch_ptegs_ref);

class TlbWalkTest : public CallTest {
 protected:
  // The records and answers live outside the fixture object and would carry over. Tests with
  // several cases count on the same state after restart().
  void SetUp() override {
    CallTest::SetUp();
    updates.clear();
    fetches.clear();
    flushed.clear();
    ntc.clear();
    second_level_hits = false;
    for (auto& e : dc->emq) e = {};
  }
  // The arbiter is an agent with a reference of its own, so it counts in agents_with_data(). A
  // test that leaves it out keeps the walk waiting for its grant.
  void arbiter() { start<model::ref>(m::L1Dcache::tlb_lookup_scheduler_ref, dc); }

  // Starts the walk of load `id` (thread 0) owning entry 0, first run in the
  // next cycle; returns that cycle.
  std::int64_t walk(std::int64_t id = 5, std::int64_t access = 1, std::int64_t prefetch = 0) {
    model::Emq_tag& e = dc->emq[0];
    // Ownership is the match of this iid with the reference's id: a test that changes it before
    // the first run sees the agent end.
    e.iid = id;
    e.trace_emq = 0;
    // The fields are filled after the start, which works because the agent first runs in the next
    // cycle; they must be set before the clock moves.
    auto* r = start<model::ref>(m::L1Dcache::tlb_lookup_new_ref, dc);
    r->id = id;
    r->access = access;
    r->prefetch = prefetch;
    // The page number 0x05234678 >> 12 is 0x5234, the tag the miss test looks for. Its low bits
    // give set 0x34 with 128 classes (0x5234 & 0x7f) as with 512 (0x5234 & 0x1ff).
    r->xaddr_a = r->addr = 0x05234678;
    r->xaddr_b = 0x9a40;
    r->xaddr_c = 0x77;
    r->arch_id = 7;
    ptr_assign(&r->emq_held, header_of(r), &e, header_of(dc));
    st->mail[3].iid = id;
    ptr_assign(&r->mailbox, header_of(r), &st->mail[3], header_of(st));
    walked = r;
    return static_cast<std::int64_t>(now());
  }
  model::ref* walked = nullptr;  // the reference of the last walk started
  std::int64_t events(std::int64_t event) const { return st->DC_TRANS[0][0][event].count; }
  std::int64_t all(std::int64_t event) const {
    return st->DC_TRANS[kernel::run_parameters.number_of_traces][0][event].count;
  }
  // Runs to the page-table fetch and hands back its four parts in cycle
  // `back`.
  void parts_back(std::int64_t back, std::int64_t source = 1) {
    // Stops one cycle short, so the parts are there when cycle `back` runs.
    run_until(back - 1);
    ASSERT_EQ(fetches.size(), 1u);
    dc->ptegs_back_d[fetches[0].z].count = 4;
    dc->ptegs_back_d_L2 = source;
  }
};

// With a second level, s = 10 gives the request in 14, GO in 15 and the jump in 22; with four
// threads each comes four cycles earlier.
TEST_F(TlbWalkTest, AHitJumpsTwelveCyclesAfterTheSecondLevelMiss) {
  arbiter();
  st->print_emq_status = 1;
  st->scroll_begin2 = 0;
  st->scroll_end2 = 100;
  const std::int64_t s = walk();
  testing::internal::CaptureStderr();
  run_until(s + kSecondLevel + 20);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].cycle, s + kSecondLevel + 8);
  EXPECT_EQ(updates[0].a, kFour ? 1 : 2);  // the four-thread update takes no mode: the read's answer stays
  char line[200];
  std::snprintf(line, sizeof line, "load with emq side 0 making request at %f", static_cast<double>(s + kSecondLevel));
  EXPECT_NE(err.find(line), std::string::npos) << err;
  std::snprintf(line, sizeof line, "load with emq side 0 got GO at %f", static_cast<double>(s + kSecondLevel + 1));
  EXPECT_NE(err.find(line), std::string::npos) << err;
  EXPECT_EQ(dc->emq[0].emqStatus, 4);
  EXPECT_EQ(l2->tlb_arb + l2->tlb_arb_busy_count, 0);
  EXPECT_EQ(events(9), 1);
  EXPECT_EQ(all(9), 1);
  // Counted when the second level is read and misses, so it stays 0 with four threads and, in the
  // next test, on a second-level hit.
  EXPECT_EQ(st->POWER_LSU_REJECT[1][10].count, kFour ? 0 : 1);
  EXPECT_EQ(st->POWER_LSU_REJECT[0][2].count, 1);
  EXPECT_EQ(st->mail[3].message, 0);
  for (const auto& slot : l2->tlb_arb_req) EXPECT_EQ(slot.valid, 0);
}

// A second-level hit jumps into the ERAT update in the first cycle, without
// the TLB; a guarded load holds the TLB like a hit but does not read it: it
// tells the operation and counts a hit and a TLB wait.
TEST_F(TlbWalkTest, ASecondLevelHitOrAGuardedLoadJumpsWithoutReadingTheTlb) {
  if (kFour) GTEST_SKIP() << "no second-level read with four threads";
  {
    SCOPED_TRACE("second level");
    second_level_hits = true;
    arbiter();
    const std::int64_t s = walk();
    run_until(s + 20);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].cycle, s);
    EXPECT_EQ(updates[0].a, 1);
    EXPECT_EQ(events(22), 1);
    EXPECT_EQ(events(9), 0);
    EXPECT_EQ(st->POWER_LSU_REJECT[1][10].count, 0);
  }
  restart();
  {
    SCOPED_TRACE("guarded");
    arbiter();
    const std::int64_t s = walk();
    walked->guarded = 1;
    run_until(s + kSecondLevel + 20);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].cycle, s + kSecondLevel + 6);  // where a hit would start its two-cycle read
    EXPECT_EQ(updates[0].a, 2);
    EXPECT_EQ(st->mail[3].message, 1);
    EXPECT_EQ(st->LOAD_TLB_WAIT[0].count, 1);
    EXPECT_EQ(events(9), 1);
    EXPECT_EQ(st->POWER_LSU_REJECT[0][2].count, 0);
  }
}

// With a second level and s = 10, the miss shows in 22, the parts arrive in 52 and the jump
// follows in 60. The notice goes out in the miss cycle, together with the page-table fetch.
TEST_F(TlbWalkTest, AMissTellsTheOperationWalksInstallsAndJumpsEightCyclesAfterTheLastPart) {
  arbiter();
  // The hit tests leave this switch alone and install no entry; the miss tests clear it before the
  // agent runs.
  st->warm_tlb = 0;
  const std::int64_t s = walk();
  const std::int64_t miss = s + kSecondLevel + 8;
  parts_back(miss + 30, 5);
  run_until(miss + 40);
  EXPECT_EQ(fetches[0].cycle, miss);
  EXPECT_EQ(fetches[0].z, 0);
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[0].cycle, miss);  // the notice
  EXPECT_EQ(updates[0].a, 0);
  EXPECT_EQ(updates[1].cycle, miss + 38);
  EXPECT_EQ(updates[1].a, kFour ? 0 : 3);
  EXPECT_EQ(st->mail[3].message, 1);
  EXPECT_EQ(dc->emq[0].missed_tlb, 1);
  // The bucket is the wait from the miss to the last part, 30 cycles, not to the jump at 38.
  EXPECT_EQ(st->LOAD_TLB_WAIT[30].count, 1);
  EXPECT_EQ(events(10) + events(12) + events(14), 3);
  EXPECT_EQ(st->DC_TRANS_GPS[0][0][5].count, 1);
  EXPECT_EQ(st->PMU_DTLB_UPDATE[0][1].count, 1);
  EXPECT_EQ(l2->tlb_pteg_fetch_on[1][0].on, 0);
  EXPECT_EQ(dc->ptegs_back_d[0].used + dc->ptegs_back_d[0].count, 0);
  EXPECT_EQ(st->pteg_fetch[0].xtime, 0);
  EXPECT_EQ(l2->tlb[0x34][3].tag, 0x5234);  // installed, way 3 first
  EXPECT_EQ(l2->tlb[0x34][3].tstamp, miss + 38);
}

// Loads and prefetch kind 1 pass at once unless too many walks are under way. The store cases also
// need to have been next to complete for three cycles, with no walk of their own thread.
TEST_F(TlbWalkTest, TheWalkGateRefusesStoresNotLongNextToCompleteAndTooManyWalks) {
  struct Case {
    const char* what;
    std::int64_t access, prefetch;
    bool next;
    std::int64_t ntc_since;  // cycles before the miss
    std::int64_t own_walks, other_walks, fetching_threads;
    bool walks;
  };
  // The walks of other threads that turn a load away: without four threads two still let it pass
  // and three do not; with four threads a single one is enough.
  const std::int64_t limit = kFour ? 1 : 3;
  const Case cases[] = {
      {"load", 1, 0, false, 0, 0, 0, 0, true},
      {"prefetch kind 1", 0, 1, false, 0, 0, 0, 0, true},
      {"store not next to complete", 0, 3, false, 10, 0, 0, 0, false},
      {"store next to complete for 2 cycles", 0, 3, true, 2, 0, 0, 0, false},
      {"store next to complete for 3 cycles", 0, 3, true, 3, 0, 0, 0, true},
      {"store with a walk of its thread", 0, 3, true, 10, 1, 0, 0, false},
      {"load at the walk limit", 1, 0, false, 0, 0, limit - 1, 1, true},
      {"load past the walk limit", 1, 0, false, 0, 0, limit, 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    arbiter();
    st->warm_tlb = 0;
    if (k.next) ntc.insert(5);
    const std::int64_t s = walk(5, k.access, k.prefetch);
    const std::int64_t miss = s + kSecondLevel + 8;
    dc->complete[0].cur_gtag_time = miss - k.ntc_since;
    l2->tlb_pteg_fetch_on[1][0].on = k.own_walks;
    l2->tlb_pteg_fetch_on[1][1].on = k.other_walks;
    l2->tlb_pteg_fetch_on[0][1].on = k.fetching_threads;
    run_until(miss);
    EXPECT_EQ(fetches.size(), k.walks ? 1u : 0u);
    if (k.walks) continue;
    EXPECT_EQ(l2->tlb_arb + l2->tlb_arb_busy_count, 0);
    EXPECT_EQ(events(11) + events(16), 2);
    run_until(miss + 19);
    EXPECT_EQ(dc->emq[0].iid, 5);
    run_until(miss + 20);
    EXPECT_EQ(dc->emq[0].iid, 0);  // released 20 cycles after the refusal
  }
}

// Without four threads the first two flushes come in s + 7, after the request in s + 4 and before
// a hit's jump in s + 12; the third comes in s + 14, two cycles into the walk.
TEST_F(TlbWalkTest, AFlushWhileWaitingOrHoldingFreesSlotTokenAndEntryButNotAWalk) {
  struct Case {
    const char* what;
    bool arbiter;
    std::int64_t flush_after;  // cycles after the start
    bool jumps;
  };
  const Case cases[] = {
      {"waiting for the grant", false, kSecondLevel + 3, false},
      {"holding the TLB", true, kSecondLevel + 3, false},
      {"walking", true, kSecondLevel + 10, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    if (k.arbiter) arbiter();
    st->warm_tlb = 0;
    const std::int64_t s = walk();
    // The id goes in after the previous cycle has run, so the flush is first seen in s +
    // flush_after.
    run_until(s + k.flush_after - 1);
    flushed.insert(5);
    if (k.jumps) {
      parts_back(s + k.flush_after + 5);
      run_until(s + k.flush_after + 20);
      ASSERT_FALSE(updates.empty());
      EXPECT_EQ(updates.back().a, kFour ? 0 : 3);
      continue;
    }
    run_until(s + k.flush_after);
    EXPECT_TRUE(updates.empty());
    EXPECT_EQ(dc->emq[0].iid, 0);
    EXPECT_EQ(l2->tlb_arb, 0);
    for (const auto& slot : l2->tlb_arb_req) EXPECT_EQ(slot.valid, 0);
    EXPECT_EQ(events(16) + events(18), 2);
    // The one left over is the arbiter's own reference.
    EXPECT_EQ(agents_with_data(kernel::type_id::ref), k.arbiter ? 1 : 0);
  }
}

// iid 6 no longer matches the reference's id 5, so the agent must stop before it takes a request
// slot.
TEST_F(TlbWalkTest, AnEntryStolenBeforeTheFirstRunEndsTheAgentAtOnce) {
  const std::int64_t s = walk();
  dc->emq[0].iid = 6;
  run_until(s + 10);
  EXPECT_EQ(agents_with_data(kernel::type_id::ref), 0);
  for (const auto& slot : l2->tlb_arb_req) EXPECT_EQ(slot.valid, 0);
}

// The slot is sought when the request is made, so the run stops in s + kSecondLevel. The message
// says slbia for a load too.
TEST_F(TlbWalkTest, SixtyFourBusySlotsStopTheRun) {
  for (auto& slot : l2->tlb_arb_req) slot.valid = 1;
  const std::int64_t s = walk();
  EXPECT_EXIT(run_until_stop(s + kSecondLevel), testing::ExitedWithCode(1),
              "ERROR: slbia id 5 trace 0 found no free tlb_arb at");
}

TEST_F(TlbWalkTest, AWalkWithoutThePageTableUnitIsNamed) {
  ptr_assign(&dc->cluster[1].fxu, header_of(dc), nullptr, nullptr);
  arbiter();
  st->warm_tlb = 0;
  const std::int64_t s = walk();
  EXPECT_EXIT(run_until_stop(s + kSecondLevel + 8), testing::ExitedWithCode(1),
              "ERROR: the L1 data cache has no cluster\\[1\\].fxu reference; the parameter file must set it");
}

TEST_F(TlbWalkTest, WalkLengthsAndSources) {
  struct Case {
    std::int64_t length, source, bucket;
  };
  // Waits up to 250 have a bucket each; from 251 on they share bucket 251, and bucket 252 adds up
  // their lengths, so a wait of 260 gives 1 in 251 and 260 in 252.
  const Case cases[] = {{250, 1, 250}, {251, 7, 251}, {260, 13, 251}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.length);
    restart();
    arbiter();
    st->warm_tlb = 0;
    const std::int64_t miss = walk() + kSecondLevel + 8;
    parts_back(miss + k.length, k.source);
    run_until(miss + k.length + 9);
    EXPECT_EQ(st->LOAD_TLB_WAIT[k.bucket].count, 1);
    EXPECT_EQ(st->LOAD_TLB_WAIT[252].count, k.bucket == 251 ? k.length : 0);
    EXPECT_EQ(st->DC_TRANS_GPS_TLB[0][0][0][k.source].count, 1);
  }
  restart();
  arbiter();
  st->warm_tlb = 0;
  const std::int64_t miss = walk() + kSecondLevel + 8;
  parts_back(miss + 3, 14);
  EXPECT_EXIT(run_until_stop(miss + 4), testing::ExitedWithCode(1), " saw load pteg source \\?\\? 14 time");
}

}  // namespace
}  // namespace translation_test
