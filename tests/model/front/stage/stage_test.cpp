// Thread 0's stage agent on the shipped file's units, with stand-ins for the
// statistics step, the branch prediction of a staged group and the delayed
// flushes: what is staged when, the EAT entries staged groups take, the
// buffer counts the decode selection reads, the flush emptying, the core-wide
// turns and views, and the stops.
#include <unistd.h>

#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "kernel/method.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/branch/biq_busy.hpp"
#include "model/front/fetch/ring.hpp"
#include "model/front/fetch/stager_stamps.hpp"
#include "model/front/fetch/used_buffers.hpp"
#include "model/front/imiss/requests.hpp"
#include "model/front/stage/stage.hpp"
#include "model/nest/l1d_receive/lmq_empty.hpp"
#include "model/nest/translation/derat_words.hpp"
#include "model/inventory/steps.hpp"
#include "stats/pending_samples.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

namespace m = model::methods;
using model::fetch::Group;
using model::fetch::kBuild;
using model::fetch::kEat;
using model::kDecodeBufs;

struct Seen {
  std::vector<std::int64_t> btcalc_buffers;  // the buffer each prediction was asked for
  std::vector<std::int64_t> flush_passes;    // abcd of each delayed-flush call
  int statistics_steps = 0;
};
Seen seen;

void predict(kernel::Ctx c) {
  auto* ifu = c.self<model::ifetch_unit>();
  seen.btcalc_buffers.push_back(model::fetch::group(ifu->btcalc_decode_buf) - ifu->decode_buf);
}
kernel::Task<> statistics_step(kernel::Ctx) {
  ++seen.statistics_steps;
  co_return;
}
kernel::Task<> delayed_flush(kernel::Ctx c) {
  seen.flush_passes.push_back(c.data<model::ctrl>()->abcd);
  co_return;
}
const bool replaced = model::replace_method_for_test<&predict>(m::ifetch_unit::btcalc_inspect_ctrl) &&
                      model::replace_method_for_test<&statistics_step>(m::ifetch_unit::print_stats_ctrl) &&
                      model::replace_method_for_test<&delayed_flush>(m::mapper::inspect_delayed_flushing_ctrl);

class Stage : public fixture::ModelUnitTest {
 public:
  void SetUp() override {
    ModelUnitTest::SetUp();
    seen = Seen{};
    ifu = instance<model::ifetch_unit>("IFU");
    st = instance<model::stat_>("OUT");
    map = instance<model::mapper>("MAP");
    dc = instance<model::L1Dcache>("L1D");
  }
  // Thread 0's stage agent, first run in cycle 0.
  void start_stage() { start<model::ctrl>(m::ifetch_unit::stage_ctrl, ifu); }

  // Group n, fetched and ready to stage from cycle `at`, at fetch address
  // addr; its first instruction has id and architected id.
  Group& fetched(std::int64_t n, std::int64_t at, std::int64_t addr = 0x1000, std::int64_t id = 50,
                 std::int64_t arch_id = 40) {
    Group& g = ifu->decode_buf[n % kDecodeBufs];
    g.used = 1;
    model::fetch::UsedBuffers::mark(*ifu, g);
    model::fetch::StagerStamps::stamp(*ifu, g, at);  // as the fetch stamps it, the ring's record too
    g.quartets_used = 2;
    g.fetch_addr = addr;
    g.inst[model::fetch::first_slot(g)].id = id;
    g.inst[model::fetch::first_slot(g)].arch_id = arch_id;
    return g;
  }
  model::Eat_tag* eats() { return map->complete[0].eat; }
  model::Clb_delayed_tag delayed(std::int64_t cycle) const { return st->decoder[0].clb_delayed[cycle % 10]; }

  model::ifetch_unit* ifu = nullptr;
  model::stat_* st = nullptr;
  model::mapper* map = nullptr;
  model::L1Dcache* dc = nullptr;
};

