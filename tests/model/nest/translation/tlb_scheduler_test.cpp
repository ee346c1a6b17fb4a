// The TLB arbiter: the choice among waiting request slots, the token's grace,
// the release of protected data-ERAT entries, its first run and its lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kernel/build_config.hpp"
#include "kernel/method.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/translation/erat_protection.hpp"
#include "model/nest/translation/tlb_arbiter.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

namespace m = model::methods;
using kernel::Ctx;
using kernel::Task;

constexpr int kRows = CORVANE_THREADS == 1 ? 1 : CORVANE_THREADS == 2 ? 2 : CORVANE_THREADS;
constexpr int kEntries = CORVANE_THREADS == 4 ? 64 : 48;

// The completion side's answers for the protecting operations, by id.
std::set<std::int64_t> flushed, completed;
std::vector<std::string> checked;  // "flush id/trace/gtag" and "cmpl id/..." in call order
int slot_prints = 0;
model::Tlb_arb_req_tag* woken = nullptr;  // a slot the next flush check makes wait

std::string seen(const char* what, const model::ref& r) {
  return std::string(what) + " " + std::to_string(r.id) + "/" + std::to_string(r.trace) + "/" + std::to_string(r.gtag);
}
Task<bool> check_flush(Ctx c) {
  checked.push_back(seen("flush", *c.data<model::ref>()));
  if (woken != nullptr) std::exchange(woken, nullptr)->valid = 1;
  co_return flushed.count(c.data<model::ref>()->id) != 0;
}
Task<bool> check_cmpl(Ctx c) {
  checked.push_back(seen("cmpl", *c.data<model::ref>()));
  co_return completed.count(c.data<model::ref>()->id) != 0;
}
Task<> look_at_slots(Ctx) {
  ++slot_prints;
  co_return;
}
const bool replaced = model::replace_method_for_test<&check_flush>(m::mapper::check_flush_ref) &&
                      model::replace_method_for_test<&check_cmpl>(m::mapper::check_cmpl_ref) &&
                      model::replace_method_for_test<&look_at_slots>(m::L2cache::look_at_tlb_req_ref);

class TlbSchedulerTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    flushed.clear();
    completed.clear();
    checked.clear();
    slot_prints = 0;
    woken = nullptr;
    l1 = instance<model::L1Dcache>("L1D");
    tlb = instance<model::L2cache>("L2C");
    st = instance<model::stat_>("OUT");
  }
  model::ref* start_scheduler() { return start<model::ref>(m::L1Dcache::tlb_lookup_scheduler_ref, l1); }
  // The writes below wake the arbiter as the model's requesters, holders and
  // data-ERAT writes do: idle, it sleeps.
  model::Tlb_arb_req_tag& wait_in(int k, std::int64_t priority, std::int64_t tstamp, std::int64_t iid = 0) {
    model::Tlb_arb_req_tag& r = tlb->tlb_arb_req[k];
    r.valid = 1;
    model::translation::wake_tlb_arbiter();
    r.priority = priority;
    r.tstamp = tstamp;
    r.iid = iid;
    return r;
  }
  // The slots whose go is set.
  std::vector<int> granted() const {
    std::vector<int> k;
    for (int i = 0; i < 64; ++i)
      if (tlb->tlb_arb_req[i].go != 0) k.push_back(i);
    return k;
  }
  // The holder takes the token, for `busy` cycles more.
  void take_token(std::int64_t busy = 0) {
    tlb->tlb_arb = 1;
    if (busy != 0) tlb->tlb_arb_busy_count = busy;
    model::translation::wake_tlb_arbiter();
  }
  // Protects an entry as a data-ERAT write does, which has the arbiter look.
  model::Erat_dir_tag& protect(int row, int entry, std::int64_t id, std::int64_t trace, std::int64_t gtag) {
    model::translation::EratProtections::took(l1, row, entry);
    model::translation::wake_tlb_arbiter();
    model::Erat_dir_tag& e = l1->erat_dir[row][0][entry];
    e.protect_id = id;
    e.protect_trace = trace;
    e.protect_gtag = gtag;
    return e;
  }
  std::int64_t released(std::int64_t row) const { return st->DC_TRANS[row][0][21].count; }

  model::L1Dcache* l1 = nullptr;
  model::L2cache* tlb = nullptr;
  model::stat_* st = nullptr;
};

