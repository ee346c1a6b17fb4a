// The fetch side's table walk on the shipped L1D and fetch-side page-table
// unit (its real request through the port), with recording stand-ins for the
// TLB install and the completion trace's source: the timeline, the flushes
// before and after the request, and the counts by source level.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kernel/parms/run_parameters.hpp"
#include "tests/fixture/milestones.hpp"
#include "tests/model/nest/translation/call_fixture.hpp"

namespace translation_test {
namespace {

using kernel::Ctx;
using kernel::Task;

std::vector<std::int64_t> installs, recorded;  // cycles of the stand-ins' calls

// Answers in the same cycle without waiting, so the recorded cycle is the one in which the walk
// saw its fourth part.
Task<bool> install(Ctx) {
  installs.push_back(static_cast<std::int64_t>(model::cycle()));
  co_return true;
}
Task<> record_source(Ctx) {
  recorded.push_back(static_cast<std::int64_t>(model::cycle()));
  co_return;
}
// Both replacements run during static initialization, before the tests start, and nothing here
// puts the shipped methods back. The second is attempted only if the first reports success.
const bool replaced = model::replace_method_for_test<&install>(m::L2cache::i_tlb_update_ref) &&
                      model::replace_method_for_test<&record_source>(m::ifetch_unit::record_i_pteg_source_ref);
// The caller has to be registered for L1Dcache with ref data before call_at can start it on dc;
// the number differs from those the neighbouring tests register.
const bool registered = kernel::register_method<&caller<model::ref, model::L1Dcache>>(
    kernel::type_id::L1Dcache, "i_tlb_walk_test_caller", kernel::type_id::ref, 990431);

using Marks = std::vector<fixture::Milestones::Mark>;
// The milestones that the builds with scroll prints write.
Marks only_with_prints(Marks marks) { return kScrollPrints ? marks : Marks{}; }

// Later than cycle 0, so that a print window or a port stamp can be placed before, at or after the
// call.
constexpr std::int64_t kStart = 10;  // the walk's call
// Not thread 0, so a count that lands in the first row by mistake shows up.
constexpr std::int64_t kThread = 1;

class ITlbWalkTest : public CallTest {
 protected:
  // The base set-up comes first because io and map are reached through dc. They are the objects
  // the walk itself uses, so a test can block the port or read the latch directly.
  void SetUp() override {
    CallTest::SetUp();
    installs.clear();
    recorded.clear();
    io = model::deref<model::core>(dc->gps);
    map = model::deref<model::mapper>(dc->cmpl);
  }
  // Thread 1's fetch reference of a large page (no next-page prefetch).
  model::ref* fetch(std::int64_t wg = 0, std::int64_t taken = 0) {
    auto* r = record<model::ref>();
    r->id = 40;
    r->trace = kThread;
    r->fetch_id = 66;
    r->addr = 0x00345000;
    r->ipage_size = 2;
    r->wg = wg;
    r->branch_taken = taken;
    // Starts at 1 so that the first test can see the walk clear it to 0.
    r->lbuf_hit = 1;
    return r;
  }
  // Starts the walk in cycle kStart; returns the latch's request of that
  // cycle (cmd 0 when none).
  model::Dpf_req_tag walk(model::ref* r) {
    call_at(kStart, m::L1Dcache::request_i_tlb_update_ref, dc, r);
    // Copied before cmd is cleared. Clearing it plays the part of the nest taking the request, so
    // a nonzero cmd found later is a second request.
    const model::Dpf_req_tag q = io->dpf_req;
    io->dpf_req.cmd = 0;
    return q;
  }
  // The group's parts counted to n at the end of cycle c - 1, from level s.
  void parts(std::int64_t c, std::int64_t n, std::int64_t s = 1) {
    // Stopping one cycle early makes c the first cycle that sees the new count: parts(22, 4)
    // writes after cycle 21 and the install is recorded in 22.
    run_until(c - 1);
    dc->ptegs_back_i[kThread].count = n;
    dc->ptegs_back_i_L2 = s;
  }
  // A flush is a cycle stamp, not a flag, so it can be set before the clock gets there.
  void flush_at(std::int64_t c) { st->flush_ifetching[kThread].xtime = c; }
  // The first index 0 is the fetch side; the data side's walks are counted under index 1.
  std::int64_t on() const { return l2->tlb_pteg_fetch_on[0][kThread].on; }
  // Flushed walks are counted apart by the reference's wg and branch_taken.
  std::int64_t abandoned(std::int64_t wg, std::int64_t taken) const { return st->IC[wg][taken][19].count; }
  model::core* io = nullptr;
  model::mapper* map = nullptr;
};

TEST_F(ITlbWalkTest, AWalkRequestsItsGroupPollsForTheFourPartsInstallsCountsAndReturnsTrue) {
  st->erat_java_events = 1;
  st->print_emq_status = 1;
  st->scroll_begin2 = 0;
  st->scroll_end2 = 100;
  // Makes the latch look already used in this cycle by request 77. The walk still writes its own
  // request and leaves 77 in dpf_req_overwritten_id.
  l2->dpf_req_this_cycle = kStart;
  io->dpf_req.iid = 77;
  fixture::Milestones marks;
  testing::internal::CaptureStderr();
  model::ref* r = fetch();
  const model::Dpf_req_tag q = walk(r);
  EXPECT_EQ(q.cmd, 7);
  EXPECT_EQ(q.lmqid, 801);
  EXPECT_EQ(q.iid, 66);
  EXPECT_EQ(l2->dpf_req_overwritten_id, 77);
  EXPECT_EQ(r->lbuf_hit, 0);
  EXPECT_EQ(on(), 1);
  parts(20, 3);
  run_until(20);
  EXPECT_TRUE(results.empty());  // three parts: still polling
  parts(22, 4);
  run_until(22);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(results, std::vector<std::int64_t>{1});
  EXPECT_EQ(installs, std::vector<std::int64_t>{22});
  EXPECT_EQ(dc->ptegs_back_i[kThread].count, 0);
  EXPECT_EQ(on(), 1);  // the caller clears the flag and the token
  char line[120];
  std::snprintf(line, sizeof line, "iside id 40 trace 1 MISSED TLB and FETCHING PTEGS at %f",
                static_cast<double>(kStart));
  EXPECT_NE(err.find(line), std::string::npos) << err;
  std::snprintf(line, sizeof line, "iside id 40 trace 1 GOT ALL PTEGS at %f", 22.0);
  EXPECT_NE(err.find(line), std::string::npos) << err;
  EXPECT_EQ(err.find(std::string(line) + "\n"), std::string::npos) << "the line has no end of its own";
  // A completed walk leaves mark 509 under fetch id 66; an abandoned one leaves 500 instead.
  EXPECT_EQ(marks.read(), only_with_prints({{66, 509}}));
}

TEST_F(ITlbWalkTest, OutsideThePrintWindowTheWalkPrintsNothing) {
  st->print_emq_status = 1;
  // The window opens at 11, one cycle after the request in 10. It is then closed at 11, before the
  // parts arrive in 14, so each message misses the window on a different side.
  st->scroll_begin2 = kStart + 1;
  st->scroll_end2 = 100;
  testing::internal::CaptureStderr();
  walk(fetch());
  st->scroll_end2 = kStart + 1;
  parts(14, 4);
  run_until(14);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(results, std::vector<std::int64_t>{1});
}

TEST_F(ITlbWalkTest, AFetchFlushAbandonsTheWalkWhichEndsOnlyOnceItsPartsAreBack) {
  struct Case {
    const char* what;
    std::int64_t flush, back;  // cycles
    bool port_busy;
    std::int64_t ended;  // cycle the walk's agent ends
  };
  // In the first case the flush and the fourth part meet in cycle 20 and the flush wins, so
  // nothing is installed. In the second the walk is given up at 15 but lives until 25, because
  // parts still on their way would otherwise be counted for a later walk.
  const Case cases[] = {
      {"flush in the cycle of the last part", 20, 20, false, 20},
      {"flush before the parts are back", 15, 25, false, 25},
      {"flush while the request waits for the port", kStart + 1, 0, true, kStart + 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    fixture::Milestones marks;
    // Set beforehand so that giving the token back is visible as 0.
    l2->tlb_arb = 1;
    // The port counts as taken in cycle 10, so the request has to wait for 11, where the flush
    // ends the walk before anything is sent.
    if (k.port_busy) map->L2pteg_req_this_cycle[1].xtime = kStart;
    flush_at(k.flush);
    const model::Dpf_req_tag q = walk(fetch(1, 1));
    EXPECT_EQ(q.cmd, k.port_busy ? 0 : 7);
    if (!k.port_busy) {
      // When flush and back are both 20, the two calls write after cycle 19 and the second
      // overwrites the first, so cycle 20 sees four parts.
      parts(k.flush, 2);
      parts(k.back, 4);
    }
    run_until(k.ended - 1);
    EXPECT_EQ(on(), 1);
    run_until(k.ended);
    EXPECT_EQ(on(), 0);
    EXPECT_EQ(dc->ptegs_back_i[kThread].count, 0);
    EXPECT_EQ(l2->tlb_arb, 0);
    EXPECT_EQ(abandoned(1, 1), 1);
    EXPECT_EQ(abandoned(0, 0) + abandoned(0, 1) + abandoned(1, 0), 0);
    EXPECT_TRUE(installs.empty());
    // The caller is not resumed with a false result: the agent itself ends, which the next check
    // confirms by finding no ref agent left.
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(agents_with_data(kernel::type_id::ref), 0);
    EXPECT_EQ(io->dpf_req.cmd, 0);  // nothing requested later
    EXPECT_EQ(marks.read(), only_with_prints({{66, 500}}));
  }
}

TEST_F(ITlbWalkTest, TheSourceLevelCountsItsColumnsAndTheCompletionTraceKeepsItOnlyWhenWritten) {
  struct Case {
    std::int64_t level, pmu, k;  // pmu: PMU_ITLB_UPDATE column, -1 none
    std::int64_t trace_mode;
  };
  // Only level 5 counts in column 5 of IC_TRANS; the other levels listed go to column 6. Levels 5,
  // 1, 4 and 7 also have a PMU column, 1 to 4 in that order.
  const Case cases[] = {
      {5, 1, 5, 1}, {1, 2, 6, 1}, {4, 3, 6, 0}, {7, 4, 6, 1}, {2, -1, 6, 0},
      {3, -1, 6, 1}, {6, -1, 6, 0}, {8, -1, 6, 1}, {13, -1, 6, 0},
  };
  const std::int64_t nt = kernel::run_parameters.number_of_traces;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.level);
    restart();
    st->write_cmpl_trace_mode = k.trace_mode;
    walk(fetch(1));
    parts(14, 4, k.level);
    run_until(14);
    ASSERT_EQ(results, std::vector<std::int64_t>{1});
    for (std::int64_t c = 1; c <= 4; ++c) EXPECT_EQ(st->PMU_ITLB_UPDATE[kThread][c].count, c == k.pmu ? 1 : 0);
    // Each count is kept twice, in the thread's row and in the totals row that follows the last
    // thread.
    for (const std::int64_t row : {kThread, nt}) {
      EXPECT_EQ(st->IC_TRANS[row][1][k.k].count, 1);
      // 11 - k names the other of the columns 5 and 6, which must stay empty.
      EXPECT_EQ(st->IC_TRANS[row][1][11 - k.k].count, 0);
      EXPECT_EQ(st->IC_TRANS_TLB[row][1][2][k.k].count, 1);
      EXPECT_EQ(st->IC_TRANS_GPS_TLB[row][1][2][k.level].count, 1);
      EXPECT_EQ(st->IC_TRANS_GPS[row][1][k.level].count, 1);
    }
    EXPECT_EQ(st->IC_TRANS[0][1][k.k].count, 0);
    EXPECT_EQ(recorded, k.trace_mode != 0 ? std::vector<std::int64_t>{14} : std::vector<std::int64_t>{});
  }
}

TEST_F(ITlbWalkTest, ALevelPastThirteenStopsTheRun) {
  walk(fetch());
  // Level 14 is the first past the accepted 13. The cycle is 14 too, so the message shows the
  // number twice, as the level and as the time.
  parts(14, 4, 14);
  EXPECT_EXIT(run_until_stop(14), testing::ExitedWithCode(1), " saw ifetch pteg source \\?\\? 14 time 14.000000 ");
}

TEST_F(ITlbWalkTest, AWalkWithoutThePageTableUnitIsNamed) {
  // The walk sends its request through this unit, so the empty reference is met on the first call,
  // inside the death test's child process.
  dc->cluster[1].fxu = {};
  EXPECT_EXIT(walk(fetch()), testing::ExitedWithCode(1),
              "ERROR: the L1 data cache has no cluster\\[1\\].fxu reference; the parameter file must set it");
}

}  // namespace
}  // namespace translation_test
