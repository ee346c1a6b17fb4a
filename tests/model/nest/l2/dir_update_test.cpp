// The L2 directory update of an operation started in the arrays: the ranks
// and fields of castins and prefetch installs, the prefetch statistics, the
// line-state transitions of hits with their recency actions and the state
// handed to the L1.5, the stops, and the refusal of an unusable transition
// table at the first L2 cycle. The hash (a plain index here), the castin
// reply and the prefetch machine's drop are stand-ins.
#include <cstdint>
#include <string>
#include <vector>

#include "model/nest/l2/array_side.hpp"
#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {
namespace {

constexpr bool kFour = CORVANE_THREADS == 4;
constexpr int kMachine = 5;
constexpr int kL15Machine = 3;
constexpr std::int64_t kId = 300;
// Shifted right by the 7 offset bits, 0x2a80 gives 0x55, which is kClass. The two constants have
// to change together.
constexpr std::int64_t kAddr = 0x2a80;  // class 0x55 by either rule
constexpr std::int64_t kClass = 0x55;
constexpr int kWay = 2;
constexpr std::int64_t kT = 1000;

// The initializer is there for its effect: it runs at static initialization, so the three methods
// are already replaced when a test calls the update.
const bool replaced = stand_ins_for<m::hash_L2_cg_gpsctrlx, m::reply_to_castout_complete_gpsctrlx,
                                    m::drop_pf2_machine_gpsctrlx>();

// A way of the class: -1 invalid, else its rank; first-taken lines (class_2
// 1) are written 100 + rank.
constexpr int kFree = -1;
constexpr int kFirstTaken = 100;

class DirUpdate : public NestTest {
 protected:
  void SetUp() override {
    NestTest::SetUp();
    plain_hash();
  }
  void plain_hash() {
    reset_stand_ins();
    // The effect must be set after the reset, which would otherwise leave the hash without one. It
    // does what the update expects of the hash: take lo_a and leave the class in a_cg, here 0x2a80
    // to 0x55.
    stand_in(m::hash_L2_cg_gpsctrlx).effect = [this](model::gpsctrlx&) { g->a_cg = (g->lo_a >> 7) & 0x1fff; };
  }
  model::L2_dir_tag (&ways())[8] { return g->L2_dir[kClass]; }
  model::L2_dir_tag& entry() { return ways()[kWay]; }
  // The other seven ways, in way order without kWay.
  void others(const std::vector<int>& ranks) {
    // Counts places in the list, not ways. Since way 2 is skipped, the third rank lands in way 3
    // and the seventh in way 7; places past the end of the list become free ways.
    int i = 0;
    for (int y = 0; y < 8; ++y) {
      if (y == kWay) continue;
      model::L2_dir_tag& e = ways()[y];
      e = {};
      const int r = i < static_cast<int>(ranks.size()) ? ranks[i] : kFree;
      ++i;
      if (r == kFree) continue;
      e.valid = 1;
      // The two parts of a written rank are separated here: 105 gives class_2 1 and lru 5. This
      // works because real ranks, 0 to 7, stay below 100.
      e.class_2 = r >= kFirstTaken ? 1 : 0;
      e.lru = r % kFirstTaken;
      // An age that is not zero and lies before kT, so a line that the update stamps can be told
      // from one it left alone.
      e.tstamp = 500;
    }
  }
  // The inverse of others(): it gives the seven neighbours in the same order and notation, so
  // lists before and after an update compare directly. A free way reads as kFree whatever rank is
  // left in it.
  std::vector<int> other_ranks() {
    std::vector<int> ranks;
    for (int y = 0; y < 8; ++y) {
      if (y == kWay) continue;
      const model::L2_dir_tag& e = ways()[y];
      ranks.push_back(e.valid == 0 ? kFree : static_cast<int>(e.lru + (e.class_2 != 0 ? kFirstTaken : 0)));
    }
    return ranks;
  }
  // Plants a matching set of L2 machine, array operation and L1.5 machine. The field values differ
  // on purpose, such as PF 2 in the L2 machine and 3 in the L1.5 machine, so that a test can tell
  // which side a value came from.
  model::Request_tag& machine(std::int64_t cmd) {
    model::Request_tag& m = g->L2_slice[0].rc[kMachine];
    m = {};
    m.cmd = cmd;
    m.request_id = kId;
    m.addr = kAddr;
    m.Haddr = 1;
    m.replace = kWay;
    m.modified = 5;
    m.l_flags = 0x21;
    m.re_use = 3;
    m.PF = 2;
    m.ciu_queue = 9;
    m.thread_id = 1;
    m.L1_5_rc_id = 11;
    g->L2_cac_test[0] = {};
    g->L2_cac_test[0].cmd = cmd;
    g->L2_cac_test[0].request_id = kId;
    g->rc_L1_5[kL15Machine] = {};
    g->rc_L1_5[kL15Machine].request_id = kId;
    g->rc_L1_5[kL15Machine].PF = 3;
    return m;
  }
  model::Request_tag& prefetch_install(std::int64_t source, std::int64_t birth_t) {
    model::Request_tag& m = machine(5);
    m.birth_t = birth_t;
    // The source is written to the array operation, not to the machine. Tests that need a source
    // in the machine set missed_L15 there themselves.
    g->L2_cac_test[0].missed_L15 = source;
    return m;
  }
  // A demand hit on the entry in line state `state`.
  model::Request_tag& hit(std::int64_t cmd, std::int64_t pf, std::int64_t ciu_queue, std::int64_t state) {
    model::Request_tag& m = machine(cmd);
    m.PF = pf;
    m.ciu_queue = ciu_queue;
    // The entry is cleared first, so a test must set further fields, such as lru or PF, after
    // calling hit(). The flags 0x44 and re_use 2 differ from the machine's 0x21 and 3, which shows
    // whose values reach the L1.5.
    entry() = {};
    entry().valid = 1;
    entry().line_state = state;
    entry().tstamp = 900;
    entry().modified = 1;
    entry().l_flags = 0x44;
    entry().re_use = 2;
    return m;
  }
  std::int64_t update(std::int64_t t) { return call_at(t, m::update_L2_dir_gpsctrlx); }
  // The next case of a table, ten cycles on: fresh stand-ins, the other ways
  // ranked by `before` and the way of the line empty.
  void next_case(std::int64_t& t, const std::vector<int>& before) {
    t += 10;
    plain_hash();
    others(before);
    entry() = {};
  }
  // The ranks of the other ways as `ranks` gives them, the rest free.
  static std::vector<int> seven(std::vector<int> ranks) {
    // Fills up to seven places, the length that other_ranks() always returns; an empty list thus
    // means seven free ways.
    ranks.resize(7, kFree);
    return ranks;
  }
  const model::Request_tag& waiting() const { return g->rc_L1_5[kL15Machine]; }
};

TEST_F(DirUpdate, APrefetchedLineRanksJustBehindTheOldestButNeverDeeperThan3) {
  struct Case {
    std::string name;
    std::vector<int> before;
    int rank;
    std::vector<int> after;
  };
  // The new rank is the number of ranked neighbours, capped at 3, and neighbours at or above it
  // move back by one. With ranks 0 to 6 the line enters at 3 and 3, 4, 5, 6 become 4, 5, 6, 7;
  // with three ranked lines it enters at 3 and nobody moves.
  const std::vector<Case> cases = {
      {"an empty class", {}, 0, {}},
      {"ranks 0 to 2", {0, 1, 2}, 3, {0, 1, 2}},
      {"ranks 0 to 3", {0, 1, 2, 3}, 3, {0, 1, 2, 4}},
      {"ranks 0 to 6", {6, 5, 4, 3, 2, 1, 0}, 3, {7, 6, 5, 4, 2, 1, 0}},
      {"first-taken lines are not ranked", {0, 105, 103}, 1, {0, 105, 103}},
  };
  std::int64_t t = kT;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    next_case(t, k.before);
    entry().valid = 1;  // the line it replaces counts for no rank
    // Rank 6 is a value that none of the cases would assign, so it also shows that a four-thread
    // install leaves lru untouched.
    entry().lru = 6;
    entry().class_2 = 1;
    // Leftovers of the replaced line; counted and critical_sector must be back at zero after the
    // install.
    entry().counted = 1;
    entry().critical_sector = 2;
    prefetch_install(7, t - 10);
    EXPECT_EQ(update(t), 1);
    const model::L2_dir_tag& e = entry();
    EXPECT_EQ(e.lru, kFour ? 6 : k.rank);  // four threads rank no installs
    EXPECT_EQ(other_ranks(), seven(kFour ? k.before : k.after));
    EXPECT_EQ(e.valid, 1);
    EXPECT_EQ(e.line_state, 11);
    EXPECT_EQ(e.tstamp, t);
    EXPECT_EQ(e.addrx, kAddr);
    EXPECT_EQ(e.Haddrx, 1);
    EXPECT_EQ(e.install_id, kId);
    EXPECT_EQ(e.PF, 2);
    EXPECT_EQ(e.l_flags, 0x21);
    EXPECT_EQ(e.re_use, 3);
    EXPECT_EQ(e.class_2, 0);
    EXPECT_EQ(e.modified, 1);
    EXPECT_EQ(e.counted, 0);
    EXPECT_EQ(e.critical_sector, 0);
    ASSERT_EQ(stand_in(m::drop_pf2_machine_gpsctrlx).calls(), 1);
    EXPECT_EQ(stand_in(m::drop_pf2_machine_gpsctrlx).seen[0].f, 8);
    EXPECT_EQ(stand_in(m::drop_pf2_machine_gpsctrlx).seen[0].a, kAddr);
    // Four-thread builds find the class without the hash method, which is also why lo_a and hi_a
    // stay 0 there at the end of the test.
    EXPECT_EQ(stand_in(m::hash_L2_cg_gpsctrlx).calls(), kFour ? 0 : 1);
    EXPECT_EQ(context().x, kMachine);
  }
  EXPECT_EQ(g->lo_a, kFour ? 0 : kAddr);
  EXPECT_EQ(g->hi_a, kFour ? 0 : 1);
}

