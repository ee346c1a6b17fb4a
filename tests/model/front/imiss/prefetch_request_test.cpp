// The prefetch request of a step that found the line at kEa missing, in cycle
// kNow, with the real coverage check: the entry after the demand request's
// and the request word, the drops of a covered set, the one-cycle waits of a
// busy port or of no free tag, an entry already taken, the chain kill and the
// chains too long for the table. A recording stand-in takes the place of the
// next prefetch step.
#include "tests/model/front/imiss/imiss_fixture.hpp"

namespace imiss_test {
namespace {

const bool engine_stood_in =
    model::replace_method_for_test<&recorded<&engine_steps>>(m::ifetch_unit::L1I_prefetch_ruvan_ref);

constexpr std::int64_t kNow = 10;
constexpr std::int64_t kEa = 0x1080;
constexpr std::int64_t kReal = 0x45080;
constexpr std::int64_t kOtherSetEa = 0x3000;
constexpr std::int64_t kTag = 1;  // the first free nest tag: tag 0 is taken

class PrefetchRequest : public ImissTest {
 protected:
  // The prefetch of thread t with `count` prefetches left, in cycle kNow.
  model::ref& prefetch(int t = 0, std::int64_t count = 1, std::int64_t flag = 0) {
    model::ref& r = reference(t);
    r.addr = kEa;
    r.r_addr_a = kReal;
    r.r_addr_b = 7;
    r.wg = 1;
    r.fetch_id = 77;
    r.gtag = 5;
    r.shared = kBuild.shared;
    r.prefetch = flag;
    r.prefetch_count = count;
    nest->ifetch_itag[0].used = 3;
    run_in(kNow, m::ifetch_unit::make_gps_request_prefetch_ref, ifus[t], r);
    return r;
  }
  std::int64_t counted(int k) const { return st->ICpre[1][0][k].count; }
  // The entry a chain's last prefetch of thread 0 takes after an even demand count.
  static constexpr std::int64_t kLastEntry = kBuild.prefetch_reach;
};

// Entry and core-interface slot of the prefetch after a thread's demand
// requests (their count's parity chooses the pair).
struct Pair {
  int threads, thread;
  std::int64_t demands, entry, slot;
};
constexpr Pair kPairs[] = {
    {1, 0, 1, 6, 6}, {1, 0, 2, 2, 2}, {2, 1, 1, 3, 7}, {2, 0, 2, 1, 1}, {4, 0, 1, 1, 0},
};

TEST_F(PrefetchRequest, TheLastPrefetchOfAChainTakesTheEntryAfterItsDemandRequest) {
  int rows = 0;
  for (const Pair& p : kPairs) {
    if (p.threads != CORVANE_THREADS) continue;
    ++rows;
    restart();
    const int t = p.thread;
    ifus[t]->total_demand_misses = p.demands;
    model::ref& r = prefetch(t);
    run_until(kNow + 2);
    EXPECT_EQ(r.u, p.entry) << t;
    EXPECT_EQ(r.prefetch_count, 0);
    const model::Ifu_req_tag& q = k->ifu_req;
    EXPECT_EQ(q.cmd, 2);
    EXPECT_EQ(q.iid, t + 32 * kTag);
    EXPECT_EQ(q.itag, kTag);
    EXPECT_EQ(q.ciu_ptr, p.slot);
    EXPECT_EQ(q.lmqid, 0x426);  // kind 6 (prefetch on a wrong guess), line 0x420
    EXPECT_EQ(q.addr, kReal);
    EXPECT_EQ(q.core_id, kEa);
    EXPECT_EQ(q.thread_id, t);
    const model::Ifetch_itag_tag& tag = nest->ifetch_itag[kTag];
    EXPECT_EQ(tag.used, kNow);
    EXPECT_EQ(tag.demandx, 0);
    EXPECT_EQ(tag.req_iid, 77);
    EXPECT_EQ(ifus[t]->itag_request, kTag);
    const model::Gps_req_tag& e = ifus[t]->gps_req[p.entry];
    EXPECT_EQ(e.valid, 1);
    EXPECT_EQ(e.demandx, 0);
    EXPECT_EQ(e.cancel, 0);
    EXPECT_EQ(e.itag, kTag);
    EXPECT_EQ(e.eff_addr, kEa);
    EXPECT_EQ(e.ask_t, kNow);
    EXPECT_EQ(ic->a_gps_fetch_req, t + 1);
    EXPECT_EQ(st->POWER_ICACHE_STATS[t][14].count, 1);
    EXPECT_TRUE(engine_steps.empty());  // the chain is done
  }
  EXPECT_GT(rows, 0);
}

TEST_F(PrefetchRequest, AnUnwantedPrefetchPostsCommand5AndMarksItsEntry) {
  for (const std::int64_t flag : {0, 1}) {
    restart();
    const model::ref& r = prefetch(0, 1, flag);
    EXPECT_EQ(k->ifu_req.cmd, flag == 1 ? 5 : 2);
    EXPECT_EQ(ifu->gps_req[r.u].cancel, flag);
  }
}

// A covering request drops the prefetch; with prefetches left the next step
// starts at once.
TEST_F(PrefetchRequest, ACoveredSetDropsThePrefetchAndTheChainGoesOn) {
  struct Case {
    int owner;
    std::int64_t demand, cancelled;
    int counter;
    std::int64_t valid_after;
  };
  constexpr Case kCases[] = {
      {0, 1, 0, 4, 1},  // the thread's demand request
      {0, 0, 0, 6, 1},  // its prefetch
      {0, 1, 1, 6, 0},  // a cancelled request, released by the check
      {1, 0, 0, 6, 1},  // another thread's prefetch stays for a prefetch
  };
  for (const Case& c : kCases) {
    if (c.owner >= CORVANE_THREADS) continue;
    restart();
    nest->ifetch_itag[3].cancelled = c.cancelled;
    model::Gps_req_tag& covering = outstanding(c.owner, 0, kEa, kReal, c.demand, 3);
    model::ref& r = prefetch(0, 2);
    EXPECT_EQ(counted(c.counter), 1) << c.owner << c.demand << c.cancelled;
    EXPECT_EQ(covering.valid, c.valid_after);
    EXPECT_EQ(k->ifu_req.cmd, 0);
    EXPECT_EQ(nest->ifetch_itag[kTag].used, 0);
    EXPECT_EQ(r.abcd, 1);
    ASSERT_EQ(engine_steps.size(), 1u);
    EXPECT_EQ(engine_steps[0].cycle, kNow);
    EXPECT_EQ(engine_steps[0].seen.prefetch_count, 1);
    EXPECT_EQ(ic->prefetch_IF5_xt, kNow);
  }
}

// A request already posted this cycle, or no free tag: the count left after
// it goes on one cycle later, unless a demand request of the thread comes.
TEST_F(PrefetchRequest, ABusyPortOrNoFreeTagWaitsOneCycle) {
  struct Case {
    bool port_busy;
    std::int64_t count;
    bool demand_next;
    std::int64_t restarted_with;  // 0: no restart
  };
  constexpr Case kCases[] = {
      {true, 1, false, 0}, {true, 2, false, 1}, {true, 2, true, 0},
      {false, 2, false, 2}, {false, 2, true, 0},
  };
  for (const Case& c : kCases) {
    restart();
    if (c.port_busy) ic->a_gps_fetch_req = 2;
    for (auto& tag : nest->ifetch_itag) tag.used = c.port_busy ? 0 : 1;
    if (c.demand_next) ifu->kill_prefetch_time = kNow + 1;
    prefetch(0, c.count);
    EXPECT_TRUE(engine_steps.empty());
    run_until(kNow + 2);
    const std::string row = std::to_string(c.port_busy) + " " + std::to_string(c.count);
    EXPECT_EQ(counted(c.port_busy ? 5 : 6), 1) << row;
    EXPECT_EQ(k->ifu_req.cmd, 0) << row;
    EXPECT_EQ(st->POWER_ICACHE_STATS[0][14].count, c.port_busy ? 0 : 1) << row;
    ASSERT_EQ(engine_steps.size(), c.restarted_with != 0 ? 1u : 0u) << row;
    if (c.restarted_with == 0) continue;
    EXPECT_EQ(engine_steps[0].cycle, kNow + 1);
    EXPECT_EQ(engine_steps[0].seen.prefetch_count, c.restarted_with);
    EXPECT_EQ(ic->prefetch_IF5_xt, kNow + 1);
  }
}

// The entry still holds a request: the thread's demand request keeps it and
// the prefetch is withdrawn; a prefetch is squashed in the nest and
// overwritten. The four-thread build fills it either way.
TEST_F(PrefetchRequest, AnEntryStillOutstandingSquashesAPrefetchOrWithdrawsThisOne) {
  for (const std::int64_t demand : {1, 0}) {
    restart();
    model::Gps_req_tag& held = outstanding(0, kLastEntry, kOtherSetEa, 0x47000, demand, 5);
    held.ask_t = 4;
    held.gps_iid = 4321;
    const model::ref& r = prefetch();
    const bool withdrawn = kBuild.prefetch_squash && demand == 1;
    EXPECT_EQ(r.rejected, withdrawn ? 1 : 0);
    EXPECT_EQ(k->ifu_req.cmd, withdrawn ? 0 : 2);
    EXPECT_EQ(nest->ifetch_itag[kTag].used, withdrawn ? 0 : kNow);
    EXPECT_EQ(nest->ifetch_itag[kTag].ready_t, 0);  // free again at once
    EXPECT_EQ(held.ask_t, withdrawn ? 4 : kNow);
    EXPECT_EQ(held.demandx, withdrawn ? 1 : 0);
    const bool squashed = kBuild.prefetch_squash && demand == 0;
    ASSERT_EQ(squashes.size(), squashed ? 1u : 0u) << demand;
    if (squashed) {
      EXPECT_EQ(squashes[0].cycle, kNow);
      EXPECT_EQ(squashes[0].seen.v, 4321);
    }
  }
}

// A chain on a request entry's own line ends when a chain kill came at or
// after its start; a next-line chain does not look at the kill.
TEST_F(PrefetchRequest, AKilledChainEndsAtOnce) {
  struct Case {
    std::int64_t demand, start;
    bool ends;
  };
  for (const Case c : {Case{2, 8, true}, Case{2, 9, false}, Case{1, 8, false}}) {
    restart();
    ic->kill_chain_prefetch_time = 8;
    model::ref& r = reference();
    r.demand = c.demand;
    r.start_wait_time = c.start;
    r.prefetch_count = 1;
    run_in(kNow, m::ifetch_unit::make_gps_request_prefetch_ref, ifu, r);
    EXPECT_EQ(ic->a_gps_fetch_req, c.ends ? 0 : 1) << c.demand << " " << c.start;
    EXPECT_EQ(k->ifu_req.cmd, c.ends ? 0 : 2);
  }
}

// The longest chain that stays in the table makes its first prefetch in
// entry 0; one prefetch more would leave the table.
TEST_F(PrefetchRequest, TheLongestChainInTheTableStartsAtEntry0) {
  model::ref& r = prefetch(0, kBuild.prefetch_reach + 1);
  EXPECT_EQ(r.u, 0);
  EXPECT_EQ(k->ifu_req.iid, 8 * kBuild.prefetch_reach + 32 * kTag);
  ASSERT_EQ(engine_steps.size(), 1u);
  EXPECT_EQ(engine_steps[0].seen.prefetch_count, kBuild.prefetch_reach);
}

using PrefetchRequestDeathTest = PrefetchRequest;

TEST_F(PrefetchRequestDeathTest, AChainThatWouldLeaveTheTableIsRefused) {
  const std::int64_t count = kBuild.prefetch_reach + 2;
  EXPECT_EXIT(prefetch(0, count), ::testing::ExitedWithCode(1),
              " prefetch trace 0 prefetch_count " + std::to_string(count) +
                  " takes entry -1 outside the request table t 10.000000 ");
}

TEST_F(PrefetchRequestDeathTest, MoreThanFourPrefetchesStopTheRun) {
  EXPECT_EXIT(prefetch(0, 5), ::testing::ExitedWithCode(1), " prefetch trace 0 itag 1 t prefetch_count 5 !! 10.000000 ");
}

}  // namespace
}  // namespace imiss_test
