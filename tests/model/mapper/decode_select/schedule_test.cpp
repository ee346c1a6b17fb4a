// The decode schedules, the re-evaluation of the flush holds and the view of
// the fetch choice on hand-set selection records.
#include <string>
#include <vector>

#include "tests/model/front/decode/decode_fixture.hpp"

namespace decode_test {
namespace {

std::int64_t hold_released = 1;  // the dispatch side's answer for a holding flush type

// Reads hold_released when the check runs, so a test can change the answer between calls without
// replacing the method again.
kernel::Task<bool> check_flush_hold(kernel::Ctx) { co_return hold_released == 1; }

const bool replaced = model::replace_method_for_test<&check_flush_hold>(m::mapper::check_flush_hold_ctrl);

constexpr int kThreads = CORVANE_THREADS;

// A holding flush type on the unit's next decode buffer.
void hold(model::ifetch_unit& u) { u.decode_buf[u.decode_count % 30].flush_type = 44; }

// Fixture with two active threads, no forced holds and a schedule each test fills by hand. The
// table-driven tests call SetUp again before each case, so a case starts from fresh records and
// anything it needs must be set after that call.
class Schedule : public DecodeTest {
 protected:
  void SetUp() override {
    DecodeTest::SetUp();
    ASSERT_TRUE(replaced);
    hold_released = 1;
    map->the_real_number_of_traces = 2;
    for (auto& f : map->decoder_cyc_freq) f.value = 1;
    for (auto& f : map->control_ifetcher) f.go = 1;
    for (auto& r : st->decoder) r.eligible = 0;
    // Starts at thread 1 so that a test expecting thread 0 sees a real change and not a leftover
    // value.
    st->trace_decode_time = 1;
  }
  model::ifetch_unit* unit(int t) { return static_cast<model::ifetch_unit*>(map->traces[t].ifu.addr); }
  // Overwrites only as many leading pattern entries as there are threads given; the later entries
  // stay as they were.
  void pattern(const std::vector<std::int64_t>& threads) {
    int k = 0;
    for (const std::int64_t t : threads) map->smt_decode_cycle_pattern[k++].thread = t;
  }
  // The threads of the schedule's entries for the cycles from the next pass
  // on, up to the first entry of another cycle.
  std::vector<std::int64_t> scheduled() const {
    std::vector<std::int64_t> threads;
    // The call under test has used up one pass, so its own cycle is pass_cycle() - 1. The schedule
    // is a ring of 10 indexed by cycle: from cycle 18 the walk reads slots 8, 9, 0 and so on. An
    // entry counts only if its xt is that very cycle, which rejects stale slots and also ends the
    // loop, since one slot cannot match both c and c + 10.
    for (std::int64_t c = pass_cycle() - 1; map->smt_decode_sw[c % 10].xt == c; ++c)
      threads.push_back(map->smt_decode_sw[c % 10].thread);
    return threads;
  }
};

// One hand-set pattern and what the rebuild must make of it. The set function runs after the
// pattern is written and may change the map or thread 0's unit.
struct ScheduleCase {
  const char* name;
  model::MethodId use;
  std::vector<std::int64_t> pattern;
  void (*set)(model::mapper&, model::ifetch_unit& thread0);
  std::vector<std::int64_t> threads;  // given the cycles from the current one on
  std::int64_t decode_thread;         // trace_decode_time after the call
  std::int64_t held;                  // the thread whose flush_hold is 1, -1 for none
};

// The two methods differ on a repeated thread: use_sw_pri_ctrl gives {0, 0} a single cycle, while
// use_control_pri_ctrl gives the predicted thread both cycles of {1, 1}.
TEST_F(Schedule, ARebuildHandsConsecutiveCyclesToDueThreadsInPatternOrder) {
  if (kThreads < 2) GTEST_SKIP() << "two threads";
  constexpr auto nothing = [](model::mapper&, model::ifetch_unit&) {};
  const ScheduleCase cases[] = {
      {"in pattern order", m::mapper::use_sw_pri_ctrl, {1, 0}, nothing, {1, 0}, 1, -1},
      {"listed twice", m::mapper::use_sw_pri_ctrl, {0, 0}, nothing, {0}, 0, -1},
      {"a held thread", m::mapper::use_sw_pri_ctrl, {0, 1}, [](model::mapper&, model::ifetch_unit& u0) { hold(u0); },
       {1}, 1, 0},
      {"not yet due: the previous thread is held", m::mapper::use_sw_pri_ctrl, {0, 1},
       [](model::mapper& map, model::ifetch_unit&) {
         // With both frequencies at 2 neither thread is due, so the schedule stays empty,
         // trace_decode_time keeps its 1 and that thread gets the hold.
         map.decoder_cyc_freq[0].value = map.decoder_cyc_freq[1].value = 2;
       },
       {}, 1, 1},
      {"control: following thread not ahead", m::mapper::use_control_pri_ctrl, {0, 1},
       [](model::mapper& map, model::ifetch_unit&) {
         // Both sides are 5: being level does not count as ahead, so both threads get a cycle. The
         // next case raises thread 1 to 6 against 5, and it is held instead.
         map.control_ifetcher[1].by_iid = map.control_ifetcher[0].in_pipe = 5;
       },
       {0, 1}, 0, -1},
      {"control: following thread ahead", m::mapper::use_control_pri_ctrl, {0, 1},
       [](model::mapper& map, model::ifetch_unit&) {
         map.control_ifetcher[1].by_iid = 6;
         map.control_ifetcher[0].in_pipe = 5;
       },
       {0}, 0, 1},
      {"control: fetch not going", m::mapper::use_control_pri_ctrl, {0, 1},
       [](model::mapper& map, model::ifetch_unit&) { map.control_ifetcher[0].go = 3; }, {1}, 1, 0},
      {"control: the predicted thread twice", m::mapper::use_control_pri_ctrl, {1, 1},
       [](model::mapper& map, model::ifetch_unit&) { map.predicted_trace = 1; }, {1, 1}, 1, -1},
  };
  for (const ScheduleCase& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    // Must follow SetUp, which puts the answer back to 1; with 1 the hold set on thread 0 would be
    // released and the held case would prove nothing.
    hold_released = 0;
    pattern(k.pattern);
    k.set(*map, *unit(0));
    EXPECT_EQ(sub_call(k.use, map), 1);
    EXPECT_EQ(scheduled(), k.threads);
    EXPECT_EQ(st->trace_decode_time, k.decode_thread);
    for (int t = 0; t < 2; ++t) EXPECT_EQ(st->decoder[t].flush_hold, t == k.held ? 1 : 0) << t;
    // decode_xt ends at the first cycle not handed out: a call in cycle 20 that schedules two
    // threads leaves 22, and one that schedules none leaves 20.
    EXPECT_EQ(map->decode_xt, pass_cycle() - 1 + static_cast<std::int64_t>(k.threads.size()));
  }
}

// A cycle already in the schedule is used as it stands.
TEST_F(Schedule, AScheduledCycleNeedsNoRebuild) {
  const std::int64_t c = pass_cycle();
  map->smt_decode_sw[c % 10] = {c, 0};
  EXPECT_EQ(sub_call(m::mapper::use_sw_pri_ctrl, map), 1);
  // The 0 comes from the entry written above, as SetUp left 1; eligible staying 0 shows that the
  // candidates were not worked out again.
  EXPECT_EQ(st->trace_decode_time, 0);
  EXPECT_EQ(st->decoder[0].eligible, 0);
}

// Two threads are active, so 2 is the first number out of range. The exit happens in the death
// test's child process.
TEST_F(Schedule, APatternEntryOfAnInactiveThreadEndsTheRun) {
  pattern({0, 2});
  EXPECT_EXIT(sub_call(m::mapper::reset_sw_ctrl, map), testing::ExitedWithCode(1), " cycle given to thread 2 t ");
}

// Threads with fetched groups are tested (a released hold takes the type out
// of the buffer); the others lose their hold.
TEST_F(Schedule, FlushHoldsAreSortedOutForThreadsWithGroups) {
  if (kThreads < 2) GTEST_SKIP() << "two threads";
  for (const std::int64_t released : {0, 1}) {
    SCOPED_TRACE(released);
    SetUp();
    hold_released = released;
    // Only thread 0 has a group. Thread 1 carries the same holding type and a standing hold, yet
    // must end at 0 even when the check refuses release.
    st->decoder[0].clb_count = 1;
    hold(*unit(0));
    st->decoder[1].flush_hold = 1;
    hold(*unit(1));
    EXPECT_EQ(sub_call(m::mapper::sort_out_flush_holds_ctrl, map), 1);
    EXPECT_EQ(st->decoder[0].flush_hold, 1 - released);
    EXPECT_EQ(st->decoder[1].flush_hold, 0);
    EXPECT_EQ(unit(0)->decode_buf[unit(0)->decode_count % 30].flush_type, released ? 0 : 44);
  }
}

TEST_F(Schedule, TheFetchChoiceView) {
  const std::int64_t c = pass_cycle();
  st->trace_ifetch_time[1].xt = st->trace_ifetch_time[3].xt = c;
  d->x = 1;
  st->decoder[0].clb_count = 2;
  st->decoder[1].ifu_clb_count = 3;
  st->decoder[1].fetch_state = 6;
  st->decoder[1].priorty = 15;
  testing::internal::CaptureStderr();
  sub_call(m::mapper::look_at_priorties_if_ctrl, map);
  // The cycle is taken before the call, which moves the pass on; the view prints it as a
  // floating-point number with six decimals.
  const std::string t = std::to_string(c) + ".000000";
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            " normally 1 winner 1 t " + t + " \n" +
                " trace 0 dclbs   2  trace 0 iclbs   0  sta   0  pri   0 \n"
                " trace 1 dclbs   0  trace 1 iclbs   3  sta   6  pri  15 \n\n");
  EXPECT_EQ(d->dummy, 1);
  // Stamps that no longer match the cycle turn dummy from 1 to 999. The output is captured only to
  // keep it off the test log.
  st->trace_ifetch_time[1].xt = st->trace_ifetch_time[3].xt = 0;
  testing::internal::CaptureStderr();
  sub_call(m::mapper::look_at_priorties_if_ctrl, map);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(d->dummy, 999);
}

}  // namespace
}  // namespace decode_test