TEST_F(Stage, AGroupIsStagedOnceInTheCycleItIsReadyAndPredicted) {
  ifu->stager_count = kDecodeBufs + 1;  // the ring's index wraps: buffer 1
  Group& g = fetched(kDecodeBufs + 1, 5);
  ifu->decode_buf[2].valid_time = 9;
  ifu->decode_buf[2].btcalc_valid_time = 9;
  start_stage();
  run_until(4);
  EXPECT_EQ(ifu->stager_count, kDecodeBufs + 1);
  run_until(6);
  EXPECT_EQ(ifu->stager_count, kDecodeBufs + 2);
  EXPECT_EQ(seen.btcalc_buffers, std::vector<std::int64_t>{1});
  EXPECT_EQ(g.btcalc_valid_time, 6);
  EXPECT_EQ(g.ifx_fetch_time, 4);
  EXPECT_EQ(ifu->ifu_clb[4].fetch_time, 4);
  EXPECT_EQ(ifu->ifu_clb[4].dec_buf_num, 1);
  EXPECT_EQ(st->clb_entries_alloc[0].count, 2);
  // The next buffer waits for its own stages.
  EXPECT_EQ(ifu->decode_buf[2].valid_time, 0);
  EXPECT_EQ(ifu->decode_buf[2].btcalc_valid_time, 0);
  EXPECT_EQ(seen.statistics_steps, 6);
}

// Every variable ramp may end at the last of its 20 cycles.
TEST_F(Stage, RampsEndingAtTheirLastCycleStart) {
  for (model::Count_tag& last : st->tessel_ramp_cycles) last.count = 19;
  start_stage();
  run_until(2);
  EXPECT_EQ(seen.statistics_steps, 2);
}

TEST_F(Stage, AGroupWithoutStagerTimeOrUseIsNeverStaged) {
  Group& g = fetched(0, 0);
  start_stage();
  run_until(8);
  g.stager_valid_time = 3;
  g.used = 0;
  run_until(16);
  EXPECT_EQ(ifu->stager_count, 0);
  EXPECT_TRUE(seen.btcalc_buffers.empty());
}

// In the drain after the run's end the driver leaves the last fetched group
// unfilled: its records are the buffer's earlier group's, and a stale branch
// among them would redirect and flush from its old id. The group is staged
// once filled; an unfilled group in another buffer holds nothing back.
TEST_F(Stage, AGroupTheDriverHasNotFilledWaitsUntilItIsFilled) {
  model::trace_read& reader = model::decode::ring_of(*ifu);
  auto leave_unfilled = [&](std::int64_t buffer) {
    model::fetch::refer(ifu->ifetch_decode_buf, *ifu, &ifu->decode_buf[buffer]);
    model::fetch::point_reader(reader, ifu->ifetch_decode_buf);
    reader.do_ifetch = 1;
  };
  fetched(0, 1);
  leave_unfilled(0);
  start_stage();
  run_until(6);
  EXPECT_EQ(ifu->stager_count, 0);
  EXPECT_TRUE(seen.btcalc_buffers.empty());
  reader.do_ifetch = 0;
  run_until(7);
  EXPECT_EQ(ifu->stager_count, 1);
  fetched(1, 8);
  leave_unfilled(2);
  run_until(8);
  EXPECT_EQ(ifu->stager_count, 2);
  EXPECT_EQ(seen.btcalc_buffers, (std::vector<std::int64_t>{0, 1}));
}

