// The load pipe from its cache-address step to the L1 lookup: the timing of
// the translation stage and its collision rejects, a translation miss with
// its counters and the EMQ pinning, the translation wait, the rejects and
// hand-offs of the load-hit-store verdicts, and the L1 lookup up to the stops
// of the hit and miss paths. A load issued in cycle kIssue reaches its
// cache-access cycle in kCacheAccess.
#include <functional>
#include <string>

#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "tests/model/lsu/load_pipe/load_fixture.hpp"

namespace load_test {
namespace {

using fx_test::UnsetTargets;

constexpr std::int64_t kTranslation = kCacheAccess + 1;
constexpr std::int64_t kJoin = kFour ? 5 : 4;  // cycles from a sector's write to a join

class TranslationTest : public LoadTest {
 protected:
  void SetUp() override {
    LoadTest::SetUp();
    map->cmpl[3].iid = 498;
    map->cmpl[3].sub_gid[0].gid = 40;
  }

  // A load of 8 bytes at 0x1000, issued in the next cycle; its issue cycle in t.
  model::inst& issued_load(std::int64_t& t) {
    t = static_cast<std::int64_t>(now());
    calls = {};
    more = {};
    for (auto& e : l1->LRQ) e = {};
    model::inst& op = load();
    op.addr = op.xaddr_a = 0x1000;
    op.addr_end = 0x1007;
    return op;
  }
  // An older store-conditional of the thread over the load's bytes: the
  // load-hit-store check rejects the load (verdict 1).
  void stwcx_ahead() {
    model::LRQ_tag& s = l1->SRQ[0];
    s = {};
    s.iid = 400;
    s.trace_cpr = 0;
    s.load_test_time = 1;
    s.stwcx_pending = 1;
    s.start = 0x1000;
    s.end = 0x1007;
  }
  void no_stwcx() { l1->SRQ[0] = {}; }
  // The cycle of translation stage of a load issued in t.
  static std::int64_t translation(std::int64_t t) { return t + kTranslation - kIssue; }
  std::int64_t rej_a(int k) const { return st->rej_a[k].count; }
  std::int64_t rej(int k) const { return st->rej[k].count; }
};

TEST_F(TranslationTest, TheStageFollowsTheCacheAccessByOneCycleOrTwoAndAnEratUpdateRejectsIt) {
  stwcx_ahead();
  struct Case {
    std::int64_t extra, update_at;  // the ERAT update's cycle after the cache access
    bool collides;
  };
  for (const Case& k : {Case{0, 1, true}, Case{0, 2, false}, Case{1, 2, true}, Case{1, 1, false}}) {
    SCOPED_TRACE(k.extra * 10 + k.update_at);
    map->dwyn_extra_cache_access_cycle = k.extra;
    std::int64_t t = 0;
    const std::int64_t collisions = rej_a(22), erat = rejects(4), stwcx = rejects(10), stalls = stall(22);
    model::inst& op = issued_load(t);
    const std::int64_t access = t + kCacheAccess - kIssue;
    l1->erat_directory_update_time[0].xtime = access + k.update_at;
    run_until(t + 30);
    const std::int64_t stage = access + 1 + k.extra;
    EXPECT_EQ(more[ReserveLmq].cycle, access + k.extra);
    EXPECT_EQ(calls[UnsetTargets].cycle, stage);
    EXPECT_EQ(back_at(), stage + 4);
    EXPECT_EQ(rej_a(22) - collisions, k.collides ? 1 : 0);
    EXPECT_EQ(rejects(4) - erat, k.collides ? 1 : 0);
    EXPECT_EQ(rejects(10) - stwcx, k.collides ? 0 : 1);
    EXPECT_EQ(stall(22) - stalls, k.collides ? 9 : 0);
    EXPECT_EQ(op.rejected, k.collides ? 0 : 1);
  }
}

TEST_F(TranslationTest, TheExtraCycleCanFlushTheLoadAndTakesNoOtherValueThanZeroOrOne) {
  map->dwyn_extra_cache_access_cycle = 1;
  std::int64_t t = 0;
  model::inst& op = issued_load(t);
  run_until(t + kCacheAccess - kIssue);
  flush_thread();
  run_until(t + 30);
  EXPECT_FALSE(has_agent(&op));
  EXPECT_EQ(calls[fx_test::FlushFxIssue].cycle, t + kCacheAccess - kIssue + 1);
  EXPECT_EQ(calls[UnsetTargets].count, 0);

  map->flush[0].on = 0;
  map->dwyn_extra_cache_access_cycle = 2;
  issued_load(t);
  EXPECT_EXIT(run_until_stop(t + 30), testing::ExitedWithCode(1), "");
}

TEST_F(TranslationTest, APreSearchTakesTheFirstValidWayWithTheThreeBitsAboveTheSet) {
  stwcx_ahead();
  const int shift = kFour ? 12 : 13;
  const std::int64_t set = (0x1000 >> 7) & (model::lsu::kSizes.l1d_sets - 1);
  auto& ways = l1->dir[set];
  for (auto& w : ways) w = {};
  ways[2] = {};
  ways[2].tstamp = 1, ways[2].valid = 1, ways[2].xadd = 0x1000 ^ (1LL << shift);  // other bits: no
  ways[4].tstamp = 1, ways[4].valid = 1, ways[4].xadd = 0x1000 ^ (8LL << shift);  // above the three: yes
  ways[6].tstamp = 1, ways[6].valid = 1, ways[6].xadd = 0x1000;
  ways[1].valid = 1;  // tstamp 0: no
  std::int64_t t = 0;
  model::inst& op = issued_load(t);
  op.repl_slot = 7;
  run_until(t + 30);
  EXPECT_EQ(op.repl_slot, 4);

  for (auto& w : ways) w = {};
  model::inst& none = issued_load(t);
  none.repl_slot = 7;
  run_until(t + 30);
  EXPECT_EQ(none.repl_slot, 7);
}

TEST_F(TranslationTest, AWriteBackRejectsOnlyWithTheRunParameterSet) {
  stwcx_ahead();
  l1->write_back_busy = 1;
  for (const std::int64_t on : {0, 1}) {
    SCOPED_TRACE(on);
    st->reject_lds_on_valid = on;
    const std::int64_t collide = rej(63);
    std::int64_t t = 0;
    issued_load(t);
    run_until(t + 30);
    EXPECT_EQ(rej(63) - collide, on);
    EXPECT_EQ(back_at(), translation(t) + 4);
  }
}

TEST_F(TranslationTest, ATranslationMissCountsByItsKindAndOnlyTheFirstOfASeries) {
  st->d_translate = 1;
  answers[Translate] = 0;
  struct Case {
    bool message, guarded;
    int k;
    std::int64_t state;
  };
  for (const Case& k : {Case{false, false, 27, 1}, Case{true, false, 28, 2}, Case{false, true, 31, 16},
                        Case{true, true, 32, 17}}) {
    SCOPED_TRACE(k.k);
    const std::int64_t first = rej(k.k), all = rej_a(k.k), misses = rejects(7), stalls = stall(k.k);
    std::int64_t t = 0;
    model::inst& op = issued_load(t);
    give_mailbox(op, 0);
    st->mail[7].message = k.message ? 1 : 0;
    op.guarded = k.guarded ? 1 : 0;
    op.guarded_dd1_response = 0;
    run_until(t + 30);
    EXPECT_EQ(op.state, k.state);
    EXPECT_EQ(op.cmpl_r, 201);
    EXPECT_EQ(op.rejected_trans, 1);
    EXPECT_EQ(op.lsu_state, 0);
    EXPECT_EQ(more[Misaligned].x, 3);
    EXPECT_EQ(back_at(), translation(t) + 4);
    EXPECT_EQ(rej(k.k) - first, 1);
    EXPECT_EQ(rej_a(k.k) - all, 1);
    EXPECT_EQ(stall(k.k) - stalls, 9);
    EXPECT_EQ(rejects(7) - misses, 1);
    // A second miss of the series counts in the every-time counter only.
    op.rejected_trans = 1;
    T_inject(&op, fxu, model::method_fn(m::fx_unit::lsu_load_inst), 1.0);
    const std::int64_t again = static_cast<std::int64_t>(now());
    more = {};
    run_until(again + 30);
    EXPECT_EQ(rej(k.k) - first, 1);
    EXPECT_EQ(rej_a(k.k) - all, 2);
  }
  // A touch is not tested for crossing a line.
  std::int64_t t = 0;
  model::inst& touch = issued_load(t);
  touch.dcbt = 1;
  run_until(t + 30);
  EXPECT_EQ(more[Misaligned].count, 0);
}

TEST_F(TranslationTest, TheEighthNextToCompleteMissPinsAnEmqEntryAndAFreshEntryUnpins) {
  st->d_translate = 1;
  answers[Translate] = 0;
  auto& n = l1->emq_ntc_only_count[0].count;
  const std::int64_t all = kernel::run_parameters.number_of_traces;
  struct Case {
    const char* name;
    std::int64_t ntc, count, fresh;  // fresh: the load's EMQ entry allocated this cycle
    std::int64_t after;
    int pins, unpins;
    int pinned, unpinned;  // DC_TRANS [15] and [17]
  };
  const Case cases[] = {
      {"seventh", 1, 6, 0, 7, 0, 0, 0, 0},
      {"eighth", 1, 7, 0, 8, 1, 0, 1, 0},
      {"ninth", 1, 8, 0, 9, 0, 0, 0, 0},
      {"fresh entry after eight", 1, 8, 1, 0, 0, 1, 0, 1},
      {"fresh entry before eight", 1, 7, 1, 0, 0, 1, 0, 0},
      {"not next to complete", 0, 7, 0, 7, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    answers[Ntc] = k.ntc;
    n = k.count;
    const std::int64_t p = st->DC_TRANS[0][0][15].count, u = st->DC_TRANS[0][0][17].count;
    const std::int64_t pa = st->DC_TRANS[all][0][15].count;
    std::int64_t t = 0;
    model::inst& op = issued_load(t);
    l1->emq[2].alloc_time = k.fresh != 0 ? translation(t) : translation(t) - 1;
    ptr_assign(&op.emq_held, header_of(&op), &l1->emq[2], header_of(l1));
    run_until(t + 30);
    EXPECT_EQ(more[Ntc].count, kFour ? 0 : 1);
    if (kFour) continue;
    EXPECT_EQ(n, k.after);
    EXPECT_EQ(more[PinEmq].count, k.pins);
    EXPECT_EQ(more[UnpinEmq].count, k.unpins);
    EXPECT_EQ(st->DC_TRANS[0][0][15].count - p, k.pinned);
    EXPECT_EQ(st->DC_TRANS[all][0][15].count - pa, k.pinned);
    EXPECT_EQ(st->DC_TRANS[0][0][17].count - u, k.unpinned);
  }
}

TEST_F(TranslationTest, TheTranslationWaitIsCountedFromTheFirstAttemptWithTheLongWaitsSummed) {
  stwcx_ahead();
  struct Case {
    std::int64_t wait;
    std::size_t row;
  };
  for (const Case& k : {Case{0, 0}, Case{250, 250}, Case{251, 251}}) {
    SCOPED_TRACE(k.wait);
    auto& w = st->LOAD_TRAN_WAIT;
    const std::int64_t before = w[k.row].count, sum = w[252].count;
    std::int64_t t = 0;
    model::inst& op = issued_load(t);
    op.rejected_trans = k.wait == 0 ? 0 : 1;  // a series in progress keeps its start
    op.start_wait_time = translation(t) - k.wait;
    run_until(t + 30);
    EXPECT_EQ(w[k.row].count - before, 1);
    EXPECT_EQ(w[252].count - sum, k.row == 251 ? 251 : 0);
  }
}

// A load issued from the LSQA joins at the translation request in its issue
// cycle: a first request starts its wait there, whatever its record held
// before; a series in progress keeps its start.
TEST_F(TranslationTest, ALoadFromTheLsqaTimesItsTranslationWaitFromItsFirstRequest) {
  stwcx_ahead();
  map->use_lsqa = 1;
  st->d_translate = 1;
  struct Case {
    std::int64_t rejected_trans, since;  // since: the record's start before the issue cycle
    std::size_t row;
  };
  for (const Case& k : {Case{0, 1000, 0}, Case{0, 3, 0}, Case{1, 3, 3}, Case{2, 250, 250}}) {
    SCOPED_TRACE(k.rejected_trans * 1000 + k.since);
    auto& w = st->LOAD_TRAN_WAIT;
    const std::int64_t before = w[k.row].count, over = w[251].count;
    std::int64_t t = 0;
    model::inst& op = issued_load(t);
    give_mailbox(op, 101);
    op.rejected_trans = k.rejected_trans;
    op.start_wait_time = t - k.since;
    run_until(t + 30);
    EXPECT_EQ(more[Translate].cycle, t);
    EXPECT_EQ(op.start_wait_time, k.rejected_trans == 0 ? t : t - k.since);
    EXPECT_EQ(w[k.row].count - before, 1);
    EXPECT_EQ(w[251].count - over, 0);
  }
}

TEST_F(TranslationTest, ATranslatedLoadEndsItsSeries) {
  stwcx_ahead();
  st->d_translate = 1;
  std::int64_t t = 0;
  model::inst& op = issued_load(t);
  op.rejected_trans = 3;
  op.start_wait_time = 2;
  const std::int64_t translated = st->POWER_LSU_REJECT[0][8].count, row = st->LOAD_TRAN_WAIT[translation(t) - 2].count;
  run_until(t + 30);
  EXPECT_EQ(op.rejected_trans, 0);
  EXPECT_EQ(st->POWER_LSU_REJECT[0][8].count - translated, 1);
  EXPECT_EQ(st->LOAD_TRAN_WAIT[translation(t) - 2].count - row, 1);
}

TEST_F(TranslationTest, EachRejectingVerdictHasItsCountersPenaltyAndReason) {
  struct Case {
    const char* name;
    std::function<void(model::LRQ_tag&, model::inst&)> set;
    int stats, counter, stall;
    std::int64_t reason, penalty;
    std::int64_t false_forward = 1;
  };
  const Case cases[] = {
      {"0 dcbz other group", [](model::LRQ_tag& s, model::inst&) { s.dcbzx = 1, s.gtag = 30; }, 9, 41, 41, 2, 4},
      {"1 stwcx", [](model::LRQ_tag& s, model::inst&) { s.stwcx_pending = 1; }, 10, 42, 42, 3, 4},
      {"5 lwarx behind lwarx", [](model::LRQ_tag&, model::inst& op) { op.lwarx = 2; }, 12, 44, 44, 5, 4},
      {"7 forwarding copy started", [](model::LRQ_tag& s, model::inst&) { s.in_sdq = 0, s.gtag = 41; }, -1, 65, 45,
       4, 6},
      {"7 no copy", [](model::LRQ_tag& s, model::inst&) { s.in_sdq = 0, s.gtag = 41; }, -1, 65, 45, 4, 4, 0},
  };
  map->cmpl[3].sub_gid[1].gid = 41;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    if (kFour && k.counter == 65) continue;  // no same-group reject there
    map->flush[0].lwarx_in_progress_id = 400;
    answers[FalseForward] = k.false_forward;
    model::LRQ_tag& s = l1->SRQ[0];
    s = {};
    s.iid = 400, s.load_test_time = 1, s.gtag = 40, s.start = s.start0 = s.ea_start0 = 0x1000;
    s.end = s.end0 = s.ea_end0 = 0x1007;
    const std::int64_t stats = k.stats < 0 ? 0 : rejects(k.stats), first = rej(k.counter), all = rej_a(k.counter);
    const std::int64_t stalls = stall(k.stall);
    std::int64_t t = 0;
    model::inst& op = issued_load(t);
    k.set(s, op);
    run_until(t + 30);
    if (k.stats >= 0) EXPECT_EQ(rejects(k.stats) - stats, 1);
    EXPECT_EQ(rej(k.counter) - first, 1);
    EXPECT_EQ(rej_a(k.counter) - all, 1);
    EXPECT_EQ(stall(k.stall) - stalls, 9);
    EXPECT_EQ(op.reject_reason, k.reason);
    EXPECT_EQ(op.rejected, 1);
    EXPECT_EQ(back_at(), translation(t) + k.penalty);
  }
}

TEST_F(TranslationTest, AHitOnAStoreOfAnotherGroupGoesToTheLoadHitStoreRejectUnlessAnotherStoreIsReady) {
  model::LRQ_tag& s = l1->SRQ[0];
  s = {};
  s.iid = 400, s.load_test_time = 1, s.gtag = 30, s.start = 0x1000, s.end = 0x1007, s.in_sdq = 3;
  s.start0 = s.ea_start0 = 0x1000, s.end0 = s.ea_end0 = 0x1007;
  // Contained, not ready: x 1; the other-ready check decides (not with four threads).
  answers[OtherReady] = 0;
  std::int64_t t = 0;
  model::inst& op = issued_load(t);
  run_until(t + 30);
  EXPECT_EQ(more[LhsSameReject].cycle, translation(t));
  EXPECT_EQ(more[OtherReady].count, kFour ? 0 : 1);
  EXPECT_EQ(op.issue_flag & 0x2000, 0);
  if (kFour) return;
  // Another store ready: the load goes on with the late flag, here to a
  // way-select reject.
  answers[OtherReady] = 1;
  answers[WaySelect] = 0;
  st->inf_DL1 = 0;
  model::inst& late = issued_load(t);
  const std::int64_t set = (0x1000 >> 7) & 63;
  auto& way = l1->dir[set][0];
  way = {};
  way.tstamp = 1, way.valid = 1, way.tag = 0x1000 >> 7;
  run_until(t + 30);
  EXPECT_EQ(more[LhsSameReject].count, 0);
  EXPECT_EQ(late.issue_flag & 0x2000, 0x2000);
  EXPECT_EQ(late.reject_reason, 7);
}

TEST_F(TranslationTest, ALoadRejectedAgainAndAgainHoldsAtMostOneLrqEntry) {
  stwcx_ahead();
  std::int64_t t = 0;
  model::inst& op = issued_load(t);
  for (int pass = 0; pass < 5; ++pass) {
    if (pass > 0) T_inject(&op, fxu, model::method_fn(m::fx_unit::lsu_load_inst), 1.0);
    const std::int64_t from = static_cast<std::int64_t>(now());
    for (std::int64_t k = from; k < from + 20; ++k) {
      run_until(k);
      int held = 0;
      for (const auto& e : l1->LRQ) held += e.iid == 500 ? 1 : 0;
      EXPECT_LE(held, 1);
    }
    ASSERT_FALSE(has_agent(&op));
  }
  for (const auto& e : l1->LRQ) EXPECT_NE(e.iid, 500);
  EXPECT_EQ(op.rejected, 5);
}

TEST_F(TranslationTest, ATranslatedDemandLoadIsShownToTheStreamEngineAtEachPass) {
  stwcx_ahead();  // the load-hit-store check rejects it after the hand-off
  st->d_translate = 0;
  struct Case {
    const char* name;
    std::int64_t select, engine, dcbt;
    int copies;
  };
  const Case cases[] = {
      {"stream engine, load", 2, 1, 0, 1},
      {"other engine", 1, 1, 0, 0},
      {"engine off", 2, 0, 0, 0},
      {"touch", 2, 1, 1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    st->d_prefetch_select = k.select;
    st->d_prefetch = k.engine;
    std::int64_t t = 0;
    model::inst& op = issued_load(t);
    op.dcbt = k.dcbt;
    run_until(t + 30);
    EXPECT_EQ(more[UpdateStream].count, k.copies);
    if (k.copies != 0) {
      EXPECT_EQ(more[UpdateStream].cycle, translation(t));
      EXPECT_EQ(op.rejected, 1);
      // The retry shows it again.
      T_inject(&op, fxu, model::method_fn(m::fx_unit::lsu_load_inst), 1.0);
      const std::int64_t again = static_cast<std::int64_t>(now());
      run_until(again + 30);
      EXPECT_EQ(more[UpdateStream].count, 2);
      EXPECT_EQ(more[UpdateStream].cycle, translation(again));
    }
  }
}

// The lookup of a load the load-hit-store check lets go on, with the
// shipped L1 made finite: what the directory holds decides.
class LookupTest : public TranslationTest {
 protected:
  void SetUp() override {
    TranslationTest::SetUp();
    st->inf_DL1 = 0;
    l1->tessel_disable_touches = 0;
    no_stwcx();
    for (auto& w : l1->dir[set]) w = {};
    for (auto& e : l1->LMQ) e = {};
  }

 public:
  // The load's line in way w of its set.
  model::Dir4_tag& line_in(std::int64_t w) {
    auto& d = l1->dir[set][w];
    d.tstamp = 1, d.valid = 1, d.tag = 0x1000 >> 7;
    for (auto& k : d.sector) k.valid = 1;
    return d;
  }
  // An LMQ entry bringing the load's line, sector 0 written `age` cycles
  // before the load's lookup cycle.
  model::LMQ_tag& arriving(std::int64_t age, std::int64_t t) {
    auto& e = l1->LMQ[5];
    e = {};
    e.using_ = 1, e.miss_addr = 0x1000, e.repl_slot_lmq = 6;
    e.sector[0].written_t = translation(t) - age;
    return e;
  }
  const std::int64_t set = (0x1000 >> 7) & (model::lsu::kSizes.l1d_sets - 1);
};

TEST_F(LookupTest, ForcedHitsAndDirectoryHitsRunThroughTheHitPathToTheLoadFinish) {
  struct Case {
    const char* name;
    std::function<void(LookupTest&, model::inst&)> set;
  };
  const Case cases[] = {
      {"infinite L1", [](LookupTest& t, model::inst&) { t.st->inf_DL1 = 1; }},
      {"not really a load", [](LookupTest&, model::inst& op) { op.not_really_a_load = 1; }},
      {"touch 5", [](LookupTest&, model::inst& op) { op.dcbt = 5; }},
      {"touch with touches disabled", [](LookupTest& t, model::inst& op) {
         op.dcbt = 1;
         t.l1->tessel_disable_touches = 1;
       }},
      {"line in way 3", [](LookupTest& t, model::inst&) { t.line_in(3); }},
      {"a join", [](LookupTest& t, model::inst& op) { t.arriving(kJoin, op.cycle_dispatched + 2); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::int64_t t = 0;
    more = {};
    model::inst& op = issued_load(t);
    k.set(*this, op);
    run_until(t + 30);
    EXPECT_EQ(op.state, 8);
    EXPECT_GT(completed_at(), translation(t));
  }
}

// Misses go on through the miss path: a load with its LMQ entry reserved by
// hand is allocated and stops where the miss request is not built; a join of
// an entry in flight hands the load to the wait for its data; a store
// invalidate refuses the join.
TEST_F(LookupTest, MissesGoOnThroughTheMissPath) {
  struct Case {
    const char* name;
    std::function<void(LookupTest&, model::inst&, std::int64_t)> set;
    bool own_request;     // the load fills its reserved entry and sends its miss
    std::int64_t reason;  // of a reject (0: none)
  };
  const Case cases[] = {
      {"empty set", [](LookupTest&, model::inst&, std::int64_t) {}, true, 0},
      {"store-forward entry", [](LookupTest& f, model::inst&, std::int64_t t) { f.arriving(9, t).store_forward = 1; },
       true, 0},
      {"sector written too recently", [](LookupTest& f, model::inst&, std::int64_t t) { f.arriving(kJoin - 1, t); },
       false, 0},
      {"store-invalidated entry",
       [](LookupTest& f, model::inst&, std::int64_t t) { f.arriving(9, t).store_invalidate = 1; }, false, 12},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    std::int64_t t = 0;
    model::inst& op = issued_load(t);
    k.set(*this, op, t);
    auto& own = l1->LMQ[2];
    own = {};
    own.inst_id = op.id;
    own.dealloc_time = translation(t);
    run_until(t + 30);
    EXPECT_EQ(op.reject_reason, k.reason);
    EXPECT_EQ(own.using_, k.own_request ? 1 : 0);
    EXPECT_EQ(more[WantsComing].count, k.reason == 0 ? 1 : 0);
    if (k.reason == 0) EXPECT_EQ(more[WantsComing].cycle, translation(t));
    EXPECT_EQ(more[Trailer].count, k.reason == 0 ? 1 : 0);
  }
}

TEST_F(LookupTest, WhatTheDirectoryHoldsDecidesWhetherTheLoadReachesTheLmqSearch) {
  // An access over sectors 0 and 1 whose line's sector 0 has arrived and
  // sector 1 not: a load that gets to the LMQ search is rejected there.
  struct Case {
    const char* name;
    std::function<void(LookupTest&, model::inst&)> set;
    std::int64_t reason;  // of the reject: 13 window closed, 7 way select
    std::int64_t misses;  // PMU_DCACHE_MISS
    std::int64_t lsu_state, repl_slot;
  };
  const Case cases[] = {
      {"no line", [](LookupTest&, model::inst&) {}, 13, 1, 2, 0},
      {"tstamp 0", [](LookupTest& t, model::inst&) { t.line_in(2).tstamp = 0; }, 13, 1, 2, 0},
      {"part_iid 1", [](LookupTest& t, model::inst&) { t.line_in(2).part_iid = 1; }, 13, 1, 2, 2},
      {"other tag2", [](LookupTest& t, model::inst&) { t.line_in(2).tag2 = 1; }, 13, 1, 2, 2},
      {"way select 2", [](LookupTest& t, model::inst&) {
         t.line_in(2);
         answers[WaySelect] = 2;
       }, 13, 0, 1, 2},
      {"sector not valid", [](LookupTest& t, model::inst&) {
         t.line_in(2).sector[0].valid = 0;
         t.l1->sectored_dcache = 1;
       }, 13, 0, 4, 2},
      {"way select 0", [](LookupTest& t, model::inst&) {
         t.line_in(2);
         answers[WaySelect] = 0;
       }, 7, 0, 1, 2},
      {"way select 0 on a forced way 0", [](LookupTest&, model::inst& op) {
         op.dcbt = 5;
         answers[WaySelect] = 0;
       }, 7, 0, 1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    if (kFour && k.reason == 13) continue;  // no window-closed reject there
    answers[WaySelect] = 1;
    l1->sectored_dcache = 0;
    for (auto& w : l1->dir[set]) w = {};
    std::int64_t t = 0;
    model::inst& op = issued_load(t);
    op.addr = op.xaddr_a = 0x1018;
    op.addr_end = 0x1027;
    arriving(kJoin, t);
    k.set(*this, op);
    const std::int64_t misses = st->PMU_DCACHE_MISS[0].count, closed = rejects(20), selected = rejects(14);
    const std::int64_t reload = rej_a(52), way = stall(41), setp = rejects(38);
    const auto stage_rejects = [&] {
      std::int64_t n = 0;
      for (const auto& column : st->POWER_LSU_LD[0][1]) n += column.count;
      return n;
    };
    const std::int64_t staged = stage_rejects();
    run_until(t + 30);
    EXPECT_EQ(op.reject_reason, k.reason);
    EXPECT_EQ(stage_rejects() - staged, k.reason == 13 ? 1 : 0) << "the way-select reject books no stage";
    EXPECT_EQ(st->PMU_DCACHE_MISS[0].count - misses, k.misses);
    EXPECT_EQ(op.lsu_state, k.lsu_state);
    EXPECT_EQ(op.repl_slot, k.repl_slot);
    EXPECT_EQ(rejects(20) - closed, k.reason == 13 ? 1 : 0);
    EXPECT_EQ(rej_a(52) - reload, k.reason == 13 ? 1 : 0);
    EXPECT_EQ(rejects(14) - selected, k.reason == 7 ? 1 : 0);
    EXPECT_EQ(stall(41) - way, k.reason == 7 ? 9 : 0);
    EXPECT_EQ(rejects(38) - setp, std::string(k.name) == "way select 2" ? 1 : 0);
    EXPECT_EQ(op.state, k.reason == 13 ? 11 : 0);
    EXPECT_EQ(back_at(), translation(t) + 4);
  }
}

TEST_F(LookupTest, ASecondSectorWrittenInTimeLetsTheLoadJoin) {
  std::int64_t t = 0;
  model::inst& op = issued_load(t);
  op.addr = op.xaddr_a = 0x1018;
  op.addr_end = 0x1027;
  arriving(kJoin, t).sector[1].written_t = translation(t) - kJoin;
  run_until(t + 30);
  EXPECT_GT(completed_at(), translation(t));
}

}  // namespace
}  // namespace load_test
