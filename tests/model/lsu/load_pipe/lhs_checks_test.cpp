// The load-hit-store check against small SRQ fixtures (one row a decision),
// the search for an older dcbz, the statistics of rejected load-hit-stores
// and the load-and-reserve checks. Each method runs as a sub-call of the
// load's agent from cycle kIssue; a flushed load never comes back.
#include <functional>
#include <string>

#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/fx_pipes/srq_threads.hpp"
#include "model/lsu/load_pipe/store_hazards.hpp"
#include "tests/model/lsu/load_pipe/load_fixture.hpp"

namespace load_test {
namespace {

using fx_test::FlushFxIssue;
using fx_test::FlushRenames;
using fx_test::HandleFlush;
using fx_test::UnsetTargets;

constexpr std::int64_t kNoVerdict = -1;  // the load did not come back
constexpr std::int64_t kForwarded = 77;  // what the forwarding stand-in hands back
constexpr std::int64_t kSrq = model::lsu::kSrqEntries;

// The method the driver calls next. It is shared by the whole file, so set up one load and run it
// before setting up another with a different method.
model::MethodId driven{};
std::int64_t verdict = kNoVerdict;
std::int64_t this_cycle = 0;  // the cycle a row's check runs in

// Writes the verdict only when the called method returns. A flushed load's call never does, which
// leaves kNoVerdict in place as the sign of a flush.
kernel::Task<> drive(kernel::Ctx c) { verdict = co_await model::call(driven, c.object); }

// The driver stands in the place of a method these tests do not run.
constexpr model::MethodId kDriver = m::fx_unit::print_stride_table_inst;
// The initialiser does the replacing, before any test runs; the value itself carries nothing.
const bool driver = model::replace_method_for_test<&drive>(kDriver);

// checked() and store() build a load and an older store that forward to each other by default; a
// test then changes the fields of one rule, runs the clock and reads the verdict, the load's state
// and the counters.
class LhsTest : public LoadTest {
 protected:
  void SetUp() override {
    LoadTest::SetUp();
    // The verdict is a global that outlives the fixture, so a result of the test before must not
    // pass for this one's.
    verdict = kNoVerdict;
    answers[Forward] = kForwarded;
  }

  // A load of 8 bytes at 0x1000 (effective address the same), group 40 in GCT
  // entry 3 (whose oldest instruction is 498), that runs `method` in cycle
  // kIssue.
  model::inst& checked(model::MethodId method = m::fx_unit::load_checks_load_hit_x_inst) {
    driven = method;
    model::inst& op = load(kDriver);
    op.addr = op.xaddr_a = 0x1000;
    op.addr_end = 0x1007;
    op.state = 1;
    model::Cmpl_tag& e = map->cmpl[3];
    // The flush point of the whole group is one before this id, 497, which the flush tests expect.
    e.iid = 498;
    // Groups 40 and 41 share this GCT entry. A store with gtag 40 is therefore the load's own, 41
    // is the same group under another gtag, and 30 is another group.
    e.sub_gid[0].gid = 40;
    e.sub_gid[1].gid = 41;
    return op;
  }

  // An older store of thread 0 in SRQ entry k over the load's bytes, tested
  // in an earlier cycle, of group 40 with its data ready; filled as the store
  // pipe fills an entry, which tells its thread's set.
  model::LRQ_tag& store(std::int64_t k = 2) {
    model::LRQ_tag& s = l1->SRQ[k];
    s = {};
    // Must follow the clearing of the entry and be repeated for every fill, because the walk of
    // the SRQ relies on the set kept for each thread.
    model::lsu::SrqThreads::filled(l1, k, 0);
    s.iid = 400;
    s.gtag = 40;
    // Zero would mean not yet tested, and the present cycle would turn the store into the
    // same-cycle case.
    s.load_test_time = 5;
    covers(s, 0x1000, 0x1007);
    s.cache_index = (0x1000 >> 7) & 0x3f;
    s.in_sdq = 1;
    return s;
  }
  // The full start and end decide whether the store contains the load, while the low 20 bits, kept
  // apart for real and effective addresses, decide overlap. A row that changes only end tests
  // containment with the overlap unchanged; one that changes only start0 and end0 takes away the
  // real overlap.
  static void covers(model::LRQ_tag& s, std::int64_t start, std::int64_t end) {
    s.start = start;
    s.end = end;
    s.start0 = s.ea_start0 = start & 0xfffff;
    s.end0 = s.ea_end0 = end & 0xfffff;
  }

