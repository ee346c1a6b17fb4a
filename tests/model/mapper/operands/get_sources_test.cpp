// The source test at issue on hand-built rename entries: one row per rule
// that can go wrong.
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "kernel/agents.hpp"
#include "model/mapper/operands/settled_sources.hpp"
#include "model/mapper/operands/source_test.hpp"
#include "model/mapper/operands/unwritten_source.hpp"
#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

using model::inst;
using model::Rename_entry_tag;

class GetSources : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    all_bypass_delays(3);
    op = new_op();
    src = gpr(1);
    src->type = 7;
    link_source(op, 0, src, 50);
  }
  bool ready_at(std::int64_t cycle) { return call_at(cycle, m::mapper::get_sources_inst, op) == 1; }
  // The test's debug lines at cycle `cycle`, its result false.
  std::string failing_lines_at(std::int64_t cycle) {
    out->issue_debug = 4;
    out->scroll_begin2 = 0;
    out->scroll_end2 = 1000000;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ready_at(cycle));
    return testing::internal::GetCapturedStderr();
  }

  inst* op = nullptr;
  Rename_entry_tag* src = nullptr;
};

struct Case {
  const char* rule;  // what the row shows
  std::int64_t cycle;
  std::function<void(inst&, Rename_entry_tag&, model::mapper&)> setup;
  bool ready;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.rule; }

// A condition-register consumer of an immediate logical compare (no compare
// penalty) written in cycle 102, dispatched in 101.
void compare_written_at_102(inst& op, Rename_entry_tag& r, model::mapper& map) {
  op.read_from_unit = 3;
  op.cycle_dispatched = 101;
  r.written_from_unit = 1;
  r.raw_reg = 5;
  r.written = 102;
  r.image = 11 << 26;
  map.reg_ready[1][3].delay = 1;
}

const Case kCases[] = {
    {"written 100, delay 3: ready at 103", 103, [](inst&, Rename_entry_tag& r, auto&) { r.written = 100; }, true},
    {"written 100, delay 3: not at 102", 102, [](inst&, Rename_entry_tag& r, auto&) { r.written = 100; }, false},
    {"recently withdrawn value passes on its old write time", 103,
     [](inst& op, Rename_entry_tag& r, auto&) {
       r.old_written = 90;
       r.unset_time = 102;
       op.cycle_in_q = 50;
     },
     true},
    {"a withdrawal long ago does not let the old time pass", 103,
     [](inst& op, Rename_entry_tag& r, auto&) {
       r.old_written = 90;
       r.unset_time = 60;
       op.cycle_in_q = 50;
     },
     false},
    {"a branch never passes on an old write time", 103,
     [](inst& op, Rename_entry_tag& r, auto&) {
       op.etype = 1ll << 28;
       r.old_written = 90;
       r.unset_time = 102;
     },
     false},
    {"source taken by a younger writer passes", 103, [](inst&, Rename_entry_tag& r, auto&) { r.wid = 60; }, true},
    {"source cast out of the register cache passes", 103, [](inst&, Rename_entry_tag& r, auto&) { r.not_in_amc = 1; },
     true},
    {"blind-issue source passes unwritten", 103, [](inst&, Rename_entry_tag& r, auto&) { r.blind_issue = 1; }, true},
    {"load-dependence slot written 20 cycles ago is skipped", 103,
     [](inst&, Rename_entry_tag& r, auto&) {
       r.written = 50;
       r.load_dep[0] = {1, 83};
     },
     true},
    {"unconfirmed load written 19 cycles ago fails", 103,
     [](inst&, Rename_entry_tag& r, auto&) {
       r.written = 50;
       r.load_dep[0] = {1, 83};
       r.load_dep[1] = {1, 84};
     },
     false},
    {"the list ends at its first empty record", 103,
     [](inst&, Rename_entry_tag& r, auto&) {
       r.written = 50;
       r.load_dep[1] = {1, 84};
     },
     true},
    {"confirmed load passes", 103,
     [](inst&, Rename_entry_tag& r, model::mapper& map) {
       r.written = 50;
       r.load_dep[0] = {2, 84};
       map.load_dep_write[2][84 % 32].xtime = 84;
     },
     true},
    {"a dependant of a load waits while the load starts in its pipe", 103,
     [](inst& op, Rename_entry_tag& r, auto&) {
       r.written = 50;
       r.lsu_start_time = 102;
       op.cycle_in_q = 101;
     },
     false},
    {"condition register of a compare written last cycle, dispatched two ago", 103, compare_written_at_102, false},
    {"the same one cycle later", 104, compare_written_at_102, true},
};