// The histogram ends at 400: a latency of 399 has a bucket of its own, while 400 and 450 share the
// last one. The wait sums still take the full latency, 450 and not 400. Source 7 counts in row 5,
// source 4 in row 4, and row 9 takes both.
TEST_F(DirUpdate, APrefetchInstallCountsItsLatencyBySource) {
  struct Case {
    std::string name;
    std::int64_t source, latency, bucket, row;
  };
  const std::vector<Case> cases = {
      {"from memory, 450 cycles", 7, 450, 400, 5},
      {"from the L3, 400 cycles", 4, 400, 400, 4},
      {"from the L3, 399 cycles", 4, 399, 399, 4},
      {"from memory at once", 7, 0, 0, 5},
  };
  std::int64_t t = kT;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    t += 10;
    // The counters run on from case to case, since nothing restarts the model in between, so each
    // check compares with a value sampled just before.
    const std::int64_t bucket = out->L2PR_MISS_WAIT[k.bucket].count;
    const std::int64_t count = out->total_l2pr_miss[k.row].count, all = out->total_l2pr_miss[9].count;
    const std::int64_t wait = out->total_l2pr_miss_wait_time[k.row].count;
    const std::int64_t all_wait = out->total_l2pr_miss_wait_time[9].count;
    // The machine is given the opposite source, 4 for 7 and 7 for 4. If the update read the
    // machine's field, the count would land in the other row.
    prefetch_install(k.source, t - k.latency).missed_L15 = 11 - k.source;  // the operation's source counts
    update(t);
    EXPECT_EQ(out->L2PR_MISS_WAIT[k.bucket].count, bucket + 1);
    EXPECT_EQ(out->total_l2pr_miss[k.row].count, count + 1);
    EXPECT_EQ(out->total_l2pr_miss[9].count, all + 1);
    EXPECT_EQ(out->total_l2pr_miss_wait_time[k.row].count, wait + k.latency);
    EXPECT_EQ(out->total_l2pr_miss_wait_time[9].count, all_wait + k.latency);
    EXPECT_EQ(context().y, k.latency);
  }
  // Source 3 is neither the L3 nor memory, and a prefetch install from it ends the run.
  prefetch_install(3, t);
  EXPECT_EXIT((stdout_to_stderr(), update(t + 10)), testing::ExitedWithCode(1), "code 15");
}

