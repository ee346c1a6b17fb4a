// The FP/VSX issue wait loop, run as an operation's agent with recording
// stand-ins for the pipes and the neighbouring units' methods; the
// selector's mark is written into the queue slot by hand.
#include <string>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

using kernel::Ctx;
using kernel::Task;
using model::inst;

constexpr bool kFour = CORVANE_THREADS == 4;

// What the stand-ins saw and what they answer.
struct Seen {
  int cache_checks = 0, releases = 0, ended = 0, bypass_checks = 0, bypass_logs = 0, bypass_tests = 0;
  int source_tests = 0, ntf_waits = 0, dep_loads = 0, restores = 0;
  bool bypass = false;          // answer of the bypass test
  bool ready = false;           // answer of the source test
  // Counts down as the check is asked: with 2, the first two questions get true and later ones get
  // false, so a case can say how long a source stays out of the cache.
  int not_in_cache = 0;         // answers true to the first n register-cache questions
  const void* release_unit = nullptr;
  const void* unit = nullptr;   // the pipe object the operation went to
  std::string method;           // and the pipe method
  // Stays -1 until a pipe method runs, so it can't be taken for a real cycle.
  std::int64_t unit_cycle = -1;
  std::int64_t fin_stamp = -1;  // the target's finish stamp at the hand-off
};
// Global because the replacement methods are free functions and can't reach the fixture. It
// outlives a test, so SetUp clears it, and tests that loop over cases clear it again for each one.
Seen seen;

// The look after each wait runs the register-cache check by id: its stand-in is plain.
void checks_cache(Ctx) { ++seen.cache_checks; }
// Keeps the object the method ran on, which is how a test tells which cluster's unit got the
// release.
Task<> releases(Ctx c) {
  ++seen.releases;
  seen.release_unit = c.object;
  co_return;
}
// Only counts. The operation itself is left intact, so a test can read it after the loop has ended
// and start the loop on it again.
Task<> dies(Ctx) {
  ++seen.ended;
  co_return;
}
Task<bool> checks_bypass(Ctx) {
  ++seen.bypass_checks;
  co_return true;
}
Task<> logs_bypass(Ctx) {
  ++seen.bypass_logs;
  co_return;
}
Task<bool> tests_bypass(Ctx) {
  ++seen.bypass_tests;
  co_return seen.bypass;
}
Task<bool> tests_sources(Ctx) {
  ++seen.source_tests;
  co_return seen.ready;
}
Task<bool> answers_not_in_cache(Ctx) {
  if (seen.not_in_cache == 0) co_return false;
  --seen.not_in_cache;
  co_return true;
}
Task<bool> waits_ntf(Ctx) {
  ++seen.ntf_waits;
  co_return true;
}
Task<> sets_dep_load(Ctx) {
  ++seen.dep_loads;
  co_return;
}
Task<> restores(Ctx) {
  ++seen.restores;
  co_return;
}
// N isn't used in the body. It makes each instantiation a function of its own that can be given as
// a template argument.
template <int N>
Task<bool> answers_false(Ctx) {
  co_return false;
}
template <int N>
Task<> nothing(Ctx) {
  co_return;
}
// The order must agree with the pipe<N> registrations below: pipe<2> replaces simple_inst and
// therefore reports kPipes[2], "simple".
const char* const kPipes[] = {"upper", "lower_store", "simple", "complex", "float", "store", "permute", "crypto"};
template <int N>
Task<> pipe(Ctx c) {
  seen.unit = c.object;
  seen.method = kPipes[N];
  seen.unit_cycle = static_cast<std::int64_t>(model::cycle());
  // The stamp is read while the pipe method runs, so it shows what the loop had written before the
  // hand-off and not what came later. An operation without a first target gives -1.
  const auto* t = static_cast<model::Rename_entry_tag*>(c.data<inst>()->write[0].rename.addr);
  seen.fin_stamp = t != nullptr ? t->vsx_finish_time : -1;
  co_return;
}