class GetSourcesRule : public GetSources, public testing::WithParamInterface<Case> {};

TEST_P(GetSourcesRule, DecidesTheSource) {
  const Case& c = GetParam();
  c.setup(*op, *src, *map);
  EXPECT_EQ(ready_at(c.cycle), c.ready);
  if (!c.ready) EXPECT_EQ(op->x, 7) << "the failing source's type is left in x";
}

INSTANTIATE_TEST_SUITE_P(Rules, GetSourcesRule, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::to_string(info.index); });

TEST_F(GetSources, NoSourcesIsReadyAndOnlyTheFirstEmptyRecordCounts) {
  op->read[0].rename = {};
  link_source(op, 1, src, 50);  // behind an empty record: never examined
  EXPECT_TRUE(ready_at(5));
}

TEST_F(GetSources, LaterSourcesAreNotExaminedAfterAFailure) {
  Rename_entry_tag* second = gpr(2);
  second->written = 1;
  second->type = 3;
  link_source(op, 1, second, 50);
  EXPECT_FALSE(ready_at(10));
  EXPECT_EQ(op->x, 7);
  src->written = 1;
  second->written = 0;
  EXPECT_FALSE(ready_at(11));
  EXPECT_EQ(op->x, 3);
}

TEST_F(GetSources, LoadChainDebugLetsAnUnconfirmedLoadThroughAndCountsIt) {
  out->load_chain_debug = 2;
  src->written = 50;
  src->load_dep[0] = {1, 84};
  src->load_dep[1] = {1, 85};
  EXPECT_TRUE(ready_at(103));
  EXPECT_EQ(op->should_fail, 2);
  EXPECT_EQ(out->DEP_LOAD[0].count, 2);
}

// A fixed-point consumer of a fixed-point result is delayed a cycle when more
// than one of its sources has its producer on the consumer's queue half
// leaving the queue in this cycle or later. The second source's producer is
// of another class, so that only the first source meets the rule.
TEST_F(GetSources, BackToBackRuleCountsTheProducersLeavingTheConsumersHalf) {
  struct Row {
    const char* what;
    std::int64_t second_leaves;  // cycles after the test's; none when the second has no stamp
    bool stamped;
    std::int64_t second_side;
    bool delayed;
  };
  const Row rows[] = {
      {"both leave now", 0, true, 0, true},
      {"the second leaves later, from the other side of the half", 7, true, 1, true},
      {"the second left in the cycle before", -1, true, 0, false},
      {"the second leaves from the other half", 0, true, 2, false},
      {"the second has no leaving stamp", 0, false, 0, false},
  };
  op->read_from_unit = 1;
  op->fxu = 1;
  Rename_entry_tag* second = gpr(2, 51);
  link_source(op, 1, second, 51);
  src->written_from_unit = 1;
  second->written_from_unit = 2;
  std::int64_t now = 100;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    now += 10;
    src->written = second->written = now - 3;
    src->uq_dealloc = now;
    second->uq_dealloc = row.stamped ? now + row.second_leaves : 0;
    second->side = row.second_side;
    EXPECT_EQ(ready_at(now), !row.delayed);
    EXPECT_EQ(map->stopped_fx_b2b, row.delayed ? 1 : 0);
  }
}

TEST_F(GetSources, BackToBackRuleAddsOneCycleForAFixedPointConsumer) {
  op->read_from_unit = 1;
  op->fxu = 1;
  src->written_from_unit = 1;
  src->written = 100;
  src->no_b2b = 1;
  EXPECT_FALSE(ready_at(103));
  EXPECT_EQ(map->stopped_fx_b2b, 1);
  EXPECT_TRUE(ready_at(104));
}

TEST_F(GetSources, MoveFromASpecialRegisterTakesItsKindsDelay) {
  src->written = 100;
  src->mfspr = 1;
  src->mfspr_multi = 6;  // 11 cycles
  EXPECT_FALSE(ready_at(110));
  EXPECT_TRUE(ready_at(111));
}

TEST_F(GetSources, ShortForwardBranchReadsTheSignalStamp) {
  op->bcp8 = 4;
  src->raw_reg = 5;
  src->written = 0;
  src->signal_t = 20;
  EXPECT_FALSE(ready_at(22));
  EXPECT_TRUE(ready_at(23));
}