TEST_F(Stage, AGroupAskingForAnEatEntryTakesTheFirstReusableOne) {
  // Entry 0 was released at cycle 3 and is reusable from cycle 5; entry 1 is
  // held; entry 2 is free.
  eats()[0] = {.iid = 0, .acq_t = 1, .rel_t = 5};
  eats()[1] = {.iid = 7, .iid_op = 7, .acq_t = 1};
  Group& first = fetched(0, 4, 0x1080, 850000000, 60);  // a wrong-path group: its own id
  first.get_eat = 1;
  Group& second = fetched(1, 5, 0x1108, 70, 61);
  second.get_eat = 3;
  Group& third = fetched(2, 6);  // asks for none
  start_stage();
  run_until(4);
  EXPECT_EQ(eats()[2].iid, 850000000);
  EXPECT_EQ(eats()[2].iid_op, 850000000);
  EXPECT_EQ(eats()[2].acq_t, 4);
  EXPECT_EQ(eats()[2].normal, 1);
  EXPECT_EQ(ifu->br_stager_ptr, 0);
  EXPECT_EQ(st->POWER_IFU[35].count, 1);  // aligned to 128 bytes, reason 1
  EXPECT_EQ(first.get_eat, 0);
  run_until(5);
  EXPECT_EQ(eats()[0].iid, 61);
  EXPECT_EQ(eats()[0].iid_op, 70);
  EXPECT_EQ(eats()[0].rel_t, 0);
  EXPECT_EQ(eats()[0].normal, 3);
  EXPECT_EQ(ifu->br_stager_ptr, 2);
  run_until(6);
  EXPECT_EQ(ifu->stager_count, 3);
  EXPECT_EQ(third.get_eat, 0);
  for (std::int64_t k = 3; k < kEat; ++k) EXPECT_EQ(eats()[k].iid, 0) << k;
  EXPECT_EQ(st->POWER_IFU[35].count, 1);
}

TEST_F(Stage, TheDecodeSelectionSeesTheBufferCountOfFourCyclesBackOrARecentFetch) {
  const struct {
    std::int64_t fetched_back;  // the latest fetch this many cycles back; 0: none in the last three
    std::int64_t also_back;     // an older fetch in the last three cycles; 0: none
    model::Clb_delayed_tag want;
  } cases[] = {{1, 0, {1, 1}}, {2, 0, {1, 2}}, {3, 0, {1, 3}}, {0, 0, {0, 0}}, {2, 3, {1, 2}}};
  start_stage();
  run_until(0);
  // The first cycle does not take the defaults of cycle 0 for a fetch.
  EXPECT_EQ(delayed(4).count, 0);
  EXPECT_EQ(delayed(4).spec, 0);
  std::int64_t cycle = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fetched_back);
    cycle += 10;
    for (auto& r : ifu->ifar_read) r.xt = 0;
    for (const std::int64_t back : {c.fetched_back, c.also_back})
      if (back != 0) ifu->ifar_read[(cycle + 1 - back) % 10].xt = cycle + 1 - back;
    run_until(cycle);
    EXPECT_EQ(delayed(cycle + 4).count, c.want.count);
    EXPECT_EQ(delayed(cycle + 4).spec, c.want.spec);
  }
  // Groups valid for decode count their quartets; the count reaches the
  // selection four cycles later.
  // Set in use between cycles, as the fetch does: the buffers are marked.
  ifu->decode_buf[3] = {.valid_time = cycle + 1, .used = 1, .quartets_used = 2};
  ifu->decode_buf[4] = {.valid_time = cycle + 1, .used = 1, .quartets_used = 1};
  ifu->decode_buf[5] = {.valid_time = cycle + 2, .used = 1, .quartets_used = 1};
  for (int k = 3; k <= 5; ++k) model::fetch::UsedBuffers::mark(*ifu, ifu->decode_buf[k]);
  ifu->ifu_clb_count = 6;
  ifu->ifar_read[(cycle + 1) % 10].xt = cycle + 1;  // a fetch promises nothing beside available quartets
  run_until(cycle + 1);
  EXPECT_EQ(delayed(cycle + 5).count, 3);
  EXPECT_EQ(delayed(cycle + 5).spec, 0);
  EXPECT_EQ(st->decoder[0].ifu_clb_count, 6);
  run_until(cycle + 5);
  EXPECT_EQ(st->decoder[0].clb_count, 3);
}

TEST_F(Stage, AfterAFlushRefetchNoBufferIsValidAndNothingIsStaged) {
  for (std::int64_t k = 0; k < kDecodeBufs; ++k) {
    Group& g = fetched(k, 3);
    g.valid_time = g.btcalc_valid_time = 3;
    g.i_data_src = 4;
  }
  ifu->fetch_state = 6;
  ifu->decode_state = 2;
  start_stage();
  run_until(3);
  EXPECT_EQ(ifu->stager_count, 0);
  for (const Group& g : ifu->decode_buf) {
    EXPECT_EQ(g.used, 0);
    EXPECT_EQ(g.stager_valid_time, 0);
    EXPECT_EQ(g.valid_time, 0);
    EXPECT_EQ(g.btcalc_valid_time, 0);
    EXPECT_EQ(g.quartets_used, 0);
    EXPECT_EQ(g.i_data_src, 0);
  }
  EXPECT_EQ(ifu->decode_state, 0);
}