TEST_F(DirUpdate, AStorePrefetchFromTheL3CountsItselfDoneAndAMissingCountStopsTheRun) {
  const auto store_prefetch = [this](std::int64_t source) {
    model::Request_tag& m = prefetch_install(4, 900);
    m.sub_cmd = 4;
    // Here the machine's own missed_L15 is what varies; the array operation keeps source 4 in
    // every call. The count of finished store prefetches therefore follows the machine's field,
    // unlike the latency statistics.
    m.missed_L15 = source;
  };
  g->store_L2_prefetching = 3;
  g->store_L2_prefetching_tr[1].count = 2;
  // This k is the fixture's pointer. The table loops of the other tests call their case k and hide
  // it, so it cannot be reached inside them.
  k->L2_L1_5_prefetch_done_stq_id = 40;
  store_prefetch(4);
  update(kT);
  EXPECT_EQ(g->store_L2_prefetching_tr[1].count, 1);
  EXPECT_EQ(k->L2_L1_5_prefetch_done_stq_id, 41);
  // Only the count of the thread and the done id move; the overall count is checked by the update
  // but not lowered by it.
  EXPECT_EQ(g->store_L2_prefetching, 3);
  store_prefetch(7);  // from memory: nothing to count here
  update(kT + 2);
  EXPECT_EQ(g->store_L2_prefetching_tr[1].count, 1);
  EXPECT_EQ(k->L2_L1_5_prefetch_done_stq_id, 41);

  store_prefetch(4);
  g->store_L2_prefetching = 0;
  EXPECT_EXIT(update(kT + 4), testing::ExitedWithCode(1), " pf2 store_L2_prefetching going neg tr 1 t 1004.000000 ");
  // The overall count is put back so that the second stop can come only from the thread's own
  // count of 0. Either one at zero is enough to stop the run.
  g->store_L2_prefetching = 3;
  g->store_L2_prefetching_tr[1].count = 0;
  EXPECT_EXIT(update(kT + 4), testing::ExitedWithCode(1), " pf2 store_L2_prefetching going neg tr 1 t 1004.000000 ");
}