namespace ids = m::mapper;
// Initialised with the other namespace-scope objects, so no test has to install anything. The
// chain stops at the first call that yields false, and the replacements after it are then not
// made.
const bool replaced = model::replace_method_for_test<&checks_cache>(ids::check_reads_amc_inst) &&
                      model::replace_method_for_test<&releases>(m::fp_unit::clear_fp_issue_inst) &&
                      model::replace_method_for_test<&dies>(ids::clear_and_die_inst) &&
                      model::replace_method_for_test<&checks_bypass>(ids::check_dsp_bypass_inst) &&
                      model::replace_method_for_test<&logs_bypass>(ids::log_dsp_bypass_inst) &&
                      model::replace_method_for_test<&tests_bypass>(ids::test_dsp_bypass_inst) &&
                      model::replace_method_for_test<&tests_sources>(ids::get_sources_inst) &&
                      model::replace_method_for_test<&answers_not_in_cache>(ids::check_not_in_amc_inst) &&
                      model::replace_method_for_test<&waits_ntf>(ids::check_ntf_waiting_inst) &&
                      model::replace_method_for_test<&sets_dep_load>(ids::set_dep_load_write_inst) &&
                      model::replace_method_for_test<&restores>(ids::restore_written_short_inst) &&
                      model::replace_method_for_test<&answers_false<0>>(ids::check_load_dep2_inst) &&
                      model::replace_method_for_test<&nothing<0>>(ids::check_ntf_inst) &&
                      model::replace_method_for_test<&nothing<1>>(ids::print_fpr_all_inst) &&
                      model::replace_method_for_test<&pipe<0>>(m::fp_unit::upper_inst) &&
                      model::replace_method_for_test<&pipe<1>>(m::fp_unit::lower_store_inst) &&
                      model::replace_method_for_test<&pipe<2>>(m::vmx_unit::simple_inst) &&
                      model::replace_method_for_test<&pipe<3>>(m::vmx_unit::complex_inst) &&
                      model::replace_method_for_test<&pipe<4>>(m::vmx_unit::float_inst) &&
                      model::replace_method_for_test<&pipe<5>>(m::vmx_unit::store_inst) &&
                      model::replace_method_for_test<&pipe<6>>(m::vmx_unit::permute_inst) &&
                      model::replace_method_for_test<&pipe<7>>(m::vmx_unit::crypto_inst);

// Sets up one queued operation and the queue slot the loop finds it by. A test plays the selector:
// it writes slot->exec between two cycles and looks at what the next cycle did.
class AwaitFpIssue : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    seen = Seen{};
    op = new_op();
    // stall() reads map->cmpl[2], so this index and that one must change together.
    op->cmpl_index = 2;
    op->arch_id = 1234;  // no paired-swap entry matches it
    op->myslot = 5;
    op->reg_read_A = op->reg_read_B = op->reg_read_C = 900;
    // The loop knows its slot by id and thread: iid 100 with trace 0 has to match the operation,
    // or the run stops as in ALostSlotStopsTheRun.
    slot = &map->fp_slot[30];
    slot->iid = 100;
    slot->trace_iss = 0;
    // Picks the cluster whose unit gets the operation at issue, so scalar kinds are expected on
    // cluster[1] unless a test changes it.
    slot->side = 1;
  }
  // Places the operation, dispatched in cycle d, and starts its loop in cycle `start`.
  void place(std::int64_t d, std::int64_t start) {
    // Makes the two dispatch cycles equal. Tests that need them to differ set the fields
    // themselves and call start_on_op directly.
    op->cycle_dispatched = op->cycle_dispatch = d;
    reach(start);
    start_on_op(m::mapper::await_fp_issue_inst, op);
  }
  // The clock is moved to the cycle after the named one, so the expectations that follow see
  // everything the named cycle did, and a change made here is first seen in cycle + 1.
  void through(std::int64_t cycle) { reach(cycle + 1); }
  std::int64_t stall(int k) const { return map->cmpl[2].stall_reason[op->id % 16].why[k].count; }
  std::int64_t dsp(int col) const { return out->DSP_BYPASS[0][col].count; }
  // The flush starts at id 50, below the operation's 100, so the operation is caught by it. The
  // record stays on until a test clears it.
  void flush_thread() {
    map->flush[0] = {};
    map->flush[0].on = 1;
    map->flush[0].id = 50;
  }

  inst* op = nullptr;
  model::Fp_slot_tag* slot = nullptr;
};

TEST_F(AwaitFpIssue, AnOperationPastItsDispatchCycleSkipsThatWaitAndLeavesItsSlotAlone) {
  op->retry_issue = 5;  // into the reject spin, which does not touch the slot
  slot->exec = 1;
  // Dispatch cycle 10 is already past when the loop starts in cycle 20, so there is nothing to
  // wait for.
  place(10, 20);
  through(21);
  EXPECT_EQ(stall(1), 0);
  EXPECT_EQ(slot->exec, 1);
}