TEST_F(Stage, ThreadZeroMarksTheFetchAndDecodeTurns) {
  map->ifar_start_offset = 3;
  start_stage();
  run_until(21);
  const std::int64_t fetcher = kBuild.threads == 2 ? (21 + 3) % 2 : kBuild.threads == 4 ? (21 + 3) % 4 : 0;
  if (kBuild.threads != 8) EXPECT_EQ(st->trace_ifetch_time[fetcher].xt, 21);
  if (kBuild.threads == 8) EXPECT_EQ(st->trace_ifetch_time[0].xt, 0);
  // The decode turn: the pattern from decode_rotate_sel, cycle + 1 at start.
  if (kBuild.threads == 2) EXPECT_EQ(st->trace_decode_time, 0);
  if (kBuild.threads > 2) EXPECT_EQ(st->trace_decode_time, 21 % kBuild.threads);
  EXPECT_EQ(st->branch_prediction_resources_dyn, 2);
}

TEST_F(Stage, DelayedFlushesRunOnceOrTwiceByTheAlgorithm) {
  map->delayed_flushing = 1;
  start_stage();
  run_until(1);
  EXPECT_EQ(seen.flush_passes, std::vector<std::int64_t>{0});
  map->threads_flushed_alg = 1;
  run_until(2);
  EXPECT_EQ(seen.flush_passes, (std::vector<std::int64_t>{0, 0, 1}));
}

TEST_F(Stage, TheDelayedLoadMissQueueShowsTheQueueOfDelayCyclesBack) {
  start_stage();
  for (std::int64_t c = 1; c <= 8; ++c) {
    dc->LMQ[2] = {.using_ = 1, .trace_lmq = c};
    dc->LMQ[2].nest_status_t = 100 + c;
    run_until(c);
  }
  // The shipped delay is 3 cycles: cycle 8 shows what cycle 5 wrote. Without
  // a decode selection there is no view.
  EXPECT_EQ(dc->delay_lmq_info, 3);
  if (!model::stage::kLmqViewRead) {
    EXPECT_EQ(dc->dLMQ[2].using_, 0);
    return;
  }
  EXPECT_EQ(dc->dLMQ[2].trace_lmq, 5);
  EXPECT_EQ(dc->dLMQ[2].nest_status_t, 105 + 3);
  EXPECT_EQ(dc->dLMQ[2].using_, 1);
}

// Any delay is taken modulo the ten-slot ring; the status time keeps the
// whole delay.
struct LmqDelay {
  std::int64_t delay, shown_cycle;
};
class StageLmqDelay : public Stage, public ::testing::WithParamInterface<LmqDelay> {};

TEST_P(StageLmqDelay, TheDelayIsTakenModuloTheRing) {
  if (!model::stage::kLmqViewRead) GTEST_SKIP() << "no view without a decode selection";
  dc->delay_lmq_info = GetParam().delay;
  start_stage();
  for (std::int64_t c = 1; c <= 12; ++c) {
    dc->LMQ[2] = {.using_ = 1, .trace_lmq = c};
    dc->LMQ[2].nest_status_t = 100 + c;
    run_until(c);
  }
  EXPECT_EQ(dc->dLMQ[2].trace_lmq, GetParam().shown_cycle);
  EXPECT_EQ(dc->dLMQ[2].nest_status_t, 100 + GetParam().shown_cycle + GetParam().delay);
}

INSTANTIATE_TEST_SUITE_P(Delays, StageLmqDelay, ::testing::Values(LmqDelay{9, 3}, LmqDelay{10, 12}, LmqDelay{13, 9}));