  // Counts from kIssue, so it serves only the first load of a test; later loads run relative to
  // their own start cycle.
  void run() { run_until(kIssue + 2); }
  std::int64_t lhs(int k) const { return st->LHS[k].count; }
};

// A verdict of kNoVerdict stands for a flush, and the checks after the run derive the expected
// flush calls from it.
struct Row {
  const char* name;
  std::function<void(LhsTest&, model::inst&, model::LRQ_tag&)> set;
  std::int64_t verdict, verdict4;  // two-thread and four-thread builds
  std::int64_t state, state4;
};

TEST_F(LhsTest, EachDecisionOfTheCheckGivesItsVerdictAndState) {
  using T = LhsTest;
  using I = model::inst;
  using S = model::LRQ_tag;
  constexpr std::int64_t F = kNoVerdict, W = kForwarded;
  // Every row starts from the forwarding case I1 and changes what its rule looks at. State 1 is
  // the starting state left alone, 0 goes with forwarding, 4 with a flush and 6 with a reject.
  // Wherever the two-thread build answers 7, the four-thread build flushes instead; a same-cycle
  // store of the same group differs in the same way, with 2 against a flush.
  const Row rows[] = {
      {"A2 not a real load", [](T&, I& op, S&) { op.not_really_a_load = 1; }, 3, 3, 1, 1},
      {"A3 touch behind a barrier", [](T&, I& op, S& s) { op.dcbt = 4, s.barrier = 2; }, 0, 0, 1, 1},
      {"A3' other touch", [](T&, I& op, S& s) { op.dcbt = 1, s.barrier = 2; }, 3, 3, 1, 1},
      {"C1 dcbz same group", [](T&, I&, S& s) { s.dcbzx = 1; }, F, F, 4, 4},
      {"C2 dcbz other group", [](T&, I&, S& s) { s.dcbzx = 1, s.gtag = 30; }, 0, 0, 6, 6},
      {"D stwcx", [](T&, I&, S& s) { s.stwcx_pending = 1; }, 1, 1, 1, 1},
      {"F same cycle other group", [](T&, I&, S& s) { s.load_test_time = this_cycle, s.gtag = 30; }, 2, 2, 6, 6},
      {"F same cycle same group", [](T&, I&, S& s) { s.load_test_time = this_cycle; }, 2, F, 6, 4},
      {"H real only, flush", [](T&, I&, S& s) { s.ea_start0 = s.ea_end0 = 0x2000; }, F, F, 4, 4},
      {"H real only, post-pipe", [](T&, I&, S& s) { s.ea_start0 = s.ea_end0 = 0x2000, s.post_pipe = 1; }, 3, 3, 1,
       1},
      {"I1 same group forward", [](T&, I&, S&) {}, W, W, 0, 0},
      {"I2 not ready in post-pipe", [](T&, I&, S& s) { s.in_sdq = 0, s.post_pipe = 1; }, 3, 3, 1, 1},
      {"I3 not ready", [](T&, I&, S& s) { s.in_sdq = 0; }, 7, F, 6, 4},
      {"I not ready in this cycle's store", [](T&, I&, S& s) { s.tstamp = this_cycle; }, 7, F, 6, 4},
      {"I4 not ready during an NTC flush", [](T& t, I&, S& s) { s.in_sdq = 0, t.map->cur_ntc_plz_gtag = 1; }, F, F,
       4, 4},
      {"Q1 not contained, other gtag", [](T&, I&, S& s) { s.end = 0x1003, s.gtag = 41; }, 7, F, 6, 4},
      {"Q1 opcode 56, other gtag", [](T&, I& op, S& s) { op.opcode = 56, s.gtag = 41; }, 7, F, 6, 4},
      {"P2 not contained, own gtag", [](T&, I&, S& s) { s.end = 0x1003; }, F, F, 4, 4},
      {"I contained only in the low 20 bits", [](T&, I& op, S&) { op.addr_b = 1; }, F, F, 4, 4},
      {"J1 other group forward", [](T&, I&, S& s) { s.gtag = 30, s.in_sdq = 2; }, W, W, 0, 0},
      {"J3 in_sdq 3 is not ready", [](T&, I&, S& s) { s.gtag = 30, s.in_sdq = 3; }, 2, 2, 6, 6},
      {"J3 opcode 56", [](T&, I& op, S& s) { op.opcode = 56, s.gtag = 30; }, 2, 2, 6, 6},
      {"J2 post-pipe", [](T&, I&, S& s) { s.gtag = 30, s.in_sdq = 0, s.post_pipe = 1; }, 3, 3, 1, 1},
      {"J4 not contained", [](T&, I&, S& s) { s.gtag = 30, s.start = 0x1004; }, 2, 2, 6, 6},
      {"K0 no overlap", [](T&, I&, S& s) { covers(s, 0x1008, 0x100f); }, 3, 3, 1, 1},
      {"K1 effective only, own gtag", [](T&, I&, S& s) { s.start0 = s.end0 = 0x5000; }, F, F, 4, 4},
      {"K2 effective only, same group", [](T&, I&, S& s) { s.start0 = s.end0 = 0x5000, s.gtag = 41; }, 7, F, 6, 4},
      {"K3 effective only, other group", [](T&, I&, S& s) { s.start0 = s.end0 = 0x5000, s.gtag = 30; }, 2, 2, 6, 6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A load that is not flushed keeps its LRQ entry, so without this the entries would fill up
    // over the rows and LRQ[0] would not belong to the present load.
    for (auto& e : l1->LRQ) e = {};
    calls = {};
    verdict = kNoVerdict;
    more[Forward] = {};
    map->cur_ntc_plz_gtag = 0;
    const std::int64_t start = static_cast<std::int64_t>(now());
    // Must be set before the row's function runs, since the same-cycle rows copy it into the
    // store.
    this_cycle = start;
    model::inst& op = checked();
    model::LRQ_tag& s = store();
    r.set(*this, op, s);
    // A few cycles beyond the check let a flushed load finish its ending, so that no agent is left
    // in either outcome.
    run_until(start + 6);
    EXPECT_EQ(verdict, kFour ? r.verdict4 : r.verdict);
    EXPECT_EQ(op.state, kFour ? r.state4 : r.state);
    const bool flushed = (kFour ? r.verdict4 : r.verdict) == kNoVerdict;
    EXPECT_EQ(calls[HandleFlush].count, flushed ? 1 : 0);
    EXPECT_EQ(calls[FlushRenames].count, flushed ? 1 : 0);
    EXPECT_EQ(calls[FlushFxIssue].count, flushed ? 1 : 0);
    EXPECT_EQ(more[Forward].count, verdict == kForwarded ? 1 : 0);
    EXPECT_FALSE(has_agent(&op));
    // Touches and loads that are not real take no LRQ entry at all, so there is none to keep or
    // free.
    if (op.dcbt != 0 || op.not_really_a_load != 0) {
      EXPECT_EQ(l1->LRQ[0].iid, 0);
    } else {
      EXPECT_EQ(l1->LRQ[0].iid, flushed ? 0 : 500);  // a flush frees the entry, nothing else does
    }
  }
}

// Checks the bookkeeping beside the verdict: the kind left in op.x, the reject reason and the LHS
// counter.
TEST_F(LhsTest, TheRejectKindAndTheCountersOfEachReject) {
  struct Case {
    const char* name;
    std::function<void(model::LRQ_tag&)> set;
    std::int64_t x, reason;  // REJECT_STATS[2] column, -1 none
    int lhs;                 // the LHS counter of the case
  };
  const Case cases[] = {
      {"F", [](model::LRQ_tag& s) { s.load_test_time = this_cycle, s.gtag = 30; }, 2, 33, 0},
      {"J3", [](model::LRQ_tag& s) { s.gtag = 30, s.in_sdq = 3; }, 1, 32, 8},
      {"J4", [](model::LRQ_tag& s) { s.gtag = 30, s.start = 0x1004; }, 0, 31, 7},
      {"K3", [](model::LRQ_tag& s) { s.start0 = s.end0 = 0x5000, s.gtag = 30; }, 1, -1, 22},
      {"D", [](model::LRQ_tag& s) { s.stwcx_pending = 1; }, 0, -1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (auto& e : l1->LRQ) e = {};
    const std::int64_t start = static_cast<std::int64_t>(now());
    this_cycle = start;
    // Counters run on across the cases, so each is read before its load and compared by
    // difference.
    const std::int64_t lhs_before = lhs(k.lhs), before = k.reason < 0 ? 0 : rejects(static_cast<int>(k.reason));
    model::inst& op = checked();
    k.set(store());
    // A value no case expects, so that a kind of 0 is seen to be written and not just left over.
    op.x = 99;
    run_until(start + 2);
    EXPECT_EQ(op.x, k.x);
    if (k.reason >= 0) EXPECT_EQ(rejects(static_cast<int>(k.reason)), before + 1);
    // The store-conditional case leaves the LHS counters unchecked; its 0 in the table is only a
    // filler.
    if (std::string(k.name) != "D") EXPECT_EQ(lhs(k.lhs), lhs_before + 1);
  }
}

TEST_F(LhsTest, AForwardedLoadWithdrawsItsTargetsAndCountsItsGroupsColumn) {
  for (const std::int64_t group : {40, 30}) {
    SCOPED_TRACE(group);
    for (auto& e : l1->LRQ) e = {};
    calls = {};
    const std::int64_t start = static_cast<std::int64_t>(now());
    // Row 1 is the load's state before the check; column 3 is for a store of its own group and
    // column 5 for one of another.
    const std::int64_t column = group == 40 ? 3 : 5;
    const std::int64_t before = st->LOAD_STATE[1][column].count, stall92 = stall(92);
    model::inst& op = checked();
    store().gtag = group;
    run_until(start + 2);
    EXPECT_EQ(verdict, kForwarded);
    EXPECT_EQ(st->LOAD_STATE[1][column].count, before + 1);
    EXPECT_EQ(op.load_L1_miss, 2);
    EXPECT_EQ(op.z, 1);
    EXPECT_EQ(calls[UnsetTargets].count, 1);
    EXPECT_EQ(stall(92), stall92 + 1);
    // store() clears entry 2 for each case, so the mark comes from this load's forwarding.
    EXPECT_EQ(l1->SRQ[2].ld_hit_st, 1);
  }
}

TEST_F(LhsTest, AFlushNamesTheGroupsFlushPointClosesItAndEndsTheLoadOneCycleLater) {
  struct Case {
    const char* name;
    std::function<void(model::inst&, model::LRQ_tag&)> set;
    std::int64_t z;
  };
  // All of these expect the same point, 498 - 1 = 497, so the flush takes the load's whole group,
  // from its oldest instruction on, and the load itself.
  const Case cases[] = {
      {"dcbz", [](model::inst&, model::LRQ_tag& s) { s.dcbzx = 1; }, 497},
      {"own gtag", [](model::inst&, model::LRQ_tag& s) { s.end = 0x1003; }, 497},
      {"expanded operation", [](model::inst& op, model::LRQ_tag& s) {
         s.end = 0x1003;
         op.expand_type = 1;
         op.expand_seq = 3;
       }, 497},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (auto& e : l1->LRQ) e = {};
    calls = {};
    // Cleared so that the 40 found later must have been written by this flush.
    map->flush[0].br_gtag = 0;
    const std::int64_t start = static_cast<std::int64_t>(now());
    const std::int64_t flushes = st->POWER_FLUSH[0][2].count;
    model::inst& op = checked();
    k.set(op, store());
    // Stops right after the check's own cycle, where the flush is requested but its reset must not
    // have come yet.
    run_until(start);
    EXPECT_EQ(calls[HandleFlush].cycle, start);
    EXPECT_EQ(calls[HandleFlush].z, k.z);
    EXPECT_EQ(op.cmp_slot_match, 0);
    EXPECT_EQ(map->flush[0].br_gtag, 40);
    EXPECT_EQ(st->POWER_FLUSH[0][2].count, flushes + 1);
    EXPECT_EQ(calls[fx_test::ResetFlush].cycle, -1) << "not in the cycle of the request";
    run_until(start + 1);
    // The flush is closed before the load ends: left open, it took every
    // operation fetched again for flushed.
    EXPECT_EQ(calls[fx_test::ResetFlush].cycle, start + 1);
    EXPECT_EQ(calls[fx_test::ResetFlush].z, k.z);
    EXPECT_EQ(calls[fx_test::ClearSwapbox].cycle, start + 1);  // the operation's end begins
    // The flushed load gives back its LRQ entry when it ends, or the entry would stay taken by an
    // instruction that is gone.
    EXPECT_EQ(l1->LRQ[0].iid, 0);
    run_until(start + 6);
    EXPECT_FALSE(has_agent(&op));
  }
}

TEST_F(LhsTest, AGroupFlushPrintsItsFlushLineInEveryBuildAndItsDebugLineInItsOwnPlace) {
  // The dcbz's debug line comes before the flush line, the others after it.
  struct Case {
    const char* name;
    std::function<void(model::LRQ_tag&)> set;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"dcbz", [](model::LRQ_tag& s) { s.dcbzx = 1; }, "load_checks LOAD HIT DCBZ SAME GRUP FLUSH flush at ",
       "FLUSH -- LOAD flush, load hit dbcz - id 500 trace 0 flush id 497 at "},
      {"not contained, own gtag", [](model::LRQ_tag& s) { s.end = 0x1003; },
       "FLUSH -- LOAD flush, load hit store same group - id 500 trace 0 flush id 497 at ",
       "load_checks LHS SAME GRUP CONTAINTED SDQ READY, FLUSH at "},
      {"effective only, own gtag", [](model::LRQ_tag& s) { s.start0 = s.end0 = 0x5000; },
       "FLUSH -- LOAD flush, load hit store same group EA - id 500 trace 0 flush id 497 at ",
       "load_checks EA LHS SAME GRUP FLUSH at "},
  };
  // These levels and the wide scroll window switch on all the debug lines looked for, so whether
  // one is missing depends on the build alone.
  st->flush_debug = 4;
  st->issue_debug = 1;
  st->gct_debug = 2;
  st->scroll_begin2 = 0;
  st->scroll_end2 = 1000000;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (auto& e : l1->LRQ) e = {};
    const std::int64_t start = static_cast<std::int64_t>(now());
    model::inst& op = checked();
    k.set(store());
    testing::internal::CaptureStderr();
    run_until(start + 6);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(has_agent(&op));
    // The flush lines begin with FLUSH and the debug lines with load_checks, which tells which of
    // the two has to appear in every build.
    const auto flush_line = std::string(k.first).starts_with("FLUSH") ? k.first : k.second;
    const auto debug_line = flush_line == k.first ? k.second : k.first;
    const auto flush_at = err.find(flush_line), debug_at = err.find(debug_line);
    ASSERT_NE(flush_at, std::string::npos) << err;
    // Without scroll prints there is no debug line, so there is no order left to compare.
    if (!kScrollPrints) {
      EXPECT_EQ(debug_at, std::string::npos) << err;
      continue;
    }
    ASSERT_NE(debug_at, std::string::npos) << err;
    EXPECT_LT(err.find(k.first), err.find(k.second)) << err;
  }
}

TEST_F(LhsTest, TheYoungestOverlappingStoreIsJudgedAndTheLaterIndexWinsATie) {
  model::inst& op = checked();
  // The older store would reject the load with verdict 2, so the forwarding verdict proves that id
  // 401 in the last entry was judged in place of id 400.
  model::LRQ_tag& old = store(1);
  old.gtag = 30;
  old.start = 0x1004;  // not contained: would reject
  store(kSrq - 1).iid = 401;  // the youngest, in the scan's last entry
  run();
  EXPECT_EQ(verdict, kForwarded);
  // op.j holds the SRQ index of the judged store.
  EXPECT_EQ(op.j, kSrq - 1);

  for (auto& e : l1->LRQ) e = {};
  const std::int64_t start = static_cast<std::int64_t>(now());
  model::inst& tie = checked();
  // Both stores carry id 401, and entry 3 is then made one that would reject. The store from the
  // first half has id 400 and loses to either.
  store(3).iid = 401;
  store(kSrq - 1).iid = 401;
  l1->SRQ[3].gtag = 30;
  l1->SRQ[3].start = 0x1004;
  run_until(start + 2);
  EXPECT_EQ(tie.j, kSrq - 1);
}

TEST_F(LhsTest, OneWalkOfTheSrqFindsEachHazardByItsOwnRule) {
  // The present cycle is handed to the walk as an argument, so these loads are never run; they
  // only supply id, thread and addresses.
  constexpr std::int64_t kNow = 50, kTail = kSrq - 1;  // kTail: in the walk's last block
  struct Row {
    const char* name;
    std::function<void()> set;
    // The results are SRQ indices in the order dcbz, stwcx, same_cycle, real and effective, with
    // -1 for none. The two builds differ in the last row only.
    model::load_pipe::StoreHazards want, want4;
  };
  const Row rows[] = {
      {"no store", [] {}, {}, {}},
      {"stores that are not tested older stores of the thread",
       [this] {
         for (const std::int64_t k : {0, 1, 2}) store(k).dcbzx = l1->SRQ[k].stwcx_pending = 1;
         // One reason each to be passed over: id 600 is younger than the load's 500, the next
         // store is of another thread, and the last has not been tested.
         l1->SRQ[0].iid = 600;
         l1->SRQ[1].trace_cpr = 1;
         l1->SRQ[2].load_test_time = 0;
       },
       {},
       {}},
      {"the youngest by id, the later index on a tie",
       [this] {
         store(1).iid = 300;
         store(8).iid = 450;
         store(kTail).iid = 450;
       },
       {-1, -1, -1, kTail, kTail},
       {-1, -1, -1, kTail, kTail}},
      {"real and effective addresses apart",
       [this] {
         store(3).start0 = l1->SRQ[3].end0 = 0x5000;
         // Entry 3 has lost its real overlap and entry 9 its effective one, so each search ends at
         // the other's store even though 9 has the older id.
         store(9).ea_start0 = l1->SRQ[9].ea_end0 = 0x5000;
         l1->SRQ[9].iid = 300;
       },
       {-1, -1, -1, 9, 3},
       {-1, -1, -1, 9, 3}},
      {"the first overlapping store-conditional, the first store of the line class tested now",
       [this] {
         // This store-conditional misses the load's bytes, so entry 4 is the first that counts,
         // ahead of entry 9.
         covers(store(2), 0x2000, 0x2007);
         l1->SRQ[2].stwcx_pending = 1;
         store(4).stwcx_pending = 1;
         l1->SRQ[4].iid = 450;
         store(9).stwcx_pending = 1;
         store(3).load_test_time = kNow;
         // Entry 3 is tested now but lies in another line class, which leaves entry 6 as the first
         // match before 12. The real and effective searches still take entry 4, the youngest with
         // id 450.
         l1->SRQ[3].cache_index = 5;  // another line class
         store(6).load_test_time = kNow;
         store(12).load_test_time = kNow;
       },
       {-1, 4, 6, 4, 4},
       {-1, 4, 6, 4, 4}},
      {"a barrier is a dcbz or store-conditional only",
       [this] {
         model::LRQ_tag& s = store(5);
         // One store can be both barriers at once, but it then drops out of the same-cycle, real
         // and effective searches, although its bytes and its test time fit.
         s.barrier = s.dcbzx = s.stwcx_pending = 1;
         s.load_test_time = kNow;
       },
       {5, 5, -1, -1, -1},
       {5, 5, -1, -1, -1}},
      {"the youngest dcbz of the line",
       [this] {
         store(3).dcbzx = 1;
         l1->SRQ[3].iid = 300;
         store(7).dcbzx = 1;
         // The youngest dcbz, id 450, is in the line after the load's. Only the four-thread build
         // takes it; the other settles on entry 7, whose id 400 beats the 300 of entry 3.
         covers(store(10), 0x1080, 0x1087);
         l1->SRQ[10].dcbzx = 1;
         l1->SRQ[10].iid = 450;
       },
       {7, -1, -1, 7, 7},
       {10, -1, -1, 7, 7}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The rows use different entries, so a store left by the row before would be found again.
    for (auto& s : l1->SRQ) s = {};
    const model::inst& op = checked();
    r.set();
    const model::load_pipe::StoreHazards h = model::load_pipe::store_hazards(*l1, op, kNow);
    const model::load_pipe::StoreHazards& want = kFour ? r.want4 : r.want;
    EXPECT_EQ(h.dcbz, want.dcbz);
    EXPECT_EQ(h.stwcx, want.stwcx);
    EXPECT_EQ(h.same_cycle, want.same_cycle);
    EXPECT_EQ(h.real, want.real);
    EXPECT_EQ(h.effective, want.effective);
  }
}

// The walk of a cache without sets reads every entry and marks each
// thread's; later walks read the load's thread's set, which every fill
// extends: a store filled after the first walk is found, one of another
// thread is not, and a freed entry leaves the set.
TEST_F(LhsTest, TheWalkFindsTheStoresEveryFillGaveTheLoadsThread) {
  constexpr std::int64_t kNow = 50, kTail = kSrq - 1;
  for (auto& s : l1->SRQ) s = {};
  const model::inst& op = checked();
  store(3);
  EXPECT_EQ(model::load_pipe::store_hazards(*l1, op, kNow).real, 3);
  // Filled after the first walk, and younger than entry 3, so it takes over only if the fill put
  // it into the thread's set.
  store(kTail).iid = 450;
  EXPECT_EQ(model::load_pipe::store_hazards(*l1, op, kNow).real, kTail);
  if (CORVANE_THREADS > 1) {
    model::LRQ_tag& other = store(5);
    other.iid = 460;
    other.trace_cpr = 1;
    // store() had recorded the entry for thread 0, so it is filled again for thread 1. Id 460 is
    // older than the load and younger than 450, and would win if the threads were mixed.
    model::lsu::SrqThreads::filled(l1, 5, 1);
    EXPECT_EQ(model::load_pipe::store_hazards(*l1, op, kNow).real, kTail);
  }
  // An id of zero marks a free entry, so the answer falls back to entry 3. Asking twice shows that
  // dropping the freed entry from the set does not disturb the next walk.
  l1->SRQ[kTail].iid = 0;
  EXPECT_EQ(model::load_pipe::store_hazards(*l1, op, kNow).real, 3);
  EXPECT_EQ(model::load_pipe::store_hazards(*l1, op, kNow).real, 3);
}

// The hazards are put at indices that a plain scan by position or age would judge differently, so
// the verdict and op.j show which search came first.
TEST_F(LhsTest, ADcbzBeforeAStoreConditionalAndBothBeforeTheRealAddressSearch) {
  struct Case {
    const char* name;
    std::function<void()> set;
    std::int64_t verdict, j;
  };
  const Case cases[] = {
      {"dcbz of another group and a store-conditional",
       [this] {
         // The dcbz is at the higher index, so it wins by its kind and not by its place; being of
         // another group it gives verdict 0.
         store(9).dcbzx = 1;
         l1->SRQ[9].gtag = 30;
         store(3).stwcx_pending = 1;
       },
       0, 9},
      {"store-conditional and an overlapping store",
       [this] {
         // The overlapping store has the younger id 450, yet the store-conditional decides with
         // verdict 1.
         store(9).stwcx_pending = 1;
         store(3).iid = 450;
       },
       1, 9},
      {"a store tested now whose bytes miss the load's, then the real address search",
       [this] {
         // 0x1010 is in the load's line, so the same-cycle rule picks entry 3, but its bytes do
         // not touch 0x1000 to 0x1007. The check must then go on to the real address search and
         // find entry 9.
         covers(store(3), 0x1010, 0x1017);
         l1->SRQ[3].load_test_time = this_cycle;
         store(9).gtag = 30;
         l1->SRQ[9].in_sdq = 2;
       },
       kForwarded, 9},
      {"a store tested now whose bytes miss the load's and nothing else", [this] {
         // With nothing more to find the load goes on with verdict 3, and op.j still names the
         // same-cycle store that was looked at.
         covers(store(3), 0x1010, 0x1017);
         l1->SRQ[3].load_test_time = this_cycle;
       },
       3, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (auto& e : l1->LRQ) e = {};
    for (auto& s : l1->SRQ) s = {};
    const std::int64_t start = static_cast<std::int64_t>(now());
    this_cycle = start;
    model::inst& op = checked();
    k.set();
    run_until(start + 2);
    EXPECT_EQ(verdict, k.verdict);
    EXPECT_EQ(op.j, k.j);
  }
}

TEST_F(LhsTest, TheDcbzSearchTakesTheYoungestOfTheLineOutsideTheFourThreadBuild) {
  struct Case {
    const char* name;
    std::function<void(model::LRQ_tag&)> set;
    bool hit, hit4;
  };
  // The four-thread build accepts another tag2 and the neighbouring line. Both builds insist on a
  // store that is tested, older and of the load's thread.
  const Case cases[] = {
      {"same line", [](model::LRQ_tag&) {}, true, true},
      {"same line, other tag2", [](model::LRQ_tag& s) { s.tag2 = 1; }, false, true},
      {"next line", [](model::LRQ_tag& s) { covers(s, 0x1080, 0x1087); }, false, true},
      {"not yet tested", [](model::LRQ_tag& s) { s.load_test_time = 0; }, false, false},
      {"younger", [](model::LRQ_tag& s) { s.iid = 600; }, false, false},
      {"other thread", [](model::LRQ_tag& s) { s.trace_cpr = 1; }, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::int64_t start = static_cast<std::int64_t>(now());
    model::inst& op = checked(m::fx_unit::load_test_hit_dcbz_inst);
    model::LRQ_tag& s = store(4);
    s.dcbzx = 1;
    k.set(s);
    // A second, older dcbz, which must lose to entry 4 whenever that one qualifies.
    model::LRQ_tag& older = store(6);
    older.dcbzx = 1;
    older.iid = 300;
    older.tag2 = 7;  // another tag2: only the four-thread build takes it
    run_until(start + 1);
    const bool hit = kFour ? k.hit4 : k.hit;
    // With four threads the older dcbz is found even when entry 4 is not, so the verdict there is
    // 1 in every case.
    EXPECT_EQ(verdict, hit || kFour ? 1 : 0);
    if (hit) EXPECT_EQ(op.j, 4);
    l1->SRQ[6] = {};
  }
}

TEST_F(LhsTest, TheLoadTakesTheFirstFreeLrqEntryFilledFromTheLoad) {
  // Any id other than zero makes an entry taken, so the load has to move on to entry 1.
  l1->LRQ[0].iid = 77;
  model::inst& op = checked();
  op.opcode = 62;  // DS-form: the displacement keeps its low two bits clear
  // Register 3 sits above bit 16, and 0x1237 loses its low two bits to give the displacement
  // 0x1234.
  op.image = (3 << 16) | 0x1237;
  // Differs from op.addr to show which address the entry takes: its end becomes 0x21007, and its
  // line class is 0x420 & 0x3f = 0x20.
  op.xaddr_a = 0x21000;
  op.addr_b = 9;
  // Bit 18 goes with follow_store_id: the entry records the id just before that store, 450 - 1 =
  // 449.
  op.issue_flag = 1 << 18;
  op.follow_store_id = 450;
  run();
  const model::LRQ_tag& e = l1->LRQ[1];
  EXPECT_EQ(op.cmp_slot_held.addr, &e);
  EXPECT_EQ(e.iid, 500);
  EXPECT_EQ(e.ea_end, 0x21007);
  EXPECT_EQ(e.tag2, 9);
  EXPECT_EQ(e.cache_index, (0x21000 >> 7) & 0x3f);
  EXPECT_EQ(e.form, 2);
  EXPECT_EQ(e.RA, 3);
  EXPECT_EQ(e.RB, 0);
  EXPECT_EQ(e.displacement, 0x1234);
  EXPECT_EQ(e.store_ok_id, 449);
  EXPECT_EQ(e.issue_time, kIssue);
  EXPECT_EQ(op.cycle_lrq, kIssue);
}

TEST_F(LhsTest, ALoadFindingEveryLrqEntryTakenStopsTheRun) {
  for (auto& e : l1->LRQ) e.iid = 1;
  checked();
  // The run ends the process, so it happens in a child that must exit with code 1 and print the
  // message; the load was set up outside it.
  EXPECT_EXIT(run(), testing::ExitedWithCode(1), " no LRQs id 500 tr 0 t ");
}

TEST_F(LhsTest, TheStatisticsOfARejectClassTheLoadsImageAgainstTheStores) {
  struct Case {
    const char* name;
    std::int64_t opcode, image;  // of the load
    std::int64_t form, ra, rb, displacement;  // of the store
    // x picks one of two blocks of columns, 0 or 10 further on, and k the class within it. One
    // matching X-form register with x = 10 counts in column 15, while column 18 counts the kind.
    std::int64_t x, k;
  };
  const std::int64_t d = (3 << 16) | 0x40, b1 = (1 << 16) | 0x40;  // D-form images, base 3 and base 1
  const std::int64_t xf = (3 << 16) | (4 << 11);                     // X-form, registers 3 and 4
  const Case cases[] = {
      {"forms differ", 32, d, 1, 3, 0, 0x40, 0, 7},
      {"X-form both match", 31, xf, 1, 3, 4, 0, 0, 4},
      {"X-form one matches", 31, xf, 1, 3, 5, 0, 10, 5},
      {"X-form none", 31, xf, 1, 2, 5, 0, 0, 6},
      {"base differs", 32, d, 0, 2, 0, 0x40, 0, 3},
      {"same displacement", 32, d, 0, 3, 0, 0x40, 0, 1},
      {"same displacement, base 1", 32, b1, 0, 1, 0, 0x40, 0, 9},
      {"other displacement", 32, d, 0, 3, 0, 0x44, 0, 2},
      {"other displacement, base 1", 32, b1, 0, 1, 0, 0x44, 10, 10},
  };
  // Column 0 of this row must rise by one for every reject, whatever its class.
  const auto total = static_cast<std::size_t>(model::all_threads_row());  // the all-threads row
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::int64_t start = static_cast<std::int64_t>(now());
    model::inst& op = checked(m::fx_unit::log_LHS_inst);
    op.opcode = k.opcode;
    op.image = k.image;
    // The statistics method is run without the check before it, so the kind that the check would
    // leave in op.x is given by hand.
    op.x = k.x;
    model::LRQ_tag& s = store();
    s.form = k.form;
    s.RA = k.ra;
    s.RB = k.rb;
    s.displacement = k.displacement;
    // The method reaches the store through this pointer, so it must be set before the clock runs.
    ptr_assign(&op.cmp_slot_hit, header_of(&op), &s, header_of(l1));
    auto& rows = st->LHS_STATS;
    const std::int64_t class_before = rows[0][k.k + k.x].count, all = rows[total][0].count;
    const std::int64_t kind = rows[0][8 + k.x].count;
    run_until(start + 1);
    EXPECT_EQ(verdict, 1);
    EXPECT_EQ(rows[0][k.k + k.x].count, class_before + 1);
    EXPECT_EQ(rows[0][8 + k.x].count, kind + 1);
    EXPECT_EQ(rows[total][0].count, all + 1);
    // Opcode 31 is the X-form case, which op.z tells apart from the D-form loads.
    EXPECT_EQ(op.z, k.opcode == 31 ? 1 : 0);
  }
}

// The load-and-reserve checks, on load-and-reserves of thread 0.
class LwarxTest : public LhsTest {
 protected:
  // Runs the load-and-reserve check directly, without the load-hit-store check, so no LRQ entry is
  // taken unless the test holds one.
  model::inst& lwarx(std::int64_t dispatched) {
    model::inst& op = checked(m::fx_unit::lwarx_checks_load_lwarx_inst);
    op.lwarx = 2;
    op.lwarx_dispatch_time = dispatched;
    return op;
  }
  model::Flush_tag& f() { return map->flush[0]; }
};

TEST_F(LwarxTest, TheFirstIsRecordedWithItsDelayFromDispatch) {
  struct Case {
    std::int64_t delay;
    int column;
  };
  // Delays up to 99 have a column of their own, and from 100 on they share column 100. Column 101
  // adds up only the shared ones, so 99 adds nothing there and 100 adds 100.
  for (const Case& k : {Case{0, 0}, Case{99, 99}, Case{100, 100}}) {
    SCOPED_TRACE(k.delay);
    // The case before left its own id here; zero makes this load the first again.
    f().lwarx_in_progress_id = 0;
    const std::int64_t start = static_cast<std::int64_t>(now());
    auto& row = st->LWARX_TIMES[0];
    const std::int64_t before = row[k.column].count, sum = row[101].count;
    lwarx(start - k.delay);
    run_until(start + 1);
    EXPECT_EQ(verdict, 4);
    EXPECT_EQ(f().lwarx_in_progress_id, 500);
    EXPECT_EQ(f().lwarx_in_progress_time, start);
    EXPECT_EQ(row[k.column].count, before + 1);
    EXPECT_EQ(row[101].count, sum + (k.delay >= 100 ? k.delay : 0));
  }
}

TEST_F(LwarxTest, AYoungerOneIsRejectedWithItsLrqEntryFreedUntilItsGroupCompletes) {
  // Id 400 is older than the load's 500, so the load is the younger one and must wait.
  f().lwarx_in_progress_id = 400;
  map->complete[0].cur_gtag = 39;
  model::inst& op = lwarx(kIssue);
  model::LRQ_tag& e = hold_lrq_entry(op);
  run();
  EXPECT_EQ(verdict, 5);
  EXPECT_EQ(e.iid, 0);
  EXPECT_EQ(st->LWARX[9].count, 1);
  EXPECT_EQ(f().lwarx_in_progress_id, 400);

  // Now the load's own group, 40, is the current one, so the load goes through although id 400 is
  // still recorded as in progress.
  map->complete[0].cur_gtag = 40;
  const std::int64_t start = static_cast<std::int64_t>(now());
  lwarx(start);
  run_until(start + 1);
  EXPECT_EQ(verdict, 4);
  EXPECT_EQ(f().lwarx_in_progress_id, 500);
}

TEST_F(LwarxTest, ThroughTheLoadHitStoreCheckARejectFreesTheEntryItTook) {
  f().lwarx_in_progress_id = 400;
  model::inst& op = checked();
  // Reached here from the load-hit-store check, which has already taken an LRQ entry for the load,
  // so the reject has to give it back.
  op.lwarx = 4;
  run();
  EXPECT_EQ(verdict, 5);
  EXPECT_EQ(l1->LRQ[0].iid, 0);
  // The load still points at the entry after it is freed, so the pointer alone does not prove that
  // the entry is held.
  EXPECT_EQ(op.cmp_slot_held.addr, &l1->LRQ[0]);
}

TEST_F(LwarxTest, AnOlderOneTakesOverAndFlushesEverythingBehindItself) {
  struct Case {
    const char* name;
    bool younger_entry;
    std::int64_t pending;  // id of a pending flush, 0 none
    bool flush;
  };
  // A flush is needed unless one is already pending at the load's id or before it. One at 520 does
  // not reach back to 500, so the load still asks for its own.
  const Case cases[] = {
      {"with a younger GCT entry", true, 0, true},
      {"without one", false, 0, true},
      {"a flush pending behind it", true, 520, true},
      {"a flush pending at it", true, 500, false},
      {"a flush pending before it", true, 450, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    calls = {};
    for (auto& e : map->cmpl) e.valid = 0;
    if (k.younger_entry) {
      // Two younger entries, with the older of them, id 510, at the higher index: the flush must
      // name gid 43 of entry 12, not the first one met in the scan.
      map->cmpl[9] = {};
      map->cmpl[9].valid = 1, map->cmpl[9].iid = 530, map->cmpl[9].gid = 44;
      map->cmpl[12] = {};
      map->cmpl[12].valid = 1, map->cmpl[12].iid = 510, map->cmpl[12].gid = 43;
    }
    f().on = k.pending != 0;
    f().id = k.pending;
    // A value no case expects, so that both 43 and 0 are seen to be written by the flush.
    f().br_gtag = 99;
    f().lwarx_in_progress_id = 600;
    const std::int64_t start = static_cast<std::int64_t>(now());
    // The displaced load-and-reserve had been in progress for seven cycles, which selects column 7
    // of row 1.
    f().lwarx_in_progress_time = start - 7;
    const std::int64_t held = st->LWARX_TIMES[1][7].count, takeovers = lhs(15);
    model::inst& op = lwarx(start);
    run_until(start + 1);
    EXPECT_EQ(verdict, 4);
    EXPECT_EQ(f().lwarx_in_progress_id, 500);
    EXPECT_EQ(st->LWARX_TIMES[1][7].count, held + 1);
    EXPECT_EQ(lhs(15), takeovers + 1);
    EXPECT_EQ(calls[HandleFlush].count, k.flush ? 1 : 0);
    if (!k.flush) continue;
    // The flush point is the load's own id, not that of its group, so the load stays and goes on
    // with verdict 4 while everything younger is flushed.
    EXPECT_EQ(calls[HandleFlush].z, 500);
    EXPECT_EQ(calls[FlushRenames].count, 1);
    EXPECT_EQ(op.cmp_slot_match, 5);
    // Keeps the flush id for the following cycle, where the load has to reset the flush it made.
    EXPECT_EQ(op.flushed_last_cycle, 500);
    EXPECT_EQ(f().br_gtag, k.younger_entry ? 43 : 0);
    if (k.younger_entry) EXPECT_EQ(op.x, 12);
  }
}

}  // namespace
}  // namespace load_test
