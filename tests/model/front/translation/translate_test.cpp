// The translation of a group that missed the ERAT: its start delay, the
// priority of its TLB request, the TLB hit and miss paths with the real TLB
// scheduler granting, the page-table fetch throttle, the source it records,
// the flush at each of its waits and its stops.
#include <functional>

#include "kernel/parms/run_parameters.hpp"
#include "tests/model/front/translation/translation_fixture.hpp"

namespace translation_test {
namespace {

constexpr std::int64_t kPage = 0x2345000;
constexpr std::int64_t kPtegLimit = CORVANE_THREADS == 4 ? 1 : 3;

class Translate : public TranslationTest {
 protected:
  void SetUp() override {
    TranslationTest::SetUp();
    map->complete[0].last_int_op_id = -1;
    ifu->btcalc_count = 10;  // group 5 has passed branch-target calculation
  }
  model::Tlb_arb_req_tag& slot(int k) { return l2->tlb_arb_req[k]; }
  // Runs cycles until `done` holds, at most n; answers whether it came.
  bool run_while_not(const std::function<bool()>& done, int n = 60) {
    for (int i = 0; i < n && !done(); ++i) run_cycles(1);
    return done();
  }
  void flush_next_cycle() { st->flush_ifetching[0].xtime = last_cycle() + 1; }
};

// A miss of the last hit's page-size class asks for the TLB one cycle after
// the call, any other three.
struct DelayCase {
  std::int64_t last_size, ipage_size, delay;
};

class TranslateDelay : public Translate, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(TranslateDelay, TheRequestIsMadeAfterTheStartDelay) {
  const auto& c = GetParam();
  st->last_ierat_hit[0].size = c.last_size;
  model::ref& r = access(0, kPage);
  r.ipage_size = c.ipage_size;
  start_on(r, m::ifetch_unit::translate_ref);
  const std::int64_t call = last_cycle() + 1;
  run_until(call + c.delay - 1);
  EXPECT_EQ(slot(0).valid, 0);
  run_until(call + c.delay);
  EXPECT_EQ(slot(0).valid, 1);
  EXPECT_EQ(slot(0).iid, r.id);
  EXPECT_EQ(slot(0).ttrace, 0);
  EXPECT_EQ(slot(0).sside, 1000);
  EXPECT_EQ(slot(0).type, 0);
  EXPECT_EQ(r.tlb_arb_held.addr, &slot(0));
}

INSTANTIATE_TEST_SUITE_P(Classes, TranslateDelay,
                         ::testing::Values(DelayCase{0, 0, 1}, DelayCase{1, 0, 3}, DelayCase{1, 1, 1},
                                           DelayCase{1, 2, 1}, DelayCase{0, 2, 3}));

TEST_F(Translate, ATlbHitInstallsThePageAndGivesTheTlbBack) {
  st->write_cmpl_trace_mode = 1;
  st->last_ierat_hit[0].size = 1;
  model::ref& r = access(0, kPage);
  translate(r);
  ASSERT_EQ(tlb_side.lookups.size(), 1u);
  EXPECT_TRUE(tlb_side.walks.empty());
  const model::ierat::Entry& e = row_of(r)[r.repl_slot];
  EXPECT_EQ(e.tag, 0x2345);
  EXPECT_EQ(e.segment, 0x77);
  EXPECT_EQ(e.segment2, 0x5);
  EXPECT_EQ(e.tstamp, last_cycle());
  EXPECT_EQ(tlb_side.lookups[0] + (CORVANE_THREADS == 4 ? 2 : 3), last_cycle());  // the install's wait
  EXPECT_EQ(ifu->decode_buf[5].i_trans_src, 2);
  EXPECT_EQ(st->last_ierat_hit[0].size, 0);
  EXPECT_EQ(st->next_to_last_ierat_hit[0].size, 1);
  EXPECT_EQ(l2->tlb_arb, 0);
  EXPECT_EQ(r.tlb_arb_held.addr, nullptr);
  for (const auto& s : l2->tlb_arb_req) EXPECT_EQ(s.valid, 0);
  run_cycles(1);
  EXPECT_FALSE(has_agent(&r));
}

TEST_F(Translate, ALargePageInstallsItsClassAndPageNumber) {
  model::ref& r = access(0, kPage);
  r.ipage_size = 2;
  translate(r);
  const model::ierat::Entry& e = row_of(r)[r.repl_slot];
  EXPECT_EQ(e.size, 1);
  EXPECT_EQ(e.tag, (kPage >> 16) & 0xfff);
  EXPECT_EQ(st->last_ierat_hit[0].size, 1);
}

// The TLB request's priority: 1 for a group that may be treated as not
// speculative, else 0; x names the oldest unresolved branch.
struct PriorityCase {
  const char* name;
  std::function<void(model::ifetch_unit&, model::mapper&, model::ref&)> set;
  std::int64_t priority;
};

class TranslatePriority : public Translate, public ::testing::WithParamInterface<PriorityCase> {};

TEST_P(TranslatePriority, TheRequestCarriesWhetherTheGroupIsSpeculative) {
  model::ref& r = access(0, kPage);
  r.fetch_id = 30;
  map->complete[0].last_int_op_id = 20;
  GetParam().set(*ifu, *map, r);
  start_on(r, m::ifetch_unit::translate_ref);
  run_cycles(2);
  EXPECT_EQ(slot(0).priority, GetParam().priority);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, TranslatePriority,
    ::testing::Values(
        PriorityCase{"NoBranchOpen", [](auto&, auto&, auto&) {}, 1},
        PriorityCase{"BranchOpen", [](auto& u, auto&, auto&) { u.BIQ[3].used = 1; }, 0},
        PriorityCase{"NextToComplete",
                     [](auto& u, auto& map, auto&) {
                       u.BIQ[3].used = 1;
                       u.decoder_clb_hold = 1;
                       map.complete[0].last_int_op_id = 29;
                     },
                     1},
        PriorityCase{"DecoderHold", [](auto& u, auto&, auto&) { u.decoder_clb_hold = 1; }, 0},
        PriorityCase{"BtcalcHold", [](auto& u, auto&, auto&) { u.btcalc_clb_hold = 1; }, 0},
        PriorityCase{"BeforeBtcalc", [](auto& u, auto&, auto&) { u.btcalc_count = 4; }, 0},
        PriorityCase{"AtBtcalc", [](auto& u, auto&, auto&) { u.btcalc_count = 5; }, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Translate, TheOldestUnresolvedBranchIsNamedTheLastOfEqualOnes) {
  model::ref& r = access(0, kPage);
  r.fetch_id = 30;
  for (const int k : {2, 6, 9}) {
    ifu->BIQ[k].used = 1;
    ifu->BIQ[k].iid = k == 2 ? 50 : 12;
  }
  ifu->BIQ[4].iid = 1;  // not in use
  start_on(r, m::ifetch_unit::translate_ref);
  run_cycles(2);
  EXPECT_EQ(slot(0).priority, 0);
  EXPECT_EQ(r.x, 9);
}

TEST_F(Translate, ASpeculativeGroupWaitsForItsBranchesBeforeTheWalk) {
  tlb_side.hit = false;
  model::ref& r = access(0, kPage);
  r.fetch_id = 30;
  map->complete[0].last_int_op_id = 20;
  ifu->BIQ[1].used = 1;
  start<model::ref>(m::L1Dcache::tlb_lookup_scheduler_ref, l1d);
  scheduler_started = true;
  start_on(r, m::ifetch_unit::translate_ref);
  ASSERT_TRUE(run_while_not([] { return !tlb_side.lookups.empty(); }));
  run_cycles(20);
  EXPECT_TRUE(tlb_side.walks.empty());
  ifu->BIQ[1].used = 0;
  ASSERT_TRUE(run_while_not([] { return !tlb_side.walks.empty(); }));
  ASSERT_TRUE(run_while_not([&] { return st->POWER_IERAT_UPDATE[0].count == 1; }));
  EXPECT_EQ(l2->tlb_arb, 0);
  EXPECT_EQ(l2->tlb_pteg_fetch_on[0][0].on, 0);
  EXPECT_TRUE(hits(r));
}

// The walk waits while its thread already walks or more walks than the limit
// are under way: instruction-side threads count once, data-side amounts in
// full.
struct ThrottleCase {
  const char* name;
  std::int64_t own, other_threads, data;
  bool waits;
};

class TranslateThrottle : public Translate, public ::testing::WithParamInterface<ThrottleCase> {};

TEST_P(TranslateThrottle, AWalkWaitsForRoomAmongTheWalksUnderWay) {
  const auto& c = GetParam();
  tlb_side.hit = false;
  auto& on = l2->tlb_pteg_fetch_on;
  on[0][0].on = c.own;
  for (int t = 1; t <= c.other_threads; ++t) on[0][t].on = 2;  // a thread's mark counts once
  on[1][1].on = c.data;
  model::ref& r = access(0, kPage);
  start<model::ref>(m::L1Dcache::tlb_lookup_scheduler_ref, l1d);
  start_on(r, m::ifetch_unit::translate_ref);
  ASSERT_TRUE(run_while_not([] { return !tlb_side.lookups.empty(); }));
  run_cycles(15);
  EXPECT_EQ(tlb_side.walks.empty(), c.waits);
  if (c.waits) EXPECT_EQ(l2->tlb_arb, 1);  // the TLB stays held meanwhile
  on[0][0].on = 0;
  on[1][1].on = 0;
  for (int t = 1; t <= c.other_threads; ++t) on[0][t].on = 0;
  EXPECT_TRUE(run_while_not([] { return tlb_side.walks.size() == 1; }));
}

INSTANTIATE_TEST_SUITE_P(
    Counts, TranslateThrottle,
    ::testing::Values(ThrottleCase{"None", 0, 0, 0, false}, ThrottleCase{"OwnThread", 1, 0, 0, true},
                      ThrottleCase{"AtTheLimit", 0, kPtegLimit > 1 ? 1 : 0, kPtegLimit > 1 ? kPtegLimit - 1 : 1,
                                   false},
                      ThrottleCase{"DataAboveTheLimit", 0, 0, kPtegLimit + 1, true},
                      ThrottleCase{"BothAboveTheLimit", 0, kPtegLimit, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The walk's source by the level the entries came back from, recorded only
// while the group has none.
struct SourceCase {
  std::int64_t level, earlier, recorded;
};

class PtegSource : public Translate, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(PtegSource, TheFirstSourceOfTheGroupStays) {
  const auto& c = GetParam();
  model::ref& r = access(0, kPage);
  ifu->decode_buf[5].i_trans_src = c.earlier;
  l1d->ptegs_back_i_L2 = c.level;
  start_on(r, m::ifetch_unit::record_i_pteg_source_ref);
  run_cycles(1);
  EXPECT_EQ(ifu->decode_buf[5].i_trans_src, c.recorded);
}

INSTANTIATE_TEST_SUITE_P(Levels, PtegSource,
                         ::testing::Values(SourceCase{0, 0, 0}, SourceCase{1, 0, 4}, SourceCase{3, 0, 4},
                                           SourceCase{4, 0, 5}, SourceCase{5, 0, 3}, SourceCase{6, 0, 5},
                                           SourceCase{7, 0, 6}, SourceCase{13, 0, 6}, SourceCase{14, 0, 0},
                                           SourceCase{5, 1, 1}, SourceCase{5, 2, 2}));

TEST_F(Translate, AWalkRecordsItsSourceAndGivesItsMarkBack) {
  tlb_side.hit = false;
  tlb_side.walk_level = 9;
  model::ref& r = access(0, kPage);
  translate(r);
  ASSERT_EQ(tlb_side.walks.size(), 1u);
  EXPECT_EQ(ifu->decode_buf[5].i_trans_src, 6);
  EXPECT_EQ(l2->tlb_pteg_fetch_on[0][0].on, 0);
  EXPECT_EQ(l2->tlb_arb, 0);
}

// A flush of the thread's fetch at a wait ends the access and gives back what
// it holds there.
enum class Wait { StartDelay, Arbitration, Lookup, Walk, Install };

struct FlushCase {
  const char* name;
  Wait wait;
  bool scheduler, tlb_hit;
  std::int64_t data_walks;
};

class TranslateFlush : public Translate, public ::testing::WithParamInterface<FlushCase> {
 protected:
  bool reached(Wait w) {
    switch (w) {
      case Wait::StartDelay: return last_cycle() >= kStart;
      case Wait::Arbitration: return slot(0).valid == 1;
      case Wait::Lookup: return l2->tlb_arb == 1;
      case Wait::Walk: return !tlb_side.lookups.empty() && l2->tlb_arb == 1;
      case Wait::Install: return !tlb_side.lookups.empty();
    }
    return false;
  }
};

TEST_P(TranslateFlush, AFlushAtAWaitEndsTheAccessAndFreesWhatItHolds) {
  const auto& c = GetParam();
  tlb_side.hit = c.tlb_hit;
  l2->tlb_pteg_fetch_on[1][1].on = c.data_walks;
  st->last_ierat_hit[0].size = 1;  // a start delay of three cycles
  model::ref& r = access(0, kPage);
  if (c.scheduler) start<model::ref>(m::L1Dcache::tlb_lookup_scheduler_ref, l1d);
  start_on(r, m::ifetch_unit::translate_ref);
  ASSERT_TRUE(run_while_not([&] { return reached(c.wait); }));
  flush_next_cycle();
  run_cycles(1);
  EXPECT_FALSE(has_agent(&r));
  EXPECT_EQ(st->IC[0][0][19].count, 1);
  EXPECT_EQ(l2->tlb_arb, 0);
  for (const auto& s : l2->tlb_arb_req) EXPECT_EQ(s.valid, 0);
  EXPECT_EQ(st->POWER_IERAT_UPDATE[0].count, 0);
  EXPECT_TRUE(tlb_side.walks.empty());
}

INSTANTIATE_TEST_SUITE_P(Waits, TranslateFlush,
                         ::testing::Values(FlushCase{"StartDelay", Wait::StartDelay, false, true, 0},
                                           FlushCase{"Arbitration", Wait::Arbitration, false, true, 0},
                                           FlushCase{"Lookup", Wait::Lookup, true, true, 0},
                                           FlushCase{"Walk", Wait::Walk, true, false, kPtegLimit + 1},
                                           FlushCase{"Install", Wait::Install, true, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The access agent of a group whose page is not in the ERAT: its first read
// misses, the read before the translation misses again, the translation
// installs the page and the group is looked up again and hits; a later group
// of the page hits the ERAT at its first read.
class TranslatedAccess : public Translate {
 protected:
  void SetUp() override {
    Translate::SetUp();
    st->inf_IL1 = 1;
    ic->all_threads = kBuild.all_threads;
    ic->thread[0].bits = 1;
    start<model::ref>(m::L1Dcache::tlb_lookup_scheduler_ref, l1d);
  }
  // Group n fetched at addr in the next cycle, its access agent started.
  Group& access_at(std::int64_t n, std::int64_t addr) {
    Group& g = fetched(n, 2, last_cycle() + 1);
    g.fetch_addr = addr;
    g.target_addr = model::fetch::next_sector_address(addr, 0);
    model::fetch::refer(ifu->istage_decode_buf, *ifu, &g);
    ifu->ifetch_count = n + 1;
    model::fetch::prepare_current(*ifu, g.target_addr);
    model::ref& r = *start<model::ref>(m::ifetch_unit::L1I_access_ref, ifu);
    r.r_addr_a = 0x45000;
    r.r_addr_b = 7;
    r.i_addr_b = 0x77;
    r.i_addr_c = 0x5;
    return g;
  }
  // Runs until the group is stageable, giving the thread every fetch turn.
  bool stageable(const Group& g) {
    for (int n = 0; n < 60 && g.stager_valid_time == 0; ++n) {
      st->trace_ifetch_time[0].xt = last_cycle() + 1;
      run_cycles(1);
    }
    return g.stager_valid_time != 0;
  }
  std::int64_t trans(std::int64_t row, int column) const { return st->IC_TRANS[row][0][column].count; }
};

TEST_F(TranslatedAccess, TheFirstFetchOfAPageTranslatesItAndALaterOneHitsTheErat) {
  kernel::run_parameters.number_of_traces = 3;
  const Group& first = access_at(5, 0x1000);
  ASSERT_TRUE(stageable(first));
  EXPECT_EQ(tlb_side.lookups.size(), 1u);
  EXPECT_NE(first.trans_valid_time, 0);
  std::int64_t waits = 0;
  for (int w = 0; w < 250; ++w) waits += st->IFETCH_TRAN_WAIT[w].count;
  EXPECT_EQ(waits, 1);
  for (const std::int64_t row : {0, 3}) {
    EXPECT_EQ(trans(row, 1), 1) << row;   // the first read missed
    EXPECT_EQ(trans(row, 11), 1) << row;  // so did the read before the translation
    EXPECT_EQ(trans(row, 0), 0) << row;
  }

  ifu->fetch_state = 0;  // the fetch agent's restart after the translation
  const Group& later = access_at(6, 0x1040);
  ASSERT_TRUE(stageable(later));
  EXPECT_EQ(tlb_side.lookups.size(), 1u);
  for (const std::int64_t row : {0, 3}) EXPECT_EQ(trans(row, 0), 1) << row;
}

using TranslateDeathTest = Translate;

TEST_F(TranslateDeathTest, NoFreeRequestStopsTheRun) {
  for (auto& s : l2->tlb_arb_req) s.valid = 1;
  model::ref& r = access(0, kPage);
  start_on(r, m::ifetch_unit::translate_ref);
  EXPECT_EXIT(run_until_stop(last_cycle() + 2), ::testing::ExitedWithCode(1),
              "ERROR: no free tlb_arb1 id 40 fetch with for thread 0 at 11.000000\n");
}

TEST_F(TranslateDeathTest, AHeldRequestTakenAwayStopsTheRun) {
  model::ref& r = access(0, kPage);
  start_on(r, m::ifetch_unit::translate_ref);
  run_cycles(2);
  ASSERT_EQ(slot(0).valid, 1);
  slot(0).valid = 0;
  EXPECT_EXIT(run_until_stop(last_cycle() + 1), ::testing::ExitedWithCode(1),
              "ERROR: my tlb_arb_held is not longer valid1 id 40 fetch with for thread 0 at 12.000000\n");
}

}  // namespace
}  // namespace translation_test