TEST_F(AwaitFpIssue, BeforeItsDispatchCycleTheOperationCountsStallOneAndClearsItsMarkOnLeaving) {
  op->retry_issue = 2;
  slot->exec = 1;
  op->cycle_dispatch = 40;
  op->cycle_dispatched = 10;
  reach(30);
  // Started in 30 with dispatch in 40, the loop counts the stall once a cycle from 30 to 39, which
  // makes 10. Cycle 40 adds nothing and clears the mark.
  start_on_op(m::mapper::await_fp_issue_inst, op);
  through(39);
  EXPECT_EQ(stall(1), 10);
  EXPECT_EQ(slot->exec, 1);
  through(40);
  EXPECT_EQ(stall(1), 10);
  EXPECT_EQ(slot->exec, 0);
}

// The entry restores a short write's result (only for the kinds that have
// one) and releases a store's address-generation claim, whether or not it
// had a dispatch cycle to wait for.
TEST_F(AwaitFpIssue, TheEntryRestoresAShortWriteAndReleasesTheClaimWithOrWithoutAWait) {
  struct Row {
    const char* what;
    bool short_write;
    std::int64_t vmx_type, dispatch, restores;
  };
  model::Issue_srq_tag& claim = map->issue_srq[3];
  // Links the operation to the claim it holds. The entry reaches the claim through this pointer,
  // and the test sees the effect in the queue entry itself.
  ptr_assign(&op->issue_srq_held, header_of(op), &claim, header_of(map));
  op->access = 2;
  op->retry_issue = 5;  // into the reject spin after the entry
  std::int64_t start = 100;
  for (const Row& r : {Row{"nothing to wait for", false, 0, 0, 0}, Row{"a short write", true, 1, 0, 1},
                       Row{"a dispatch cycle ahead", false, 0, 3, 0},
                       Row{"a short write after the wait", true, 4, 2, 1}}) {
    SCOPED_TRACE(r.what);
    seen = Seen{};
    op->issue_flag = r.short_write ? 0x800 : 0;
    op->vmx_type = r.vmx_type;
    // Filled anew for each row, because the previous row's entry has zeroed issue_t.
    claim = {};
    claim.iid = 100;
    claim.issue_t = 7;
    op->cycle_dispatched = op->cycle_dispatch = start + r.dispatch;
    reach(start);
    start_on_op(m::mapper::await_fp_issue_inst, op);
    if (r.dispatch > 0) {
      // The third row starts in 200 with dispatch in 203: after cycle 202 the claim must still
      // read 7, and after 203 it must be 0.
      through(start + r.dispatch - 1);
      EXPECT_EQ(claim.issue_t, 7) << "held while the operation waits";
    }
    through(start + r.dispatch);
    EXPECT_EQ(seen.restores, r.restores);
    EXPECT_EQ(op->issue_flag & 0x800, 0);
    EXPECT_EQ(claim.issue_t, 0);
    // The flush ends this row's loop during its reject spin, so the next row can start a new loop
    // on the same operation.
    flush_thread();
    through(start + r.dispatch + 1);
    EXPECT_EQ(seen.ended, 1);
    // Left on, the flush would also end the loop of the next row.
    map->flush[0] = {};
    start += 50;
  }
}

TEST_F(AwaitFpIssue, AFlushEndsTheDispatchCycleWaitReleasingOnTheSidesFloatingPointUnit) {
  op->serialize = 1;
  // slot->side is still 1 here, so a release on cluster 2 shows that the unit comes from the
  // operation's own side and not from the slot.
  op->myside = 6;  // cluster 2's unit
  map->serializer_count = 4;
  place(40, 30);
  through(33);
  flush_thread();
  through(34);
  EXPECT_EQ(seen.releases, 1);
  EXPECT_EQ(seen.release_unit, map->cluster[2].fpu.hdr);
  EXPECT_EQ(seen.ended, 1);
  // The operation is serialised, so its flush must give back its place in the count: 4 becomes 3.
  EXPECT_EQ(map->serializer_count, 3);
}

