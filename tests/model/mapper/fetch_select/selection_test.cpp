// The fetch-thread selection on hand-set decoder records: the priority of
// each copied fetch state, the next-to-complete lock, each build's rule that
// moves the stage agent's pattern mark, and the access test of a fetching
// thread.
#include <set>
#include <string>
#include <unistd.h>

#include "model/front/fetch/ring.hpp"
#include "tests/model/mapper/fetch_select/fetch_select_fixture.hpp"

namespace fetch_select_test {
namespace {

#define SKIP_UNLESS(threads) \
  if (CORVANE_THREADS != (threads)) GTEST_SKIP() << (threads) << "-thread rule"

using FetchSelection = FetchSelectTest;

// Refuses thread t's port in the next cycle through the throttle ring.
void throttle(model::ifetch_unit& u, std::int64_t cycle) { u.ibuffer_full_throttle[cycle % 10].xt = cycle; }

TEST_F(FetchSelection, EachCopiedFetchStateGivesItsPriorityClass) {
  struct StateCase {
    std::int64_t state;
    std::int64_t priority;  // before any bonus
    bool enabled;
  };
  const StateCase cases[] = {
      {0, 10, true},   {2, 10, true},   {3, 10, true},   {4, 10, true},   {5, 10, true},  {99, 10, true},
      {6, 1, false},   {7, 1, false},   {8, 1, false},   {9, 1, false},   {11, 1, false}, {12, 1, false},
      {100, 0, false},
  };
  for (const StateCase& k : cases) {
    SCOPED_TRACE(k.state);
    restart();
    states({k.state});
    for (int t = 1; t < kThreads; ++t) st->decoder[t].fetch_state = 3;  // every other thread can fetch
    select(1);
    // With two threads thread 0 stands at place 1 of the rotation from the
    // pattern thread and takes its bonus of 1 when its priority is not 0.
    const std::int64_t bonus = kThreads == 2 && k.priority != 0 ? 1 : 0;
    EXPECT_EQ(st->decoder[0].priorty, k.priority + bonus);
    EXPECT_EQ(map->all_threads_enabled, k.enabled ? 1 : 0);
  }
}

TEST_F(FetchSelection, AStateNoRuleCoversIsARuntimeError) {
  for (const std::int64_t state : {1, 10, 13, 98, 101}) {
    SCOPED_TRACE(state);
    states({0, state});
    EXPECT_EXIT(
        {
          dup2(2, 1);
          select(0);
        },
        testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line 126405");
  }
}

TEST_F(FetchSelection, ALockHolderKeepsFetchToItselfExceptWithFourThreads) {
  for (int t = 0; t < kThreads; ++t) st->decoder[t].fetch_state = 0;
  st->decoder[1].fetch_state = 7;  // the holder waits for the nest
  map->cur_ntc_plz_gtag = 12;
  map->cur_ntc_plz_tr = 1;
  select(0);
  const bool locks = kThreads != 4;
  for (int t = 0; t < kThreads; ++t)
    if (t != 1) EXPECT_EQ(st->decoder[t].priorty, locks ? 0 : 10) << t;
  EXPECT_EQ(st->decoder[1].priorty, kThreads == 2 ? 2 : 1) << "the holder at place 1 gains 1 with two threads";
}

// Two threads: the pattern thread p gains 4, the other thread 1.
struct TwoThreadCase {
  const char* name;
  std::int64_t state0, state1;
  int marked;
  int refused;  // a fetching thread the access test refuses (-1: none)
  int lock;     // the next-to-complete lock holder (-1: none)
  std::int64_t priority0, priority1;
  int winner;
  bool enabled;
};

TEST_F(FetchSelection, TwoThreadsGiveTheSlotToTheHighestPriorityAfterThePositionBonus) {
  SKIP_UNLESS(2);
  const TwoThreadCase cases[] = {
      {"both fetch, pattern thread 0", 0, 0, 0, -1, -1, 14, 11, 0, true},
      {"both fetch, pattern thread 1", 0, 0, 1, -1, -1, 11, 14, 1, true},
      {"thread 0 waits for the nest", 7, 0, 0, -1, -1, 5, 11, 1, false},
      {"the access test refuses thread 0", 0, 0, 0, 0, -1, 5, 11, 1, false},
      {"a redirect beats a translation wait off its pattern cycle", 8, 3, 0, -1, -1, 5, 11, 1, false},
      {"both wait: the pattern thread", 9, 12, 1, -1, -1, 2, 5, 1, false},
      {"a pattern thread that does not run gains nothing", 0, 100, 1, -1, -1, 11, 0, 0, false},
      {"the waiting lock holder", 0, 11, 0, -1, 1, 0, 2, 1, false},
      // Every priority 0: the tie goes to the highest entry, which no thread runs.
      {"a lock holder that does not run", 0, 100, 0, -1, 1, 0, 0, 7, false},
  };
  for (const TwoThreadCase& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    states({k.state0, k.state1});
    if (k.refused >= 0) throttle(*unit(k.refused), next_cycle());
    if (k.lock >= 0) {
      map->cur_ntc_plz_gtag = 5;
      map->cur_ntc_plz_tr = k.lock;
    }
    select(k.marked);
    EXPECT_EQ(st->decoder[0].priorty, k.priority0);
    EXPECT_EQ(st->decoder[1].priorty, k.priority1);
    EXPECT_EQ(holders(), std::vector<int>{k.winner}) << "the pattern mark gave way";
    EXPECT_EQ(d->x, k.winner);
    EXPECT_EQ(d->dummy1, k.marked);
    EXPECT_EQ(map->all_threads_enabled, k.enabled ? 1 : 0);
  }
}

// Thread 0's stage agent, which marks the pattern thread, ends at the run's
// end point after the final report.
TEST_F(FetchSelection, TwoThreadsWithoutAPatternMarkStopUntilTheFinalReportIsWritten) {
  SKIP_UNLESS(2);
  states({0, 0});
  EXPECT_EXIT(
      {
        dup2(2, 1);
        select(-1);
      },
      testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line 127127");
  st->last_print_out = 1;
  select(-1);
  EXPECT_TRUE(holders().empty()) << "the drain fetches for no thread";
}

TEST_F(FetchSelection, TheOtherThreadsGoCheckThenRefusesItsFetch) {
  SKIP_UNLESS(2);
  states({0, 0});
  st->trace_ifetch_time[0].xt = next_cycle();  // the shipped pattern's thread of an even cycle is 0
  for (int t = 0; t < 2; ++t) {
    model::fetch::prepare_current(*unit(t), 0x1000);
    unit(t)->fetch_state = 3;  // a redirect: the go check reads no fetch address
    unit(t)->ifu_can_go = 1;
  }
  map->all_threads_enabled = 1;
  run({{m::mapper::select_centralized_ifetcher_ctrl, header_of(map)},
       {m::ifetch_unit::check_ifu_go_ctrl, header_of(unit(0))},
       {m::ifetch_unit::check_ifu_go_ctrl, header_of(unit(1))}});
  EXPECT_EQ(unit(0)->ifu_can_go, 1);
  EXPECT_EQ(unit(1)->ifu_can_go, 0);
  EXPECT_EQ(unit(1)->ifu_cant_go, 4) << "not its fetch turn";
}

// Four threads: the shipped pattern 0, 1, 2, 3 walked from next_chosen_index.
struct FourThreadCase {
  const char* name;
  std::int64_t states[4];
  int marked;
  std::int64_t next;
  int holder;
  std::int64_t next_after;
};

TEST_F(FetchSelection, FourThreadsGiveTheMarkToTheFirstAblePatternThread) {
  SKIP_UNLESS(4);
  const FourThreadCase cases[] = {
      {"the slot after the last choice", {0, 0, 0, 0}, 1, 1, 1, 2},
      {"unable threads are passed over", {0, 7, 0, 0}, 0, 1, 2, 3},
      {"the walk wraps round", {0, 12, 6, 100}, 3, 2, 0, 1},
      {"without a mark the choice is marked", {0, 0, 0, 0}, -1, 0, 0, 1},
      {"all at priority 1 or below: the mark stands", {7, 8, 100, 6}, 3, 2, 3, 2},
  };
  for (const FourThreadCase& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    states({k.states[0], k.states[1], k.states[2], k.states[3]});
    map->next_chosen_index = k.next;
    select(k.marked);
    EXPECT_EQ(holders(), std::vector<int>{k.holder});
    EXPECT_EQ(map->next_chosen_index, k.next_after);
    EXPECT_EQ(map->last_chosen_index, k.next);
  }
}

// Eight threads in the groups of trace_grup_alg_ifu 2: even threads in group
// 0, odd ones in group 1, members in thread order.
class EightThreads : public FetchSelection {
 protected:
  void SetUp() override {
    FetchSelection::SetUp();
    if (CORVANE_THREADS != 8) GTEST_SKIP() << "8-thread rule";
    for (int t = 0; t < 8; ++t) map->tr_grup[t % 2][t / 2].num = t;
    for (int t = 0; t < 8; ++t) st->decoder[t].fetch_state = 0;
  }
  // The next cycle serves group g first.
  void group_first(std::int64_t g) { st->ifetch_rotate = g - next_cycle() % 2 + 2; }
  void waiting(std::initializer_list<int> threads) {
    for (const int t : threads) st->decoder[t].fetch_state = 7;
  }
};

TEST_F(EightThreads, TheCyclesGroupOffersItsNextAbleMember) {
  group_first(0);
  map->tr_grup_select[0].next = 1;
  waiting({2});
  select(-1);
  EXPECT_EQ(holders(), std::vector<int>{4});
  EXPECT_EQ(map->tr_grup_select[0].next, 3) << "past the chosen member";
  EXPECT_EQ(map->grp_num, 0);
  EXPECT_EQ(d->dummy3, 2) << "the first candidate";
}

TEST_F(EightThreads, AGroupAllWaitingGivesTheFirstReadyMemberOfTheOther) {
  group_first(0);
  map->tr_grup_select[0].next = 2;
  map->tr_grup_select[1].next = 2;
  waiting({0, 2, 4, 6, 5});
  select(-1);
  EXPECT_EQ(holders(), std::vector<int>{7});
  EXPECT_EQ(map->tr_grup_select[1].next, 0) << "past member 3, round to 0";
  EXPECT_EQ(map->tr_grup_select[0].next, 2);
  EXPECT_EQ(map->grp_num, 1);
}

TEST_F(EightThreads, AllEightWaitingMarkTheFirstCandidateOfTheCyclesGroup) {
  group_first(1);
  map->tr_grup_select[1].next = 3;
  waiting({0, 1, 2, 3, 4, 5, 6, 7});
  select(-1);
  EXPECT_EQ(holders(), std::vector<int>{7});
  EXPECT_EQ(map->tr_grup_select[1].next, 3);
  EXPECT_EQ(map->tr_grup_select[0].next, 0);
}

TEST_F(EightThreads, LinkedMemberListsAreWalkedByTheirLinks) {
  group_first(0);
  map->grup_from_assign = 1;
  map->tr_grup[0][0].next_ifu = 3;
  map->tr_grup[0][3].next_ifu = 1;
  waiting({0});
  select(-1);
  EXPECT_EQ(holders(), std::vector<int>{6});
  EXPECT_EQ(map->tr_grup_select[0].next, 1);
}

// (The other group is reached only past members of the cycle's group, whose
// walk meets a bad list mode first.)
TEST_F(EightThreads, ABadListModeIsARuntimeErrorWhereItIsRead) {
  struct BadModeCase {
    const char* name;
    int waiting;  // -1: none
    const char* line;
  };
  const BadModeCase cases[] = {
      {"moving past the chosen member", -1, "126849"},
      {"walking past a waiting member", 0, "126865"},
  };
  for (const BadModeCase& k : cases) {
    SCOPED_TRACE(k.name);
    group_first(0);
    map->grup_from_assign = 2;
    if (k.waiting >= 0) waiting({k.waiting});
    EXPECT_EXIT(
        {
          dup2(2, 1);
          select(-1);
        },
        testing::ExitedWithCode(1), std::string("RUNTIME_CODE_ERROR\\) code 15 at line ") + k.line);
  }
}

TEST_F(EightThreads, WithEveryThreadInGroupZeroThreadsFourToSevenNeverFetch) {
  for (auto& group : map->tr_grup)
    for (auto& member : group) member = {};
  kernel::run_parameters.trace_grup_alg_ifu = 0;
  map->the_real_number_of_traces = 8;
  testing::internal::CaptureStderr();
  run({{m::mapper::init_tr_grups_ctrl, header_of(map)}});
  testing::internal::GetCapturedStderr();
  std::set<int> fetched;
  for (int cycle = 0; cycle < 16; ++cycle) {
    select(-1);
    for (const int t : holders()) fetched.insert(t);
  }
  EXPECT_EQ(fetched, (std::set<int>{0, 1, 2, 3}));
}

struct AccessCase {
  const char* name;
  void (*set)(model::ifetch_unit&, model::trace_read&, std::int64_t now);
  bool granted;
};

TEST_F(FetchSelection, TheAccessTestRefusesAPendingSwitchFullBuffersAndThrottles) {
  const bool full_buffer_test = kThreads != 4;
  const AccessCase cases[] = {
      {"nothing in the way", [](auto&, auto&, std::int64_t) {}, true},
      {"a partition switch pending", [](auto&, auto& tr, std::int64_t) { tr.switch_partition = 3; }, false},
      {"another partition-switch state", [](auto&, auto& tr, std::int64_t) { tr.switch_partition = 2; }, true},
      {"buffers full in each of the last 7 cycles",
       [](auto& u, auto&, std::int64_t now) {
         for (std::int64_t j = 1; j <= 7; ++j) u.ibuffer_full[(now - j) % 10].stalled = now - j;
       },
       !full_buffer_test},
      {"buffers full in the 6 cycles before",
       [](auto& u, auto&, std::int64_t now) {
         for (std::int64_t j = 1; j <= 6; ++j) u.ibuffer_full[(now - j) % 10].stalled = now - j;
       },
       true},
      {"the instruction-buffer throttle of this cycle",
       [](auto& u, auto&, std::int64_t now) { u.ibuffer_full_throttle[now % 10].xt = now; }, false},
      {"the instruction-buffer throttle ten cycles ago",
       [](auto& u, auto&, std::int64_t now) { u.ibuffer_full_throttle[now % 10].xt = now - 10; }, true},
      {"the EAT throttle of this cycle", [](auto& u, auto&, std::int64_t now) { u.eat_full_throttle[now % 10].xt = now; },
       false},
  };
  for (const AccessCase& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    model::ifetch_unit& u = *unit(1);
    k.set(u, *static_cast<model::trace_read*>(u.trace_read.addr), next_cycle());
    EXPECT_EQ(run({{m::ifetch_unit::check_access_go_ctrl, header_of(&u)}}), std::vector<std::int64_t>{k.granted});
  }
}

// The seven cycles back may pass the ring's end: the test is made with the
// cycle at every place of the ten-cycle ring.
TEST_F(FetchSelection, TheFullBufferWalkReadsTheLastSevenCyclesAtEveryRingPlace) {
  if (kThreads == 4) GTEST_SKIP() << "the four-thread access test has no full-buffer rule";
  restart();
  model::ifetch_unit& u = *unit(1);
  for (const bool oldest_full : {true, false}) {
    for (int place = 0; place < 10; ++place) {  // each run moves the cycle on by one
      const std::int64_t now = next_cycle();
      SCOPED_TRACE(testing::Message() << "cycle " << now << (oldest_full ? ", 7 full" : ", the 7th back not full"));
      for (model::Stalled_tag& e : u.ibuffer_full) e.stalled = 0;
      for (std::int64_t j = 1; j <= (oldest_full ? 7 : 6); ++j) u.ibuffer_full[(now - j) % 10].stalled = now - j;
      EXPECT_EQ(run({{m::ifetch_unit::check_access_go_ctrl, header_of(&u)}}), std::vector<std::int64_t>{!oldest_full});
    }
  }
}

}  // namespace
}  // namespace fetch_select_test