// A castin in state 1 or 2 that replaces a valid line in state 9 becomes a first-taken line with
// stamp 0, and its neighbours keep their ranks. In all other cases it gets rank 0 and the current
// stamp, and each ordinary neighbour ages by one. State 3, or a state 9 left in a free way, does
// not demote.
TEST_F(DirUpdate, ACastinIsTheNewestLineUnlessItDemotesAState9Line) {
  struct Case {
    std::string name;
    std::int64_t state;        // the castin's line state
    bool valid;                // the way held a line before
    std::int64_t old_state;    // its line state
    std::vector<int> before;
    bool demoted;
    std::vector<int> after;
  };
  const std::vector<Case> cases = {
      {"seven ordinary lines move up", 2, false, 0, {0, 1, 2, 3, 4, 5, 6}, false, {1, 2, 3, 4, 5, 6, 7}},
      {"first-taken lines are not aged", 1, true, 4, {0, 103}, false, {1, 103}},
      {"state 2 onto a state-9 line", 2, true, 9, {0, 1, 2}, true, {0, 1, 2}},
      {"state 1 onto a state-9 line", 1, true, 9, {0, 1, 2}, true, {0, 1, 2}},
      {"state 3 onto a state-9 line", 3, true, 9, {0, 1, 2}, false, {1, 2, 3}},
      {"state 2 onto a free way of state 9", 2, false, 9, {0, 1, 2}, false, {1, 2, 3}},
  };
  std::int64_t t = kT;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    next_case(t, k.before);
    entry().valid = k.valid ? 1 : 0;
    entry().line_state = k.old_state;
    entry().lru = 4;
    // The local m does not get in the way of m::reply_to_castout_complete_gpsctrlx below, because
    // a name in front of :: is looked up among namespaces and types only.
    model::Request_tag& m = machine(4);
    m.line_state = k.state;
    EXPECT_EQ(update(t), 1);
    const model::L2_dir_tag& e = entry();
    EXPECT_EQ(other_ranks(), seven(kFour ? k.before : k.after));
    // A demoted line keeps the rank 4 found in the way, as does any castin with four threads. The
    // demotion itself, class_2 and the zero stamp, is the same in every build.
    EXPECT_EQ(e.lru, k.demoted || kFour ? 4 : 0);
    EXPECT_EQ(e.class_2, k.demoted ? 1 : 0);
    EXPECT_EQ(e.tstamp, k.demoted ? 0 : t);
    EXPECT_EQ(e.valid, 1);
    EXPECT_EQ(e.line_state, k.state);
    EXPECT_EQ(e.l_flags, 0x21);
    // The machine has PF 2, but unlike a prefetch install a castin does not pass it on to the
    // entry.
    EXPECT_EQ(e.PF, 0);
    EXPECT_EQ(e.install_id, kId);
    ASSERT_EQ(stand_in(m::reply_to_castout_complete_gpsctrlx).calls(), 1);
    EXPECT_EQ(stand_in(m::reply_to_castout_complete_gpsctrlx).seen[0].cc, 11);
    EXPECT_EQ(stand_in(m::drop_pf2_machine_gpsctrlx).calls(), 0);
  }
  machine(4).line_state = 0;
  // The time in the message depends on the table: six cases, ten cycles apart, end at 1060, so
  // this update runs at 1070. Adding a case changes the text.
  EXPECT_EXIT(update(t + 10), testing::ExitedWithCode(1), " cmd4 update_L2_dir: line state 0 id 300 t 1070.000000 ");
}