TEST_F(GetSources, ValuesWithNoRuleAreRuntimeErrors) {
  for (const std::int64_t written : {1, 0}) {  // also for a source whose producer has not written
    SCOPED_TRACE(written);
    src->written = written;
    src->mfspr = 1;
    src->mfspr_multi = 3;
    op->bcp8 = 0;
    src->raw_reg = 2;
    EXPECT_EXIT((stdout_to_stderr(), ready_at(5)), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
    src->mfspr = 0;
    op->bcp8 = 13;
    src->raw_reg = 5;
    EXPECT_EXIT((stdout_to_stderr(), ready_at(6)), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
  }
}

// A source whose producer has not written fails without its timing; what
// the timing leaves must stay the same.
TEST_F(GetSources, AnUnwrittenSourceLeavesItsTypeNoBranchDelayAndNoWriteTime) {
  op->y = 9;
  map->rename_written = 77;
  EXPECT_FALSE(ready_at(103));
  EXPECT_EQ(op->x, 7);
  EXPECT_EQ(op->y, 0);
  EXPECT_EQ(map->rename_written, 0);
}

TEST_F(GetSources, AnUnwrittenSourceKeepsTheBackToBackMark) {
  map->stopped_fx_b2b = 5;
  op->read_from_unit = 2;
  EXPECT_FALSE(ready_at(103));
  EXPECT_EQ(map->stopped_fx_b2b, 5) << "not a fixed-point consumer of a fixed-point result";
  op->read_from_unit = 1;
  op->fxu = 1;
  src->written_from_unit = 1;
  src->no_b2b = 1;
  EXPECT_FALSE(ready_at(104));
  EXPECT_EQ(map->stopped_fx_b2b, 1);
  src->no_b2b = 0;
  EXPECT_FALSE(ready_at(105));
  EXPECT_EQ(map->stopped_fx_b2b, 0);
}

TEST_F(GetSources, AnUnwrittenSourceOfABranchLeavesTheBranchDelay) {
  op->etype = 1ll << 28;
  op->cycle_dispatch = op->cycle_dispatched = 3;  // the delay of 3 ends in the dispatch cycle
  EXPECT_FALSE(ready_at(103));
  EXPECT_EQ(op->y, 2);
  EXPECT_EQ(op->x, 7);
}

// A shortcut of the source test must decide exactly where `decided` says;
// where it decides it leaves what the whole test leaves, elsewhere nothing.
// `leave` writes the marks the two are judged by, `marks` reads them.
template <class Shortcut, class Leave, class Marks>
void expect_leaves_what_the_test_leaves(model::mapper& map, inst& op, bool decided, Shortcut shortcut, Leave leave,
                                        Marks marks) {
  leave();
  const auto untouched = marks();
  const bool took = shortcut();
  EXPECT_EQ(took, decided);
  const auto after = marks();
  if (!took) {
    EXPECT_EQ(after, untouched);
    return;
  }
  leave();
  EXPECT_FALSE(model::operands::source_test(map, op));
  EXPECT_EQ(after, marks());
}

// The rows of the short ways' tests that the census's form leaves to the
// whole test: a branch consumer and a condition-register source.
const std::set<std::string> kLeftByTheCensus = {
    "unwritten source of a branch dispatched long ago",
    "unwritten condition register of an unmarked operation",
    "a condition register written long ago passes",
};

// The shortcut of the test on its first source: where it decides the test,
// it leaves all the test leaves; elsewhere it leaves nothing.
TEST_F(GetSources, TheFirstSourceShortcutLeavesWhatTheTestLeaves) {
  struct Row {
    const char* rule;
    std::function<void(inst&, Rename_entry_tag&, model::mapper&)> setup;
    bool decided;
    std::int64_t load_chain_debug = 0;
  };
  const Row rows[] = {
      {"unwritten", [](inst&, Rename_entry_tag&, auto&) {}, true},
      {"unwritten, the load-chain debug clearing the fail count", [](inst&, Rename_entry_tag&, auto&) {}, true, 2},
      {"unwritten fixed-point result of a fixed-point consumer: the back-to-back mark",
       [](inst& o, Rename_entry_tag& r, auto&) {
         o.read_from_unit = 1;
         o.fxu = 1;
         r.written_from_unit = 1;
         r.no_b2b = 1;
       },
       true},
      {"unwritten source of a branch dispatched long ago",
       [](inst& o, Rename_entry_tag&, auto&) {
         o.etype = 1ll << 28;
         o.cycle_dispatch = o.cycle_dispatched = 40;
       },
       true},
      {"unwritten condition register of an unmarked operation",
       [](inst&, Rename_entry_tag& r, auto&) { r.raw_reg = 5; }, true},
      {"unwritten condition register of an operation marked bcp8",
       [](inst& o, Rename_entry_tag& r, auto&) {
         r.raw_reg = 5;
         o.bcp8 = 1;
       },
       false},
      {"written", [](inst&, Rename_entry_tag& r, auto&) { r.written = 100; }, false},
      {"blind issue", [](inst&, Rename_entry_tag& r, auto&) { r.blind_issue = 1; }, false},
      {"another thread's entry", [](inst&, Rename_entry_tag& r, auto&) { r.trace_reg = 1; }, false},
      {"withdrawn of late",
       [](inst& o, Rename_entry_tag& r, auto&) {
         r.old_written = 90;
         r.unset_time = 102;
         o.cycle_in_q = 50;
       },
       false},
  };
  const double saved = kernel::time_pass;
  kernel::time_pass = 103;
  int index = 2;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    inst* o = new_op();
    Rename_entry_tag* r = gpr(index++);
    r->type = 7;
    link_source(o, 0, r, 50);
    row.setup(*o, *r, *map);
    out->load_chain_debug = row.load_chain_debug;
    const auto leave_marks = [&] {
      o->x = 99;
      o->y = 9;
      o->should_fail = 5;
      map->rename_written = 77;
      map->stopped_fx_b2b = 5;
    };
    const auto marks = [&] {
      return std::vector<std::int64_t>{o->x, o->y, o->should_fail, map->rename_written, map->stopped_fx_b2b};
    };
    // The queue wait's form, for an operation whose prefetch mark it has set
    // (the back-to-back rule then leaves its mark), the plain one, and the
    // census's, which leaves branches and condition registers undecided.
    enum Form { kPlain, kPrefetching, kCensus };
    for (const Form form : {kPlain, kPrefetching, kCensus}) {
      SCOPED_TRACE(form);
      o->prefetch = form == kPrefetching ? 1 : 0;
      expect_leaves_what_the_test_leaves(
          *map, *o, row.decided && !(form == kCensus && kLeftByTheCensus.count(row.rule) != 0),
          [&] {
            const model::operands::Cycle now = model::cycle();
            using model::operands::BackToBack;
            using model::operands::Branches;
            using model::operands::Lines;
            switch (form) {
              case kPrefetching:
                return model::operands::fails_on_first_unwritten<BackToBack::kPrefetching>(*map, *o, now);
              case kCensus:
                return model::operands::fails_on_first_unwritten<BackToBack::kInLine, Lines::kAsk,
                                                                 Branches::kLeave>(*map, *o, now);
              default:
                return model::operands::fails_first_unwritten(*map, *o, now);
            }
          },
          leave_marks, marks);
    }
  }
  out->load_chain_debug = 0;
  kernel::time_pass = saved;
}

// Dispatched long before the delay could end: the shortcut leaves what the
// timing would, even for a value withdrawn of late (a branch never passes
// on an old write time).
TEST_F(GetSources, AnUnwrittenSourceOfABranchDispatchedLongAgoLeavesNoBranchDelay) {
  op->etype = 1ll << 28;
  op->cycle_dispatch = op->cycle_dispatched = 40;
  op->y = 9;
  map->rename_written = 77;
  src->old_written = 90;
  src->unset_time = 102;
  EXPECT_FALSE(ready_at(103));
  EXPECT_EQ(op->x, 7);
  EXPECT_EQ(op->y, 0);
  EXPECT_EQ(map->rename_written, 0);
}

// A condition-register source from another dispatch group, of a compare
// with record bit, with an estimate: 9 + 1 + 2 + 5 = 17 cycles, ending in the
// dispatch cycle.
TEST_F(GetSources, TheLongestDelayOfAnUnwrittenBranchSourceStillGivesTheBranchDelay) {
  op->etype = 1ll << 28;
  op->read_from_unit = 3;
  op->dtag = 1;
  src->written_from_unit = 1;
  src->raw_reg = 5;
  src->vmx_fp_est = 1;
  map->reg_ready[1][3].delay = 9;
  op->cycle_dispatch = op->cycle_dispatched = 17;
  EXPECT_FALSE(ready_at(103));
  EXPECT_EQ(op->y, 2);
  EXPECT_EQ(op->x, 7);
}

// A source ahead of others that its steps pass for sure leaves what those
// steps leave: the write time, the back-to-back mark, the floating-point
// read count, the load-chain counts, and a failure there when a load of its
// chain fails or a delay holds it. The second source (type 3, delay 3) has
// not written unless a row writes it.
struct AheadCase {
  const char* rule;
  std::int64_t written;  // of the first source, tested in cycle 200
  std::function<void(inst&, Rename_entry_tag& first, Rename_entry_tag& second, model::mapper&)> setup;
  bool ready;
  std::int64_t x;               // 7 when the first source fails, 3 at the second
  std::int64_t rename_written;  // 0 when the second fails unwritten
  std::int64_t val1 = 0;
  std::int64_t dep_failed = 0, dep_passed = 0;
  std::int64_t b2b_mark = 5;  // what the test leaves of the mark, 5 before it
};

void PrintTo(const AheadCase& c, std::ostream* os) { *os << c.rule; }

auto no_setup = [](inst&, Rename_entry_tag&, Rename_entry_tag&, model::mapper&) {};

// A condition-register source of a compare with record bit from another
// dispatch group, with an estimate: 9 + 1 + 2 + 5 = 17 cycles.
void condition_register_source(inst& op, Rename_entry_tag& r, Rename_entry_tag&, model::mapper& map) {
  op.read_from_unit = 3;
  op.dtag = 1;
  r.written_from_unit = 1;
  r.raw_reg = 5;
  r.vmx_fp_est = 1;
  map.reg_ready[1][3].delay = 9;
}

const AheadCase kAheadCases[] = {
    {"written long ago: the test fails at the second", 100, no_setup, false, 3, 0},
    {"a delay of the table longer than the age fails the first", 100,
     [](inst&, Rename_entry_tag&, Rename_entry_tag&, model::mapper& map) { map.reg_ready[0][0].delay = 150; }, false,
     7, 100},
    {"the longest delay of the rules, ended", 183, condition_register_source, false, 3, 0},
    {"the longest delay of the rules, one cycle short", 184, condition_register_source, false, 7, 184},
    {"a load starting in its pipe holds its dependant", 100,
     [](inst& op, Rename_entry_tag& r, Rename_entry_tag&, model::mapper&) {
       r.lsu_start_time = 199;
       op.cycle_in_q = 198;
     },
     false, 7, 100},
    {"an unconfirmed load of the chain fails the first", 100,
     [](inst&, Rename_entry_tag& r, Rename_entry_tag&, model::mapper&) { r.load_dep[0] = {1, 185}; }, false, 7, 100,
     0, 1, 0},
    {"a confirmed load of the chain is counted", 100,
     [](inst&, Rename_entry_tag& r, Rename_entry_tag&, model::mapper& map) {
       r.load_dep[0] = {2, 185};
       map.load_dep_write[2][185 % 32].xtime = 185;
     },
     false, 3, 0, 0, 0, 1},
    {"a condition register written long ago passes", 100,
     [](inst&, Rename_entry_tag& r, Rename_entry_tag&, model::mapper&) { r.raw_reg = 5; }, false, 3, 0},
    {"a condition register of an operation marked bcp8 takes the signal stamp", 100,
     [](inst& op, Rename_entry_tag& r, Rename_entry_tag&, model::mapper&) {
       r.raw_reg = 5;
       r.signal_t = 150;
       op.bcp8 = 1;
     },
     false, 3, 0},
    {"a floating-point source is counted as read", 100,
     [](inst&, Rename_entry_tag& r, Rename_entry_tag&, model::mapper&) { r.raw_reg = 1; }, false, 3, 0, 1},
    {"the back-to-back rule marks the first", 100,
     [](inst& op, Rename_entry_tag& r, Rename_entry_tag&, model::mapper&) {
       op.read_from_unit = 1;
       op.fxu = 1;
       r.written_from_unit = 1;
       r.no_b2b = 1;
     },
     false, 3, 0, 0, 0, 0, 1},
    {"the second written: ready with its delay", 100,
     [](inst&, Rename_entry_tag&, Rename_entry_tag& second, model::mapper&) { second.written = 150; }, true, 3, 150},
    {"the first alone: ready with its own delay", 100,
     [](inst& op, Rename_entry_tag& r, Rename_entry_tag&, model::mapper&) {
       op.read[1].rename = {};
       r.vmx_fp_est = 1;
     },
     true, 8, 100},
};

class GetSourcesAhead : public GetSources, public testing::WithParamInterface<AheadCase> {
 protected:
  // The case's sources: the fixture's first and a second general register.
  void arrange(const AheadCase& c) {
    Rename_entry_tag* second = gpr(2, 51);
    second->type = 3;
    link_source(op, 1, second, 51);
    src->written = c.written;
    c.setup(*op, *src, *second, *map);
  }
};

TEST_P(GetSourcesAhead, LeavesWhatItsStepsLeave) {
  const AheadCase& c = GetParam();
  map->stopped_fx_b2b = 5;
  arrange(c);
  EXPECT_EQ(ready_at(200), c.ready);
  EXPECT_EQ(op->x, c.x);
  EXPECT_EQ(op->y, 0);
  EXPECT_EQ(map->rename_written, c.rename_written);
  EXPECT_EQ(op->val1, c.val1);
  EXPECT_EQ(out->DEP_LOAD[0].count, c.dep_failed);
  EXPECT_EQ(out->DEP_LOAD[1].count, c.dep_passed);
  EXPECT_EQ(map->stopped_fx_b2b, c.b2b_mark);
}

// The rows where the census's shortcut past settled sources decides the
// test: a settled first source and a second whose producer has not written.
const std::set<std::string> kDecidedPastSettled = {
    "written long ago: the test fails at the second",
    "an unconfirmed load of the chain fails the first",
    "a confirmed load of the chain is counted",
    "a condition register written long ago passes",
    "a floating-point source is counted as read",
    "the back-to-back rule marks the first",
};

// Where the shortcut decides the test, it leaves all the test leaves, the
// load-chain debug on or off, in the plain form and the census's; elsewhere
// it leaves nothing.
TEST_P(GetSourcesAhead, TheShortcutPastSettledSourcesLeavesWhatTheTestLeaves) {
  const AheadCase& c = GetParam();
  arrange(c);
  const auto leave_marks = [&] {
    op->x = 99;
    op->y = 9;
    op->should_fail = 5;
    op->val1 = 0;
    map->rename_written = 77;
    map->stopped_fx_b2b = 5;
    out->DEP_LOAD[0].count = out->DEP_LOAD[1].count = 0;
  };
  const auto marks = [&] {
    return std::vector<std::int64_t>{op->x, op->y, op->should_fail, op->val1, map->rename_written,
                                     map->stopped_fx_b2b, out->DEP_LOAD[0].count, out->DEP_LOAD[1].count};
  };
  const double saved = kernel::time_pass;
  kernel::time_pass = 200;
  for (const std::int64_t debug : {0, 2})
    for (const bool census : {false, true}) {
      SCOPED_TRACE(testing::Message() << "debug " << debug << (census ? ", the census's form" : ""));
      out->load_chain_debug = debug;
      expect_leaves_what_the_test_leaves(
          *map, *op, kDecidedPastSettled.count(c.rule) != 0 && !(census && kLeftByTheCensus.count(c.rule) != 0),
          [&] {
            using model::operands::BackToBack;
            using model::operands::Branches;
            using model::operands::Lines;
            const model::operands::Cycle now = model::cycle();
            return census ? model::operands::fails_unwritten_past_settled<BackToBack::kInLine, Lines::kAsk,
                                                                          Branches::kLeave>(*map, *op, now)
                          : model::operands::fails_unwritten_past_settled(*map, *op, now);
          },
          leave_marks, marks);
    }
  out->load_chain_debug = 0;
  kernel::time_pass = saved;
}

INSTANTIATE_TEST_SUITE_P(Rules, GetSourcesAhead, testing::ValuesIn(kAheadCases),
                         [](const testing::TestParamInfo<AheadCase>& info) { return std::to_string(info.index); });

TEST_F(GetSources, AnUnwrittenSourcePrintsItsDebugLines) {
  const std::string lines = failing_lines_at(103);
  EXPECT_NE(lines.find("checking id 100 trace 0 rename_written 0"), std::string::npos) << lines;
  EXPECT_NE(lines.find("Last Fail check id 100 trace 0"), std::string::npos) << lines;
}

// With its debug lines on, a source written long ago takes its full steps
// and prints them.
TEST_F(GetSources, AnOldSourcePrintsItsDebugLines) {
  Rename_entry_tag* second = gpr(2, 51);
  link_source(op, 1, second, 51);
  src->written = 100;
  const std::string lines = failing_lines_at(200);
  EXPECT_NE(lines.find("checking id 100 trace 0 rename_written 100"), std::string::npos) << lines;
  EXPECT_NE(lines.find("pass source check lsu_start 3"), std::string::npos) << lines;
}

}  // namespace
}  // namespace operands_test