TEST_F(AwaitFpIssue, TheBypassWindowCountsItsCyclesAndMakesTheOperationEligibleFourCyclesAfterDispatch) {
  if (kFour) GTEST_SKIP() << "no dispatch-bypass window in the four-thread core";
  place(20, 20);
  through(20);
  EXPECT_EQ(slot->exec, 1);
  EXPECT_EQ(dsp(9), 0) << "the dispatch cycle is not blocked";
  for (int col = 0; col < 4; ++col) EXPECT_EQ(dsp(col), 0);
  EXPECT_EQ(seen.bypass_checks, 1);
  EXPECT_EQ(seen.bypass_logs, 1);
  // Dispatched in 20, the operation is blocked in cycles 21 to 24. Column 9 and stall 11 count all
  // four, while columns 0 to 3 get one count each, one column per blocked cycle.
  through(24);
  EXPECT_EQ(dsp(9), 4) << "blocked but ready in each blocked cycle";
  for (int col = 0; col < 4; ++col) EXPECT_EQ(dsp(col), 1) << col;
  EXPECT_EQ(dsp(4), 0);
  EXPECT_EQ(out->DSP_BYPASS[model::all_threads_row()][9].count, 4);
  EXPECT_EQ(stall(11), 4);
  EXPECT_EQ(slot->exec, 0);
  EXPECT_EQ(op->w, 0);
  EXPECT_EQ(seen.bypass_checks, 1);
  EXPECT_EQ(seen.bypass_tests, 0) << "checked once: the bypass test is made only without the check's flag";
  // No one writes the slot's mark in this test, so the operation stays in the queue although it is
  // eligible.
  through(30);
  EXPECT_EQ(seen.method, "");
}

TEST_F(AwaitFpIssue, AnOperationThatEntersTheWindowLateTakesTheBypassThreeCyclesAfterDispatch) {
  if (kFour) GTEST_SKIP() << "no dispatch-bypass window in the four-thread core";
  seen.bypass = true;
  op->cycle_dispatched = 20;
  // The later dispatch cycle keeps the loop waiting until 22, two cycles past cycle_dispatched.
  // The check tied to cycle 20 is thus missed, and the bypass test in 23, which is 20 + 3,
  // decides.
  op->cycle_dispatch = 22;
  reach(21);
  start_on_op(m::mapper::await_fp_issue_inst, op);
  through(22);
  EXPECT_EQ(seen.bypass_tests, 0);
  through(23);
  EXPECT_EQ(seen.bypass_checks, 0);
  EXPECT_EQ(seen.bypass_tests, 1);
  EXPECT_EQ(seen.method, "upper");
  EXPECT_EQ(seen.unit_cycle, 23);
  EXPECT_EQ(seen.unit, map->cluster[1].fpu.hdr);
}

TEST_F(AwaitFpIssue, ASelectedOperationIssuesEvenWithUnreadySourcesAndAnUnselectedOneOnlyPollsThem) {
  op->retry_issue = 1;
  // With retry_issue 1 the first poll comes in the cycle after the start, so cycles 51 and 52 make
  // the two source tests.
  place(10, 50);
  through(52);
  EXPECT_EQ(seen.source_tests, 2);
  EXPECT_EQ(seen.ntf_waits, 0);
  seen.ready = true;
  through(53);
  EXPECT_EQ(map->fp_sources_rdy[0].count, 1);
  EXPECT_EQ(seen.ntf_waits, 1);
  // Sources turn unready again just before the selection, so the issue in 54 can't be put down to
  // the ready answer of cycle 53.
  seen.ready = false;
  slot->exec = 1;
  // Changed while the operation waits: the side is taken from the slot at issue and copied to
  // myside.
  slot->side = 2;
  through(54);
  EXPECT_EQ(seen.source_tests, 3) << "not tested once selected";
  EXPECT_EQ(seen.method, "upper");
  EXPECT_EQ(seen.unit, map->cluster[2].fpu.hdr);
  EXPECT_EQ(op->myside, 2);
  EXPECT_EQ(map->iop_issued[0][100].id, 100);
  EXPECT_EQ(map->iop_issued[0][100].issue_time, 54);
  EXPECT_EQ(map->cmpl[2].finished[op->op_number].itime, 54);
  EXPECT_EQ(seen.dep_loads, 1);
  EXPECT_EQ(out->POWER_VSX_0_INPUT_ISS[2].count, 1);
}