TEST_F(DirUpdate, AHitTakesItsNextStatesFromTheTableOrGivesTheLineToTheL15) {
  // Row e of the table: next L2 state 20 + e, L1.5 state e + 1.
  for (int e = 0; e < 4; ++e)
    for (auto& next : g->L2_state_transition[e]) next = {20 + e, 0, e + 1};
  struct Case {
    std::string name;
    std::int64_t cmd, pf, ciu_queue, state;
    int row, row_four;  // the table row used, -1: the line goes to the L1.5
    std::int64_t given_state;  // the L1.5 state of a line given up
  };
  // Loads never use the table, and neither does a store with ciu_queue 0. Otherwise the prefetch
  // field picks the row: 3 gives row 1 in every build, while 0 and 1 give row 0, 4 gives row 2 and
  // 5 gives row 3 only with four threads. A line given up keeps its state for the L1.5, except
  // that 11 and 12 become 1.
  const std::vector<Case> cases = {
      {"a load on a prefetched line", 6, 3, 9, 11, -1, -1, 1},
      {"a load on a line held in the L1.5", 6, 0, 10, 12, -1, -1, 1},
      {"a store with prefetch field 3", 3, 3, 2, 2, 1, 1, 0},
      {"a store with prefetch field 0", 3, 0, 2, 4, -1, 0, 4},
      {"an instruction fetch with prefetch field 1", 1, 1, 12, 5, -1, 0, 5},
      {"a data prefetch with prefetch field 4", 7, 4, 9, 3, -1, 2, 3},
      {"a store with prefetch field 5", 3, 5, 2, 8, -1, 3, 8},
      {"a store not from the core queues", 3, 3, 0, 7, -1, -1, 7},
  };
  std::int64_t t = kT;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    t += 10;
    hit(k.cmd, k.pf, k.ciu_queue, k.state);
    EXPECT_EQ(update(t), 1);
    const model::L2_dir_tag& e = entry();
    const int row = kFour ? k.row_four : k.row;
    // The table has rows 0 to 3, so a line that goes to the L1.5 without the table is expected as
    // 4 here, not as the -1 written in the cases.
    EXPECT_EQ(context().e, row < 0 ? 4 : row);
    EXPECT_EQ(context().f, k.state);
    if (row < 0) {
      EXPECT_EQ(e.valid, 0);
      EXPECT_EQ(e.line_state, 10);
      EXPECT_EQ(e.tstamp, 0);
      EXPECT_EQ(e.modified, 0);
      EXPECT_EQ(waiting().line_state, k.given_state);
    } else {
      EXPECT_EQ(e.valid, 1);
      EXPECT_EQ(e.line_state, 20 + row);
      EXPECT_EQ(e.tstamp, t);
      EXPECT_EQ(e.modified, 1);
      EXPECT_EQ(waiting().line_state, row + 1);
    }
    EXPECT_EQ(waiting().l_flags, 0x44);
    EXPECT_EQ(waiting().re_use, 2);
    // The entry's prefetch field is 0 after hit(), and the waiting machine keeps its own 3; a zero
    // is not copied over it. The step after the loop shows that a field of 6 is.
    EXPECT_EQ(waiting().PF, 3);
    EXPECT_EQ(context().g, kL15Machine);
  }
  hit(6, 3, 9, 11);
  entry().PF = 6;
  update(t + 10);
  EXPECT_EQ(waiting().PF, 6);  // a written line's prefetch field reaches the L1.5 machine
}