// An entry that leaves the queue shows free once the delay has passed, also
// when the receive agent's mark no longer names it, in ring slots it had
// filled in use; an entry the view of an earlier run left in use shows free.
TEST_F(Stage, AnEntryThatLeavesTheQueueShowsFreeAfterTheDelay) {
  if (!model::stage::kLmqViewRead) GTEST_SKIP() << "no view without a decode selection";
  dc->delay_lmq_info = 3;
  dc->LMQ[4].using_ = 0;
  dc->dLMQ[4].using_ = 1;  // left by an earlier run
  model::nest_return::LmqInUse::keep(dc, 1u << 2);
  start_stage();
  std::vector<std::int64_t> shown2, shown4;
  for (std::int64_t c = 1; c <= 16; ++c) {
    dc->LMQ[2] = {.using_ = c <= 6 ? 1 : 0, .trace_lmq = 1};
    if (c == 7) model::nest_return::LmqInUse::keep(dc, 0);  // the receive agent finds none in use
    run_until(c);
    shown2.push_back(dc->dLMQ[2].using_);
    shown4.push_back(dc->dLMQ[4].using_);
  }
  // Cycles 14 and 15 read ring slots that cycles 1 and 2 filled in use.
  EXPECT_EQ(shown2, (std::vector<std::int64_t>{0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(shown4, std::vector<std::int64_t>(16, 0));
}

TEST_F(Stage, TheBranchIssueCountsAreSampledAndCleared) {
  auto* bru = instance<model::br_unit>("BRU");
  map->br_issue_this_cycle = 2;
  map->br_issue_trace[0].issued = 1;
  bru->last_br_issue = 77;
  bru->br_issue_order[5].br_id = 77;
  bru->reject[0].on = 1;
  start_stage();
  run_until(1);
  const int total = CORVANE_THREADS;  // number_of_traces of the shipped file
  EXPECT_EQ(st->BR_ISSUE_HISTO[total][2].count, 1);
  EXPECT_EQ(st->BR_ISSUE_HISTO[0][1].count, 1);
  EXPECT_EQ(bru->br_issue_order[5].br_id, 0);
  EXPECT_EQ(bru->last_br_issue, 0);
  EXPECT_EQ(bru->reject[0].on, 0);
  EXPECT_EQ(map->br_issue_this_cycle, 0);
  EXPECT_EQ(map->br_issue_trace[0].issued, 0);
}

// A cycle without a branch issue counts in entry 0 of every thread's row and
// of the total row, as a cycle with one counts in the entries of its issues,
// by the time a reader of the rows has the pending samples added.
TEST_F(Stage, CyclesWithoutABranchIssueCountInEntryZeroOfEveryRow) {
  const int total = CORVANE_THREADS;  // number_of_traces of the shipped file
  stats::add_pending_samples();       // what earlier runs left, counted before the rows are read
  constexpr std::size_t kEntries = std::extent_v<decltype(model::stat_::BR_ISSUE_HISTO), 1>;
  std::vector<std::int64_t> before;
  for (int row = 0; row <= total; ++row)
    for (const model::Count_tag& entry : st->BR_ISSUE_HISTO[row]) before.push_back(entry.count);
  start_stage();
  run_until(2);
  map->br_issue_this_cycle = 1;
  map->br_issue_trace[0].issued = 1;
  run_until(5);
  stats::add_pending_samples();
  const auto added = [&](int row, int entry) {
    return st->BR_ISSUE_HISTO[row][entry].count - before[static_cast<std::size_t>(row) * kEntries + entry];
  };
  // Cycles 1 to 5; the issue counted in cycle 3.
  EXPECT_EQ(added(total, 0), 4);
  EXPECT_EQ(added(total, 1), 1);
  EXPECT_EQ(added(0, 0), 4);
  EXPECT_EQ(added(0, 1), 1);
  for (int row = 1; row < total; ++row) EXPECT_EQ(added(row, 0), 5) << "thread " << row;
}

// Each cycle empties every thread's list of data-ERAT tree updates: its
// count and the updates listed below it, a full list too.
TEST_F(Stage, TheDataEratTreeUpdatesAreClearedEachCycle) {
  const std::int64_t full = std::ssize(dc->erat_update[0].request);
  const std::int64_t listed[] = {1, full};  // by thread, the count the list holds
  for (int t = 0; t < std::ssize(listed) && t < std::ssize(dc->erat_update); ++t) {
    model::Erat_update_tag& e = dc->erat_update[t];
    e.num_erat_updates = listed[t];
    for (std::int64_t k = 0; k < listed[t]; ++k) e.request[k] = {.path = k + 1, .excl = 1};
  }
  dc->derat2_serializer[0].requests = 3;
  start_stage();
  const auto expect_cleared = [this] {
    EXPECT_EQ(dc->derat2_serializer[0].requests, 0);
    for (const model::Erat_update_tag& e : dc->erat_update) {
      EXPECT_EQ(e.num_erat_updates, 0);
      for (const model::Request8_tag& r : e.request) {
        EXPECT_EQ(r.path, 0);
        EXPECT_EQ(r.excl, 0);
      }
    }
  };
  run_until(1);
  expect_cleared();
  // A cycle later, after cycles that found the lists empty: an update listed
  // by the lookup's writer is cleared too.
  run_until(3);
  const std::int64_t last = std::ssize(dc->erat_update) - 1;
  model::translation::list_tree_update(dc->erat_update[last], 4);
  ASSERT_EQ(dc->erat_update[last].num_erat_updates, 1);
  run_until(4);
  expect_cleared();
}

// The open branches of the thread's BIQ, counted each cycle: entries in use
// and not resolved, conditional ones (branch type odd) and those of
// confidence 0. The entries lie at both ends of the table, on both sides of
// the old walk's block boundaries and of the mask's word boundary, between
// free ones.
TEST_F(Stage, TheOpenBranchesAreCountedEveryCycle) {
  constexpr std::int64_t kEntries = std::extent_v<decltype(model::ifetch_unit::BIQ)>;
  struct Entry {
    std::int64_t at, used, resolved_t, br_type, br_confidence;
  };
  const Entry entries[] = {
      {0, 1, 0, 1, 0},                        // open, conditional, low confidence
      {7, 1, 0, 3, 2},                        // open, conditional
      {8, 1, 0, 2, 0},                        // open, low confidence
      {15, 1, 5, 1, 0},                       // resolved
      {16, 2, 0, 1, 0},                       // not in use by value 1
      {kEntries > 64 ? 63 : 9, 1, 0, 3, 1},   // open, conditional, last of the mask's first word
      {kEntries > 64 ? 64 : 10, 1, 7, 3, 0},  // resolved, first of the second word
      {kEntries - 1, 1, 0, 5, 0},             // open, conditional, low confidence
  };
  for (const Entry& e : entries) {
    model::My_BIQ_tag& b = ifu->BIQ[e.at];
    model::branch::set_biq_used(*ifu, e.at, e.used);
    b.resolved_t = e.resolved_t;
    b.br_type = e.br_type;
    b.br_confidence = e.br_confidence;
  }
  start_stage();
  run_until(1);
  EXPECT_EQ(map->flush[0].cond_biq_used, 4);
  EXPECT_EQ(map->flush[0].lo_conf_biq_used, 3);
  model::branch::set_biq_used(*ifu, 0, 0);
  ifu->BIQ[kEntries - 1].resolved_t = 3;
  run_until(2);
  EXPECT_EQ(map->flush[0].cond_biq_used, 2);
  EXPECT_EQ(map->flush[0].lo_conf_biq_used, 1);
}

// Each cycle counts the thread's valid miss requests by kind (demand and
// touch): entries written before the first count, entries the request writer
// records after a count has found them not valid, at both ends of the table;
// an entry out of use or completed (valid 2) is not counted.
TEST_F(Stage, TheValidMissRequestsAreCountedEachCycleByKind) {
  const std::int64_t last = model::fetch::kRequests - 1;
  auto* r = kept_record<model::ref>();
  const auto record = [&](std::int64_t k) { model::imiss::record_request(*ifu, k, *r, 5, 1, 0); };
  // The demand and touch requests a cycle counts, read from the entries of
  // the thread's row that grew in it.
  auto& row = st->IC_GPS_REQ[0];
  std::int64_t cycle = 0;
  const auto counted_next_cycle = [&] {
    std::vector<std::int64_t> before;
    for (const model::Count_tag& e : row) before.push_back(e.count);
    run_until(++cycle);
    std::pair<std::int64_t, std::int64_t> kinds{-1, -1};
    for (std::int64_t n = 0; n < 10; ++n) {
      if (row[n].count != before[n]) kinds.first = n;
      if (row[10 + n].count != before[10 + n]) kinds.second = n;
    }
    return kinds;
  };
  using Kinds = std::pair<std::int64_t, std::int64_t>;
  ifu->gps_req[0].valid = 1;
  ifu->gps_req[last].valid = 1;
  ifu->gps_req[last].touch = 1;
  ifu->gps_req[1].valid = 2;
  start_stage();
  EXPECT_EQ(counted_next_cycle(), (Kinds{1, 1}));
  const struct {
    const char* write;
    std::function<void()> apply;
    Kinds kinds;
  } steps[] = {
      {"a request recorded", [&] { record(2); }, {2, 1}},
      {"a completed entry recorded again", [&] { record(1); }, {3, 1}},
      {"a request answered", [&] { ifu->gps_req[0].valid = 0; }, {2, 1}},
      {"a request made a touch", [&] { ifu->gps_req[2].touch = 1; }, {1, 2}},
      {"every request answered", [&] { for (model::Gps_req_tag& e : ifu->gps_req) e.valid = 0; }, {0, 0}},
      {"the first and last entries recorded again", [&] {
         record(0);
         record(last);
       }, {2, 0}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.write);
    s.apply();
    EXPECT_EQ(counted_next_cycle(), s.kinds);
    EXPECT_EQ(counted_next_cycle(), s.kinds);  // a count's narrowing keeps every valid entry
  }
}

// A cycle charged Complete_current_grp counts once into at_least_1_cmpl,
// however many threads complete in it, and a cycle without one not at all.
TEST_F(Stage, ACompletingCycleCountsOnceWhateverTheThreads) {
  const int threads = CORVANE_THREADS > 1 ? 2 : 1;
  start_stage();
  if (threads == 2) start<model::ctrl>(m::ifetch_unit::stage_ctrl, instance<model::ifetch_unit>("IFU1"));
  for (int t = 0; t < threads; ++t) st->cmpl_stall[t].reason = 99;
  run_until(5);
  ASSERT_GT(st->CMPL_WAIT[0][99].count, 0);
  EXPECT_EQ(st->at_least_1_cmpl, st->CMPL_WAIT[0][99].count);
  for (int t = 0; t < threads; ++t) EXPECT_EQ(st->CMPL_WAIT[t][99].count, st->CMPL_WAIT[0][99].count) << t;
  const std::int64_t before = st->at_least_1_cmpl;
  st->cmpl_stall[0].reason = 1;
  run_until(7);
  EXPECT_EQ(st->at_least_1_cmpl, before + (threads == 2 ? 2 : 0));
  st->cmpl_stall[threads - 1].reason = 1;
  run_until(9);
  EXPECT_EQ(st->at_least_1_cmpl, before + (threads == 2 ? 2 : 0));
}

TEST_F(Stage, TheViewsListTheFetchRingAndTheBufferDecodeReadsNext) {
  // "%d" prints the low 32 bits of a word, as a signed number.
  ifu->ifu_clb[3] = {.fetch_time = (std::int64_t{1} << 32) + 12, .ifx_fetch_time = 0xffffffff, .dec_buf_num = 4};
  ifu->decode_count = kDecodeBufs + 2;
  ifu->decode_buf[2] = {.valid_time = 7, .used = 1, .quartets_used = 2};
  ifu->decode_state = 1;
  ifu->decode_slot_ptr = 5;
  start<model::ctrl>(m::ifetch_unit::look_at_ifu_clb_ctrl, ifu);
  start<model::ctrl>(m::ifetch_unit::look_at_decode_buf_ctrl, ifu);
  testing::internal::CaptureStderr();
  run_until(0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(" fetches for trace 0 t 0.000000 \n num  0 fetch_time          0 ifx_t          0 buf 0 \n"),
            std::string::npos);
  EXPECT_NE(err.find(" num  3 fetch_time         12 ifx_t         -1 buf 4 \n"), std::string::npos) << err;
  EXPECT_NE(err.find(" num  9 fetch_time          0 ifx_t          0 buf 0 \n \n"), std::string::npos);
  EXPECT_NE(err.find(" cur buf " + std::string(kDecodeBufs == 20 ? "      22" : "      32") +
                     "  vt        7  used  1  quart  2  duble  0  decode state  1  ptr  5 "),
            std::string::npos);
}

using StageDeathTest = Stage;

TEST_F(StageDeathTest, AGroupFindingNoFreeEatEntryListsTheTableAndStops) {
  for (std::int64_t k = 0; k < kEat; ++k) eats()[k] = {.iid = 10 + k, .iid_op = 10 + k, .acq_t = 1};
  fetched(0, 2, 0x1000, 99, 41).get_eat = 1;
  start_stage();
  EXPECT_EXIT(run_until_stop(2), ::testing::ExitedWithCode(1),
              " could NOT get eat id 41 tr 0 t 2.000000 \n eats for trace 0 t 2.000000 \n"
              " num  0 iid       10 iid_op       10  acq_t 1 rel_t 0 reason 0 \n(.|\n)*FATAL INTERNAL ERROR");
}

TEST_F(StageDeathTest, SettingsThatLeaveTheirTablesAreRefusedAtTheStart) {
  const struct {
    std::function<void(Stage&)> set;
    const char* message;
  } cases[] = {
      {[](Stage& s) { s.st->tolvane2 = 0; },
       "Error: the version was compiled with -M but tolvane == 0, please correct."},
      {[](Stage& s) { s.map->smt_ifetch_cycle_pattern[31].thread = 8; },
       "ERROR: smt_ifetch_cycle_pattern\\[31\\].thread = 8 names no hardware thread \\(0 to 7\\)"},
      {[](Stage& s) { s.map->smt_decode_cycle_pattern[0].thread = -1; },
       "ERROR: smt_decode_cycle_pattern\\[0\\].thread = -1 names no hardware thread"},
      {[](Stage& s) { s.st->tessel_ramp_cycles[3].count = 20; },
       "ERROR: tessel_ramp_cycles\\[3\\] = 20 lies outside the 20 ramp cycles \\(0 to 19\\)"},
      {[](Stage&) { static_cast<model::L1Icache*>(lookup_Tvar("L1I"))->thread[0].bits = 7; },
       "ERROR: L1I thread\\[0\\].bits = 7 sets more than two of bits 0 to 4"},
      {[](Stage& s) { s.ifu->cmpl = {}; },
       "Parm file .*model[0-9]\\.ideal\\.parms: IFU\\.cmpl is not set \\(a Mapper instance is needed\\)\\. Exiting\\."},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          c.set(*this);
          start_stage();
          run_until_stop(0);
        },
        ::testing::ExitedWithCode(1), c.message);
  }
}

TEST_F(StageDeathTest, MoreCompletedStoresThanStoresStopTheRun) {
  dc->complete[0].r_srq_used = 2;
  dc->complete[0].r_srq_used_cmpl = 3;
  start_stage();
  EXPECT_EXIT(run_until_stop(1), ::testing::ExitedWithCode(1), " tr 0 completed srqs 3 totl 2 t 1.000000 ");
}

TEST_F(StageDeathTest, AnIssuedBranchMissingFromTheIssueOrderStopsTheRun) {
  instance<model::br_unit>("BRU")->last_br_issue = 12;
  start_stage();
  EXPECT_EXIT(run_until_stop(1), ::testing::ExitedWithCode(1), "Error can't find br_id in array, id 12 at 1.000000");
}

TEST_F(StageDeathTest, UnknownStagerStatesAndFlushAlgorithmsAreRuntimeErrors) {
  EXPECT_EXIT(
      {
        ifu->stage_state = 2;
        start_stage();
        run_until_stop(1);
      },
      ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line 127540");
  EXPECT_EXIT(
      {
        map->delayed_flushing = 1;
        map->threads_flushed_alg = 2;
        start_stage();
        run_until_stop(1);
      },
      ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line 127541");
}

}  // namespace