TEST_F(AwaitFpIssue, EachKindReachesItsPipeOnItsObject) {
  struct Case {
    std::int64_t vmx_type, access;
    const char* method;
    bool vector;
  };
  // Kind 0 is split by access, 2 going to lower_store and 0 to upper, both on the cluster's unit.
  // The kinds marked vector run on the one vmxx object.
  const Case cases[] = {{0, 2, "lower_store", false}, {0, 0, "upper", false}, {1, 0, "simple", true},
                        {2, 0, "complex", true},      {3, 0, "float", true},  {4, 2, "store", true},
                        {5, 0, "permute", true},      {7, 0, "crypto", true}};
  model::Rename_entry_tag* target = gpr(40);
  std::int64_t t = 100;
  for (const Case& k : cases) {
    seen = Seen{};
    op = new_op();
    op->cmpl_index = 2;
    op->arch_id = 1234;
    op->retry_issue = 1;
    op->vmx_type = k.vmx_type;
    op->access = k.access;
    op->finish_time = t + 7;
    link_target(op, 0, target);
    // All cases share this target, so an earlier case's stamp has to go. With t = 100, a vector
    // pipe must then see 107 and a scalar one 0.
    target->vsx_finish_time = 0;
    slot->exec = 0;
    place(10, t);
    through(t);
    slot->exec = 1;
    through(t + 1);
    EXPECT_EQ(seen.method, k.method) << k.vmx_type;
    EXPECT_EQ(seen.unit, k.vector ? map->vmxx.hdr : map->cluster[1].fpu.hdr) << k.vmx_type;
    EXPECT_EQ(seen.fin_stamp, k.vector ? t + 7 : 0) << "the finish time goes to the targets before a vector pipe";
    t += 10;
  }
}

TEST_F(AwaitFpIssue, AKindWithoutAPipeIsARuntimeError) {
  op->retry_issue = 1;
  op->vmx_type = 6;
  place(10, 50);
  through(50);
  slot->exec = 1;
  // The statement runs in a child process, and only its standard error is matched, which is why
  // standard output is redirected first.
  EXPECT_DEATH(
      {
        stdout_to_stderr();
        through(51);
      },
      "RUNTIME_CODE_ERROR");
}

TEST_F(AwaitFpIssue, ALostSlotStopsTheRun) {
  op->retry_issue = 1;
  place(10, 50);
  through(50);
  // With its id gone the slot no longer matches the operation, and the look in cycle 51 has to
  // stop the run instead of waiting on.
  slot->iid = 0;
  EXPECT_DEATH(through(51), "1 issue slot dispeared 100");
}

TEST_F(AwaitFpIssue, TheRejectSpinLastsItsCyclesOrLongerForASourceOutOfTheCacheWithAnEarlyEnd) {
  struct Case {
    const char* what;
    std::int64_t n, swap_req_max;
    int not_in_cache;  // true answers of the register-cache check
    std::int64_t cycles;
  };
  const Case cases[] = {
      {"in the cache", 3, 7, 0, 3},
      {"out of the cache, the second answer false", 3, 4, 1, 3 + 4 + 1},
      {"out of the cache twice, no bypass booked: the early end", 3, 4, 2, 3 + 1},
  };
  std::int64_t t = 100;
  for (const Case& k : cases) {
    seen = Seen{};
    seen.not_in_cache = k.not_in_cache;
    op->retry_issue = k.n;
    op->retry_issue_type = 0;
    op->swap_req_max = k.swap_req_max;
    // A mark from before the spin must not issue the operation: the loop has to clear it, and only
    // the one written after the spin counts.
    slot->exec = 1;
    place(10, t);
    // The spin cycles, then the first look at the slot, where it issues.
    through(t + k.cycles);
    EXPECT_EQ(seen.method, "") << k.what;
    EXPECT_EQ(slot->exec, 0) << k.what;
    slot->exec = 1;
    through(t + k.cycles + 1);
    EXPECT_EQ(seen.method, "upper") << k.what;
    EXPECT_EQ(seen.unit_cycle, t + k.cycles + 1) << k.what;
    t += 40;
  }
}