TEST_F(DirUpdate, AHitPlacesItsLineByTheRecencyAction) {
  struct Way {
    int y;
    std::int64_t class_2, tstamp;
  };
  struct Case {
    std::string name;
    std::int64_t action;
    std::vector<Way> lines;  // valid lines besides the hit line
    std::int64_t tstamp, class_2;  // the hit line's; 0 for tstamp: now
    std::int64_t oldest;           // the way of the oldest line of the group, -1: none
  };
  // Actions 1 and 3 take the smallest stamp of their group less one. For action 1 the stamps 50,
  // 30 and 30 give 29, and the later way, 4, wins the tie; way 5 with stamp 0 and the first-taken
  // way 6 with the older stamp 10 are passed over. An empty group leaves the current cycle as the
  // stamp.
  const std::vector<Case> cases = {
      {"0: the newest ordinary line", 0, {{0, 0, 50}}, 0, 0, -1},
      {"1: just before the oldest ordinary line", 1, {{0, 0, 50}, {3, 0, 30}, {4, 0, 30}, {5, 0, 0}, {6, 1, 10}}, 29, 0,
       4},
      {"1: without a stamped ordinary line", 1, {{5, 0, 0}, {6, 1, 10}}, 0, 0, -1},
      {"2: the newest first-taken line", 2, {{6, 1, 10}}, 0, 1, -1},
      {"3: just before the oldest first-taken line", 3, {{0, 0, 5}, {6, 1, 40}, {7, 1, 10}}, 9, 1, 7},
      {"3: without a first-taken line", 3, {{0, 0, 5}}, 0, 1, -1},
  };
  std::int64_t t = kT;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    t += 10;
    others({});
    for (const Way& w : k.lines) {
      model::L2_dir_tag& e = ways()[w.y];
      e.valid = 1;
      e.class_2 = w.class_2;
      e.tstamp = w.tstamp;
    }
    hit(3, 3, 2, 4);
    // The line starts in the opposite group, so the class_2 checked below must have been written
    // by the update, and the line itself is no candidate for the oldest of the group.
    entry().class_2 = 1 - k.class_2;
    // Command 3 with prefetch field 3 from queue 2 uses row 1, and the line state 4 picks the
    // column, so this is the one entry that the hit reads.
    g->L2_state_transition[1][4] = {5, k.action, 8};
    EXPECT_EQ(update(t), 1);
    EXPECT_EQ(entry().tstamp, k.tstamp == 0 ? t : k.tstamp);
    EXPECT_EQ(entry().class_2, k.class_2);
    if (k.action == 1 || k.action == 3) EXPECT_EQ(context().s, k.oldest);
    EXPECT_EQ(entry().valid, 1);
    EXPECT_EQ(entry().line_state, 5);
    EXPECT_EQ(waiting().line_state, 8);
  }
  // There is no recency action 4, so the update stops the run when the table holds one.
  g->L2_state_transition[1][4] = {5, 4, 8};
  hit(3, 3, 2, 4);
  EXPECT_EXIT((stdout_to_stderr(), update(t + 10)), testing::ExitedWithCode(1), "code 15");
}

