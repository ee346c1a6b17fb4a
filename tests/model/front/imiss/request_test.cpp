// The instruction-miss request: the entry and core-interface slot a demand
// request takes, the squash of an entry still outstanding, the nest tag and
// the request word, the modes (demand, background, touch) and the table dump.
#include <regex>

#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/ring.hpp"
#include "tests/model/front/imiss/imiss_fixture.hpp"

namespace imiss_test {
namespace {

// Runs make_gps_request_ref on a prepared miss in a chosen cycle and checks what it leaves in the
// thread's entry table, the nest's tag table, the posted request word and the counts. The prefetch
// engine's step is replaced by a recorder, so a demand's hand-over appears in engine_steps while
// the engine itself does not run. Requests made without restart() between them share the tables
// and the miss count, which is how the entry choice and the squash are tested. What differs by
// build is read from kBuild or CORVANE_THREADS.
const bool engine_stood_in =
    model::replace_method_for_test<&recorded<&engine_steps>>(m::ifetch_unit::L1I_prefetch_ruvan_ref);

constexpr std::int64_t kNow = 10;
constexpr std::int64_t kEa = 0x1234;
constexpr std::int64_t kReal = 0x45234;

class Request : public ImissTest {
 protected:
  // A miss of thread t's group in buffer 3, made in cycle `cycle`.
  model::ref& request(std::int64_t cycle, int t = 0, std::int64_t mode = 0) {
    model::ref& r = reference(t);
    // The mode travels in under_bht: 0 is a demand, 1 a background request, 2 a touch.
    r.under_bht = mode;
    r.addr = kEa;
    r.r_addr_a = kReal;
    r.r_addr_b = 7;
    r.wg = 1;
    r.fetch_id = 77;
    r.gtag = r.id = 5;
    r.buf_index = 3;
    r.shared = kBuild.shared;
    r.prefetch = 2;
    model::fetch::refer(ifus[t]->gps_decode_buf, *ifus[t], &ifus[t]->decode_buf[3]);
    ifus[t]->decode_buf[3].schedule = 1;
    run_in(cycle, m::ifetch_unit::make_gps_request_ref, ifus[t], r);
    return r;
  }
};

TEST_F(Request, ADemandRequestTakesATagPostsTheRequestAndRecordsIt) {
  // A nonzero used marks a tag as taken, so the search passes tag 0 and gives tag 1.
  nest->ifetch_itag[0].used = 3;  // taken
  ifu->fetch_state = 12;
  model::ref& r = request(kNow);
  EXPECT_EQ(r.x, 1);
  const model::Ifetch_itag_tag& tag = nest->ifetch_itag[1];
  EXPECT_EQ(tag.used, kNow);
  EXPECT_EQ(tag.demandx, 1);
  EXPECT_EQ(tag.req_iid, 77);
  const model::Ifu_req_tag& q = k->ifu_req;
  EXPECT_EQ(q.cmd, 1);
  EXPECT_EQ(q.iid, 0 + 32 * 1);
  EXPECT_EQ(q.itag, 1);
  EXPECT_EQ(q.addr, kReal);
  EXPECT_EQ(q.Haddr, 7);
  EXPECT_EQ(q.core_id, kEa);
  // 0x1234 without its low five bits is 0x1220, shifted right by two 0x488, and the kind 2 in the
  // low bits makes 0x48A.
  EXPECT_EQ(q.lmqid, 0x48A);  // kind 2 (wrong guess, not taken), sector 0x8, line 0x480
  EXPECT_EQ(ifu->fetch_state, 7);
  EXPECT_EQ(ifu->decode_buf[3].schedule, 0);
  EXPECT_EQ(ifu->decode_buf[3].gps_req_id, 77);
  EXPECT_EQ(ifu->L2ifar_id, 5);
  // The stamp ends prefetch steps still waiting from earlier cycles, while the step this miss
  // starts in the same cycle goes on.
  EXPECT_EQ(ifu->kill_prefetch_time, kNow);
  EXPECT_EQ(ic->a_gps_fetch_req, 1);
  EXPECT_EQ(st->IC[1][0][4].count, 1);
  EXPECT_EQ(nest->L1_5_ifu_touch[0].misses, 1);
  const model::Gps_req_tag& e = ifu->gps_req[r.u];
  EXPECT_EQ(e.valid, 1);
  EXPECT_EQ(e.demandx, 1);
  EXPECT_EQ(e.itag, 1);
  EXPECT_EQ(e.eff_addr, kEa);
  EXPECT_EQ(e.ask_t, kNow);
  EXPECT_EQ(e.req_iid, 77);
  EXPECT_EQ(r.prefetch_count, 1);
  EXPECT_EQ(r.prefetch, 0);
  if (kBuild.prefetch_engine) {
    ASSERT_EQ(engine_steps.size(), 1u);
    EXPECT_EQ(engine_steps[0].cycle, kNow);
    EXPECT_EQ(engine_steps[0].seen.r_addr_a, kReal);
    EXPECT_EQ(ic->prefetch_IF5_xt, kNow);
  } else {
    EXPECT_TRUE(engine_steps.empty());
    EXPECT_EQ(ic->prefetch_IF5_xt, 0);
  }
}

// Entry and slot of a thread's first and second demand requests.
struct Choice {
  int threads, thread;
  std::int64_t first_entry, first_slot, second_entry, second_slot;
};
// With two threads the slot is the entry plus 4 per thread: thread 1 gets 2 + 4 = 6, then 0 + 4 =
// 4. In the rows for four and eight threads both requests use entry 0 and the slot is the thread's
// number.
constexpr Choice kChoices[] = {
    {1, 0, 4, 4, 0, 0},  {2, 0, 2, 2, 0, 0}, {2, 1, 2, 6, 0, 4},
    {4, 0, 0, 0, 0, 0},  {8, 0, 0, 0, 0, 0}, {8, 5, 0, 5, 0, 5},
};

TEST_F(Request, ThreadsTakeTheirEntriesAndSlotsByTheirRequestCount) {
  int rows = 0;
  for (const Choice& c : kChoices) {
    if (c.threads != CORVANE_THREADS) continue;
    ++rows;
    restart();
    model::ref& first = request(kNow, c.thread);
    EXPECT_EQ(first.u, c.first_entry) << c.thread;
    EXPECT_EQ(k->ifu_req.ciu_ptr, c.first_slot) << c.thread;
    model::ref& second = request(kNow + 1, c.thread);
    EXPECT_EQ(second.u, c.second_entry) << c.thread;
    EXPECT_EQ(k->ifu_req.ciu_ptr, c.second_slot) << c.thread;
    EXPECT_EQ(ifus[c.thread]->gps_req[c.second_entry].demandx, 1);
    // A new demand takes demandx away from the thread's other entry; where both requests use one
    // entry there is nothing to compare.
    if (c.first_entry != c.second_entry) EXPECT_EQ(ifus[c.thread]->gps_req[c.first_entry].demandx, 0);
  }
  // Fails for a thread count the table has no row for, where the loop would otherwise pass without
  // a check.
  EXPECT_GT(rows, 0);
}

TEST_F(Request, AnEntryStillOutstandingIsSquashedInTheNestAndOverwritten) {
  model::ref& first = request(kNow);
  const std::int64_t e = first.u;
  ifu->gps_req[e].gps_iid = 4321;
  // Where two entries alternate, the choice follows the parity of this count, which a request
  // itself advances by one; the extra step brings the parity round to the same entry.
  ++ifu->total_demand_misses;  // the next request chooses the same entry again
  request(kNow + 1);
  if (kBuild.release_requests) {
    EXPECT_TRUE(squashes.empty());  // every request releases the table first
  } else {
    ASSERT_EQ(squashes.size(), 1u);
    EXPECT_EQ(squashes[0].cycle, kNow + 1);
    EXPECT_EQ(squashes[0].seen.v, 4321);
  }
  EXPECT_EQ(ifu->gps_req[e].ask_t, kNow + 1);
  EXPECT_EQ(ifu->gps_req[e].valid, 1);
}

TEST_F(Request, ABackgroundRequestLeavesTheThreadsFetchAlone) {
  ifu->fetch_state = 0;
  request(kNow, 0, 1);
  EXPECT_EQ(ifu->fetch_state, 0);
  EXPECT_EQ(ifu->decode_buf[3].schedule, 1);
  EXPECT_EQ(k->ifu_req.cmd, 1);
  EXPECT_EQ(st->IC[1][0][4].count, 1);
  if (kBuild.release_requests) {
    EXPECT_EQ(ifu->gps_req[0].valid, 0);  // no entry
    // The stamp stops prefetch steps on an entry's own line that started in this cycle or before.
    EXPECT_EQ(ic->kill_chain_prefetch_time, kNow);
  } else {
    EXPECT_EQ(ifu->gps_req[ifu->total_demand_misses % 2 ? kBuild.odd_request : 0].valid, 1);
  }
}

TEST_F(Request, ATouchPostsCommand3AndLeavesFetchCountsAndDemandsAlone) {
  if (!kBuild.touch_request) GTEST_SKIP() << "no touch in this build";
  ifu->fetch_state = 0;
  // A demand for another line in entry 1, to show that a touch, unlike a second demand, does not
  // clear demandx elsewhere.
  model::Gps_req_tag& demand = outstanding(0, 1, 0x8000, 0x8000, 1);
  model::ref& r = request(kNow, 0, 2);
  EXPECT_EQ(k->ifu_req.cmd, 3);
  EXPECT_EQ(ifu->fetch_state, 0);
  EXPECT_EQ(st->IC[1][0][4].count, 0);
  EXPECT_EQ(st->POWER_ICACHE_STATS[0][2].count, 0);
  EXPECT_EQ(demand.demandx, 1);
  EXPECT_EQ(ifu->gps_req[r.u].touch, 1);
  EXPECT_EQ(ifu->gps_req[r.u].demandx, 0);
  EXPECT_EQ(nest->L1_5_ifu_touch[0].misses, 0);
  EXPECT_TRUE(engine_steps.empty());
}

// The first tag free in cycle kNow: a tag given back is free again only in
// a cycle after its ready_t.
TEST_F(Request, ATagGivenBackIsFreeOnlyAfterItsReadyCycle) {
  for (auto& tag : nest->ifetch_itag) tag.used = 1;
  nest->ifetch_itag[model::fetch::kNestTags - 1] = {.used = 0, .ready_t = kNow - 1};
  // The lower of the two tags has ready_t equal to kNow: if that counted as free, a search from
  // tag 0 up would give this one.
  nest->ifetch_itag[model::fetch::kNestTags - 2] = {.used = 0, .ready_t = kNow};
  EXPECT_EQ(request(kNow).x, model::fetch::kNestTags - 1);
}

using RequestDeathTest = Request;

TEST_F(RequestDeathTest, WithEveryTagInUseTheRunStops) {
  for (auto& tag : nest->ifetch_itag) tag.used = 1;
  nest->ifetch_itag[0] = {.used = 0, .ready_t = kNow};
  EXPECT_EXIT(request(kNow), ::testing::ExitedWithCode(1), " !!! all used up trace 0 t 10.000000 ");
}

TEST_F(RequestDeathTest, AModeOutsideDemandBackgroundAndTouchIsARuntimeError) {
  stdout_to_stderr();
  EXPECT_EXIT(request(kNow, 0, 3), ::testing::ExitedWithCode(1), "code 15 at line");
}

TEST_F(RequestDeathTest, AThirdThreadInTheTwoThreadBuildIsARuntimeError) {
  if (!kBuild.request_thread_check) GTEST_SKIP() << "no thread check in this build";
  stdout_to_stderr();
  ifu->trace_if = 2;
  // request() would go to ifus[2], so the reference is run on thread 0's unit directly.
  EXPECT_EXIT(
      {
        model::ref& r = reference(2);
        run_in(kNow, m::ifetch_unit::make_gps_request_ref, ifu, r);
      },
      ::testing::ExitedWithCode(1), "code 15 at line");
}

TEST_F(Request, TheDumpPrintsTheFirstFourEntriesAndTheBuildsTags) {
  outstanding(0, 2, 0x1000, 0x45000, 1, 3);
  model::ctrl& d = *kept_record<model::ctrl>();
  ::testing::internal::CaptureStderr();
  run_in(kNow, m::ifetch_unit::look_at_gps_req_ctrl, ifu, d);
  const std::string out = ::testing::internal::GetCapturedStderr();
  const auto count = [&out](const char* pattern) {
    const std::regex re(pattern);
    return std::distance(std::sregex_iterator(out.begin(), out.end(), re), std::sregex_iterator());
  };
  EXPECT_EQ(count(" req \\d+ val "), 4);
  EXPECT_EQ(count(" num \\d+ used "), model::fetch::kNestTags);
  // The dump writes addresses in hex, padded to eight places, so 0x45000 comes out as 45000 after
  // spaces.
  EXPECT_NE(out.find(" req 2 val 1 used 0 raddra    45000 raddrb        7 "), std::string::npos) << out;
  EXPECT_NE(out.find(" gps itags - trace 0 t 10.000000 "), std::string::npos);
}

}  // namespace
}  // namespace imiss_test