TEST_F(AwaitFpIssue, TheFourThreadLoopHasNoWindowNoSwapWatchAndNoFlushTestBeforeItsFirstWait) {
  if (!kFour) GTEST_SKIP() << "the four-thread loop";
  model::Rename_entry_tag* out_of_cache = gpr(10);
  out_of_cache->not_in_amc = 1;
  link_source(op, 0, out_of_cache, 50);
  op->read[0].swap_requested = 1;  // a swap the watch would wait for
  // The flush is on before the loop starts in cycle 20, yet that cycle must pass without a
  // release, and cycle 21 brings it.
  flush_thread();
  place(20, 20);
  through(20);
  EXPECT_EQ(dsp(9), 0);
  EXPECT_EQ(stall(11) + stall(24), 0);
  EXPECT_EQ(seen.releases, 0) << "the flush is seen after the first wait";
  through(21);
  EXPECT_EQ(seen.releases, 1);
  EXPECT_EQ(seen.ended, 1);
}

class AwaitFpSwaps : public AwaitFpIssue {
 protected:
  void SetUp() override {
    AwaitFpIssue::SetUp();
    // A skip in SetUp leaves SetUp at once and keeps the test body from running, so the null
    // pointers below are never used.
    if (kFour) GTEST_SKIP() << "no swap watch in the four-thread core";
    old_entry = &map->fpr_rename[0][10];
    old_entry->raw_reg = 1;
    old_entry->arch_reg = 105;
    old_entry->not_in_amc = 1;
    link_source(op, 0, old_entry, 77);
    op->read[0].swap_requested = 1;
    // The box belongs to the operation by id and thread. Its new_index carries the answer: 1000
    // while open, 1001 for killed, otherwise the index of the new rename entry.
    box = &map->swap_mailbox[3];
    box->iid = 100;
    box->ttrace = 0;
    box->new_index = 1000;  // not answered yet
    ptr_assign(&op->read[0].swap_box, header_of(op), box, header_of(map));
    op->retry_issue = 1;
  }
  model::Rename_entry_tag* old_entry = nullptr;
  model::Swap_mailbox_tag* box = nullptr;
};

TEST_F(AwaitFpSwaps, ASwapAnsweredWithTheKilledMarkRetriesAtOnceWithoutRePointing) {
  place(10, 50);
  // Cycles 50, 51 and 52 each count stall 24. The answer is taken in 53, which adds no further
  // count.
  through(52);
  EXPECT_EQ(stall(24), 3);
  box->new_index = 1001;
  through(53);
  EXPECT_EQ(op->read[0].rename.addr, old_entry);
  EXPECT_EQ(op->read[0].swap_requested, 0);
  // Clearing the id gives the mailbox back. The source still names the old entry, since a killed
  // swap has no new one to offer.
  EXPECT_EQ(box->iid, 0);
  EXPECT_EQ(op->retry_issue, 0) << "the not-issued tail cleared the retry";
  EXPECT_EQ(stall(24), 3);
  slot->exec = 1;
  through(54);
  EXPECT_EQ(seen.method, "upper");
}

TEST_F(AwaitFpSwaps, AnAnsweredSwapRePointsTheSourceAndItsQueueCopy) {
  // The new entry holds the same register, 105, for the same thread. Its writer id 88 differs from
  // the old link's 77, so the test can see that inst_wid was renewed too.
  model::Rename_entry_tag* fresh = &map->fpr_rename[0][33];
  fresh->valid = 1;
  fresh->arch_reg = 105;
  fresh->trace_reg = 0;
  fresh->wid = 88;
  fresh->not_in_amc = 0;
  place(10, 50);
  through(51);
  box->new_index = 33;
  box->new_index_time = 52;
  through(52);
  EXPECT_EQ(op->read[0].rename.addr, fresh);
  EXPECT_EQ(op->read[0].inst_wid, 88);
  EXPECT_EQ(slot->read[0].rename.addr, fresh);
  EXPECT_EQ(slot->read[0].inst_wid, 88);
  EXPECT_EQ(out->AMC_stats[0][0][14].count, 1);
  // Two is the number of cycles spent waiting, 50 and 51. The answer arrives in 52.
  EXPECT_EQ(out->AMC_stats[0][0][13].count, 2);
}

TEST_F(AwaitFpSwaps, ASourceBackInTheCacheWithItsSwapStillAskedForStopsTheRun) {
  old_entry->not_in_amc = 0;
  // The loop is started inside the death statement because its very first cycle stops the run. The
  // question marks are escaped as the text is a regular expression, and 105 is the old entry's
  // arch_reg.
  EXPECT_DEATH(
      {
        place(10, 50);
        through(50);
      },
      "ERROR  STILL OUT \\?\\? FP - id 100 trace 0 trace_grup 0 reg 105");
}

}  // namespace
}  // namespace operands_test