// When an ordinary line of rank 2 leaves, ranks 3 to 7 become 2 to 6 and ranks 0 and 1 stay. A
// first-taken line has no place in that order, so its lru of 2 must not move anyone, and
// four-thread builds move nobody in either case.
TEST_F(DirUpdate, ALineLeavingTheL2ClosesTheRanksBehindIt) {
  struct Case {
    std::string name;
    std::int64_t class_2;
    std::vector<int> after;
  };
  const std::vector<int> before = {0, 1, 3, 4, 5, 6, 7};  // the hit line has rank 2
  const std::vector<Case> cases = {
      {"an ordinary line", 0, kFour ? before : std::vector<int>{0, 1, 2, 3, 4, 5, 6}},
      {"a first-taken line", 1, before},
  };
  std::int64_t t = kT;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    t += 10;
    others(before);
    // A load gives its line to the L1.5 whatever the table holds, which is how the line leaves the
    // L2 here.
    hit(6, 0, 9, 1);
    entry().lru = 2;
    entry().class_2 = k.class_2;
    update(t);
    EXPECT_EQ(other_ranks(), k.after);
    EXPECT_EQ(entry().valid, 0);
    EXPECT_EQ(entry().class_2, 0);
    EXPECT_EQ(entry().tstamp, 0);
  }
}