TEST_F(TlbSchedulerTest, WithNoSlotWaitingNothingIsGrantedAndNothingPrinted) {
  st->scroll_begin2 = 0;
  st->scroll_end2 = 2000;
  start_scheduler();
  testing::internal::CaptureStderr();
  for (int c = 0; c < 1000; ++c) {
    if (c % 97 == 0) {
      for (auto& r : tlb->tlb_arb_req) r.go = 1;  // a stale go is cleared in the next cycle
      model::translation::wake_tlb_arbiter();
    }
    run_cycles(1);
    ASSERT_TRUE(granted().empty()) << "cycle " << c;
    ASSERT_EQ(tlb->tlb_arb_busy_count, 0);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(slot_prints, 0);
}

// Above level 3 an idle arbiter prints its check line in every cycle of the
// window, which opens while nothing wakes it; at level 3 it prints nothing.
TEST_F(TlbSchedulerTest, AnIdleArbiterPrintsItsCheckLineInEveryCycleOfALaterWindowAboveLevelThree) {
  const std::string check = "tlb_scheduler trace " + std::to_string(kRows) + " check tlb_arb";
  for (const std::int64_t level : {3, 4}) {
    SCOPED_TRACE(level);
    SetUp();
    st->print_emq_status = level;
    start_scheduler();
    run_cycles(10);
    const std::int64_t c = static_cast<std::int64_t>(now());
    st->scroll_begin2 = c + 5;
    st->scroll_end2 = c + 14;
    testing::internal::CaptureStderr();
    run_cycles(20);
    const std::string err = testing::internal::GetCapturedStderr();
    int lines = 0;
    for (std::size_t at = err.find(check); at != std::string::npos; at = err.find(check, at + 1)) ++lines;
    EXPECT_EQ(lines, kScrollPrints && level > 3 ? 10 : 0);
  }
}

TEST_F(TlbSchedulerTest, TheFirstRunNumbersTheStoreHitLoadTable) {
  for (auto& e : l1->SHL_TABLE) e.number = 99;
  start_scheduler();
  run_cycles(1);
  ASSERT_EQ(std::size(l1->SHL_TABLE), CORVANE_THREADS == 4 ? 4u : 8u);
  for (std::size_t i = 0; i < std::size(l1->SHL_TABLE); ++i) EXPECT_EQ(l1->SHL_TABLE[i].number, i);
}

TEST_F(TlbSchedulerTest, TheGrantGoesToTheEarliestOfTheHighestPrioritiesSoFarTiesToTheLaterSlot) {
  struct Slot {
    int k;
    std::int64_t priority, tstamp;
  };
  struct Case {
    Slot a, b;
    int winner;
  };
  const Case cases[] = {
      {{3, 0, 5}, {7, 0, 5}, 7},   {{3, 0, 5}, {7, 0, 4}, 7},  {{3, 0, 4}, {7, 0, 5}, 3},
      {{3, 1, 10}, {7, 0, 5}, 3},  {{3, 0, 5}, {7, 1, 10}, 3}, {{3, 0, 5}, {7, 1, 5}, 7},
      // Requests of a run past 2^32 cycles are granted too, the earlier first.
      {{3, 0, 4294967295}, {7, 0, 4294967296}, 3}, {{3, 0, 5000000001}, {7, 0, 5000000000}, 7},
  };
  start_scheduler();
  for (const Case& k : cases) {
    SCOPED_TRACE("winner " + std::to_string(k.winner));
    for (auto& r : tlb->tlb_arb_req) r = {};
    for (const Slot& s : {k.a, k.b}) wait_in(s.k, s.priority, s.tstamp);
    run_cycles(1);
    EXPECT_EQ(granted(), std::vector<int>{k.winner});
    EXPECT_EQ(tlb->tlb_arb_req[k.winner].tstamp, last_cycle());
    EXPECT_EQ(tlb->tlb_arb_busy_count, 4);
  }
  tlb->tlb_arb_req[7].valid = 0;  // the requester takes its grant and gives the slot back
  tlb->tlb_arb_req[3].valid = 0;
  run_cycles(1);
  EXPECT_TRUE(granted().empty());
}

TEST_F(TlbSchedulerTest, ALoneWaitingSlotIsGrantedAtEitherEndOfTheSlots) {
  start_scheduler();
  for (const int k : {0, 63}) {
    for (auto& r : tlb->tlb_arb_req) r = {};
    tlb->tlb_arb_busy_count = 0;
    wait_in(k, 0, 1);
    run_cycles(1);
    EXPECT_EQ(granted(), std::vector<int>{k});
  }
}

TEST_F(TlbSchedulerTest, AHolderKeepsTheTokenFourCyclesThenTheNextGrantIsMadeInTheSameCycle) {
  start_scheduler();
  wait_in(5, 0, 1);
  run_until(3);
  ASSERT_EQ(granted(), std::vector<int>{5});
  tlb->tlb_arb_req[5] = {};  // the holder takes the token
  take_token();
  wait_in(9, 0, 2);
  for (std::int64_t left : {3, 2, 1, 0}) {
    run_cycles(1);
    EXPECT_TRUE(granted().empty());
    EXPECT_EQ(tlb->tlb_arb_busy_count, left);
  }
  run_cycles(1);  // the fifth cycle after the grant
  EXPECT_EQ(tlb->tlb_arb, 0);
  EXPECT_EQ(granted(), std::vector<int>{9});
}

TEST_F(TlbSchedulerTest, AnEarlyReleaseLetsTheNextGrantHappenInTheNextCycle) {
  start_scheduler();
  wait_in(5, 0, 1);
  run_until(0);
  tlb->tlb_arb_req[5] = {};
  take_token();
  wait_in(9, 0, 2);
  run_cycles(1);
  tlb->tlb_arb = tlb->tlb_arb_busy_count = 0;  // done with the TLB
  run_cycles(1);
  EXPECT_EQ(granted(), std::vector<int>{9});
}

TEST_F(TlbSchedulerTest, TheInstructionSidesLongCountKeepsTheToken) {
  start_scheduler();
  wait_in(5, 0, 1);
  run_until(0);
  tlb->tlb_arb_req[5] = {};
  take_token(10000);
  wait_in(9, 0, 2);
  run_cycles(50);
  EXPECT_TRUE(granted().empty());
  EXPECT_EQ(tlb->tlb_arb, 1);
  EXPECT_EQ(tlb->tlb_arb_busy_count, 9950);
}

TEST_F(TlbSchedulerTest, AGrantNobodyTakesDoesNotBlockTheNextOne) {
  start_scheduler();
  wait_in(5, 0, 1);
  run_until(0);
  tlb->tlb_arb_req[5] = {};  // gone without taking the token
  wait_in(9, 0, 2);
  run_cycles(1);
  EXPECT_EQ(granted(), std::vector<int>{9});
  EXPECT_EQ(tlb->tlb_arb_busy_count, 4);
}

// The arbiter looks for waiting slots after the protection checks: a slot
// that came to wait during a check is granted in the same cycle.
TEST_F(TlbSchedulerTest, ASlotThatComesToWaitDuringAProtectionCheckIsGrantedAtOnce) {
  struct Case {
    bool protected_entry, waiting_before, woken_by_check;
    std::vector<int> granted;
  } cases[] = {{false, false, false, {}}, {false, true, false, {3}}, {true, false, false, {}},
               {true, true, false, {3}},   {true, false, true, {5}}};
  start_scheduler();
  run_until(0);
  for (const Case& c : cases) {
    for (auto& r : tlb->tlb_arb_req) r = {};
    if (c.protected_entry) protect(0, 7, 60, 0, 1);
    if (c.waiting_before) wait_in(3, 0, 1);
    if (c.woken_by_check) {
      woken = &tlb->tlb_arb_req[5];
      woken->tstamp = 1;
    }
    run_cycles(1);
    EXPECT_EQ(granted(), c.granted) << c.protected_entry << c.waiting_before << c.woken_by_check;
  }
}

TEST_F(TlbSchedulerTest, ProtectionIsReleasedOnceTheProtectingOperationCompletedOrWasFlushed) {
  const std::int64_t last = CORVANE_THREADS - 1;
  const std::int64_t all = kernel::run_parameters.number_of_traces;
  start_scheduler();
  run_until(0);
  protect(0, 3, 40, 0, 2);
  protect(kRows - 1, kEntries - 1, 41, last, 3);  // still in flight
  protect(0, 10, 42, last, 4);
  completed = {40};
  flushed = {42};
  run_cycles(1);
  EXPECT_EQ(checked, (std::vector<std::string>{"flush 40/0/2", "cmpl 40/0/2", "flush 42/" + std::to_string(last) + "/4",
                                               "cmpl 42/" + std::to_string(last) + "/4",
                                               "flush 41/" + std::to_string(last) + "/3",
                                               "cmpl 41/" + std::to_string(last) + "/3"}));
  for (int entry : {3, 10}) {
    const model::Erat_dir_tag& e = l1->erat_dir[0][0][entry];
    EXPECT_EQ(e.protect_id + e.protect_trace + e.protect_gtag, 0) << entry;
  }
  EXPECT_EQ(l1->erat_dir[kRows - 1][0][kEntries - 1].protect_id, 41);
  EXPECT_EQ(released(0) + (last != 0 ? released(last) : 0), 2);
  EXPECT_EQ(released(all), 2);
  if (CORVANE_THREADS == 1) {
    protect(1, 0, 43, 0, 5);  // the one-thread core writes row 0 only
    completed.insert(43);
    run_cycles(1);
    EXPECT_EQ(l1->erat_dir[1][0][0].protect_id, 43);
  }
}

// Neighbouring entries, the ends of a row and the next row's first entry are
// each visited once, in row order; the walk leaves its indices past the end.
TEST_F(TlbSchedulerTest, TheWalkVisitsEveryProtectedEntryOnceInRowOrder) {
  struct At {
    int row, entry;
  };
  std::vector<At> at{{0, 0}, {0, 1}, {0, kEntries - 1}};
  if (kRows > 1) at.push_back({1, 0});
  model::ref* rec = start_scheduler();
  run_until(0);
  std::vector<std::string> expected;
  for (std::size_t k = 0; k < at.size(); ++k) {
    protect(at[k].row, at[k].entry, 50 + static_cast<std::int64_t>(k), 0, 1);
    expected.push_back("flush " + std::to_string(50 + k) + "/0/1");
    expected.push_back("cmpl " + std::to_string(50 + k) + "/0/1");
  }
  for (int cycle = 0; cycle < 2; ++cycle) {  // nothing completes: the second pass visits them again
    checked.clear();
    run_cycles(1);
    EXPECT_EQ(checked, expected);
    EXPECT_EQ(rec->y, kRows);
    EXPECT_EQ(rec->x, kEntries);
  }
  completed = {51};
  run_cycles(1);
  EXPECT_EQ(l1->erat_dir[0][0][1].protect_id, 0);
  EXPECT_EQ(l1->erat_dir[0][0][0].protect_id, 50);
  EXPECT_EQ(released(0), 1);
}

// The walk reads only the entries its last look found protected and those
// protected since: one protected at the start, before any look, one added
// beside a kept entry of the same row (below and above it), and one in a row
// whose last look found nothing; a released entry's row is looked at again.
TEST_F(TlbSchedulerTest, EntriesProtectedBeforeTheStartOrAfterALookAreVisitedInOrder) {
  l1->erat_dir[0][0][kEntries - 1].protect_id = 70;  // before the arbiter's first look
  start_scheduler();
  run_cycles(1);
  EXPECT_EQ(checked, (std::vector<std::string>{"flush 70/0/0", "cmpl 70/0/0"}));
  protect(0, 0, 71, 0, 1);
  protect(0, kEntries - 2, 72, 0, 1);
  if (kRows > 1) protect(kRows - 1, 5, 73, 0, 1);
  checked.clear();
  completed = {70};
  run_cycles(1);
  std::vector<std::string> expected{"flush 71/0/1", "cmpl 71/0/1", "flush 72/0/1", "cmpl 72/0/1",
                                    "flush 70/0/0", "cmpl 70/0/0"};
  if (kRows > 1) expected.insert(expected.end(), {"flush 73/0/1", "cmpl 73/0/1"});
  EXPECT_EQ(checked, expected);
  EXPECT_EQ(l1->erat_dir[0][0][kEntries - 1].protect_id, 0);
  completed = {71, 72, 73};
  run_cycles(1);
  checked.clear();
  run_cycles(2);
  EXPECT_TRUE(checked.empty()) << "every entry released";
  protect(0, kEntries - 1, 74, 0, 1);
  run_cycles(1);
  EXPECT_EQ(checked, (std::vector<std::string>{"flush 74/0/1", "cmpl 74/0/1"}));
}

TEST_F(TlbSchedulerTest, EveryMissingReferenceIsNamed) {
  for (const char* link : {"L2", "cmpl", "stat"}) {
    SCOPED_TRACE(link);
    FatPtr& p = std::string(link) == "L2" ? l1->L2 : std::string(link) == "cmpl" ? l1->cmpl : l1->stat_;
    const FatPtr kept = p;
    ptr_assign(&p, header_of(l1), nullptr, nullptr);
    start_scheduler();
    EXPECT_EXIT(run_until_stop(static_cast<std::int64_t>(now())), testing::ExitedWithCode(1),
                std::string("ERROR: the L1 data cache has no ") + link +
                    " reference; the parameter file must set it");
    ptr_assign(&p, header_of(l1), kept.addr, kept.hdr);
  }
}

TEST_F(TlbSchedulerTest, DebugLinesFollowTheirLevelsInsideTheWindowWithScrollPrints) {
  struct Case {
    std::int64_t level, priority;
    std::vector<const char*> lines;  // formats of the cycle's time
    int slot_prints;
  };
  const std::string rows = std::to_string(kRows);
  const std::string check = "tlb_scheduler trace " + rows + " check tlb_arb %f\n";
  const char* freed = "FREE PROTECTED id 40 trace 0 prefetch 0 addr        0 erat_dir[0][0][3] at %f\n";
  const char* waiting = "tlb_scheduler saw someone waiting at %f\n";
  const char* sent = "tlb_scheduler sent go to id 77 trace 1 slot 6 at %f\n";
  const char* ntc = "tlb_scheduler NTC sent go to id 77 trace 1 slot 6 at %f\n";
  const Case cases[] = {
      {0, 0, {}, 0},
      {-1, 0, {waiting, sent}, 2},  // the lines of any level but 0
      {1, 0, {waiting, sent}, 2},
      {1, 1, {waiting, ntc}, 2},
      {2, 0, {freed, waiting, sent}, 2},
      {4, 0, {freed, check.c_str(), waiting, sent}, 3},
  };
  completed = {40};
  start_scheduler();
  run_until(0);
  for (const Case& k : cases) {
    const std::int64_t c = static_cast<std::int64_t>(now());
    SCOPED_TRACE("level " + std::to_string(k.level) + " priority " + std::to_string(k.priority));
    st->print_emq_status = k.level;
    st->scroll_begin2 = st->scroll_end2 = c;
    wait_in(6, k.priority, 0, 77).ttrace = 1;
    protect(0, 3, 40, 0, 2);
    slot_prints = 0;
    std::string expected;
    char line[200];
    for (const char* format : k.lines) {
      std::snprintf(line, sizeof line, format, static_cast<double>(c));
      expected += line;
    }
    testing::internal::CaptureStderr();
    run_cycles(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kScrollPrints ? expected : "");
    EXPECT_EQ(slot_prints, kScrollPrints ? k.slot_prints : 0);
  }
}

}  // namespace