TEST_F(DirUpdate, AHitNoRuleServesStopsTheRun) {
  // Row 1 is made usable throughout, so each case fails only through the entry or the request that
  // it changes.
  for (auto& next : g->L2_state_transition[1]) next = {5, 0, 3};
  struct Case {
    std::string name;
    std::int64_t cmd, pf, ciu_queue, state;
    model::L2_state_transition_tag next;  // of row 1, column `state`
    std::string message;
  };
  const std::vector<Case> cases = {
      {"prefetch field 2 from the core queues", 3, 2, 2, 2, {5, 0, 3},
       " unidentified return from L2 hit id 300 cmd 3 t 1000.000000 "},
      {"prefetch field 7", 1, 7, 12, 2, {5, 0, 3}, " unidentified return from L2 hit id 300 cmd 1 t 1000.000000 "},
      {"an L1.5 state 0", 3, 3, 2, 2, {5, 0, 0},
       "update L2 dir:  L2 returns r\\? id  300 e 1 f 2 next_L2 5 next_L2_lru 0 next_L1_5 0 t 1000.000000 \n"
       "update L2 dir:  id 300 cmd 3 rc 5 addr     2a80 y 2 updates state 2 t 1000.000000 \n"},
      {"an L1.5 state 9", 3, 3, 2, 2, {5, 0, 9}, "L2 returns r\\? id  300 e 1 f 2 next_L2 5 next_L2_lru 0 next_L1_5 9"},
      {"a line given up in state 0", 6, 0, 9, 0, {5, 0, 3}, "L2 returns r\\? id  300 e 4 f 0 next_L2 10 next_L2_lru 0"},
      {"a line given up in state 9", 6, 0, 9, 9, {5, 0, 3}, "L2 returns r\\? id  300 e 4 f 9 next_L2 10"},
      {"no next L2 state", 3, 3, 2, 2, {0, 0, 3},
       " L2 returns g\\? id 300 e 1 f 2 next_L2 0 next_L2_lru 0 next_L1_5 3 t 1000.000000 "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    hit(k.cmd, k.pf, k.ciu_queue, k.state);
    g->L2_state_transition[1][k.state] = k.next;
    // Each update runs in its own child process, so all cases can use cycle 1000, the time that
    // the messages contain.
    EXPECT_EXIT(update(kT), testing::ExitedWithCode(1), k.message);
  }
  // Row 1, column 2 still holds the unusable entry of the last case, and a store with prefetch
  // field 2 stopped the run above. The load passes because it consults neither the row nor the
  // field.
  hit(6, 2, 9, 2);  // a load takes any prefetch field
  EXPECT_EQ(update(kT), 1);
}

TEST_F(DirUpdate, AMachineNotFoundOrACommandOutsideTheArraysStopsTheRun) {
  hit(3, 3, 2, 2);
  g->L2_state_transition[1][2] = {5, 0, 3};
  // The L2 machine still matches, so the search that fails is the one for the L1.5 machine that
  // waits for the line.
  g->rc_L1_5[kL15Machine].request_id = kId + 1;
  EXPECT_EXIT(update(kT), testing::ExitedWithCode(1), "1y pass couldnt find rc id 300 t 1000.000000 \n rc list");
  // Calling hit() again also puts the L1.5 machine's id back, so the next stop has a single cause:
  // the operation says command 7, the machine with the same id says 3.
  hit(3, 3, 2, 2);
  g->L2_cac_test[0].cmd = 7;
  EXPECT_EXIT(update(kT), testing::ExitedWithCode(1), " cac couldnt find rc id 300 t 1000.000000 \n rc list");
  // Now id and command agree and the machine is found, but command 8 is not one that the update
  // handles.
  machine(8);
  EXPECT_EXIT((stdout_to_stderr(), update(kT)), testing::ExitedWithCode(1), "code 15");
}

TEST_F(DirUpdate, TheFirstL2CycleRefusesAnUnusableTransitionRowTheBuildConsults) {
  const auto refuse = [this] { model::nest::refuse_unusable_state_transitions(*g); };
  refuse();  // the shipped table passes
  g->L2_state_transition[1][12].next_L2 = 0;
  // Goes through the dispatch at cycle 0 to show that the check is wired into the first L2 cycle;
  // the cases below call the check directly.
  EXPECT_EXIT(call_at(0, m::dispatch_L2_cac_gpsctrlx), testing::ExitedWithCode(1),
              "ERROR: L2_state_transition\\[1\\]\\[12\\].next_L2 is 0; a hit needs the line's next L2 state");
  // A usable state again, so that this entry cannot trip the checks that follow.
  g->L2_state_transition[1][12].next_L2 = 10;
  struct Case {
    std::string name;
    int row;
    model::L2_state_transition_tag next;
    bool refused;  // in the one-, two- and eight-thread builds (four threads consult every row)
    std::string message;
  };
  // Rows 0 and 3 are consulted only with four threads, so their faulty entries pass in the other
  // builds. An empty message marks an entry that every build accepts, such as the limits 1 and 8
  // of the L1.5 state.
  const std::vector<Case> cases = {
      {"L1.5 state 0", 1, {10, 0, 0}, true, "L2_state_transition\\[1\\]\\[4\\].next_L1_5 is 0; the L1.5 takes the states 1 to 8"},
      {"L1.5 state 9", 1, {10, 0, 9}, true, "L2_state_transition\\[1\\]\\[4\\].next_L1_5 is 9"},
      {"L1.5 states 1 and 8", 1, {10, 0, 8}, false, ""},
      {"recency action 4", 1, {10, 4, 1}, true,
       "L2_state_transition\\[1\\]\\[4\\].next_L2_lru is 4; the recency actions are 0 to 3"},
      {"recency action -1", 1, {10, -1, 1}, true, "L2_state_transition\\[1\\]\\[4\\].next_L2_lru is -1"},
      {"recency action 3", 1, {2, 3, 1}, false, ""},
      {"a row only four threads consult", 0, {0, 0, 3}, false, "L2_state_transition\\[0\\]\\[4\\].next_L2 is 0"},
      {"row 3", 3, {10, 7, 3}, false, "L2_state_transition\\[3\\]\\[4\\].next_L2_lru is 7"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A copy, not a reference: the entry is overwritten next and put back at the end of the case,
    // since a bad entry left behind would make the following check fail.
    const model::L2_state_transition_tag shipped = g->L2_state_transition[k.row][4];
    g->L2_state_transition[k.row][4] = k.next;
    // The check ends the process when it refuses, so a refusal has to be expected in a child; only
    // an accepted table may be checked directly.
    if (k.refused || (kFour && !k.message.empty()))
      EXPECT_EXIT(refuse(), testing::ExitedWithCode(1), k.message);
    else
      refuse();
    g->L2_state_transition[k.row][4] = shipped;
  }
}

}  // namespace
}  // namespace nest_test
