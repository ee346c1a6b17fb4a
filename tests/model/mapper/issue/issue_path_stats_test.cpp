// The issue-path statistics: latency histograms, dispatch counts and tallies,
// soft-error residencies and the power issue counts.
#include <algorithm>
#include <cstring>

#include "kernel/method.hpp"
#include "model/front/fetch_stats/slot_rows.hpp"
#include "model/inventory/steps.hpp"
#include "support/ser/ser_totals.hpp"
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

using kernel::Ctx;
using kernel::Task;

bool simple_answer = false;
// A plain function returning bool; the replacement accepts this form as well as a coroutine that
// returns Task<bool>.
bool simple_test(Ctx) { return simple_answer; }
const bool replaced = model::replace_method_for_test<&simple_test>(m::mapper::test_fx_issue_simple_inst);

// The row after the last thread's. Tests that use trace 1 count on at least two threads, or row 1
// would be this row.
constexpr std::int64_t kAll = CORVANE_THREADS;  // the all-threads row of a full run

class IssuePathStats : public IssueTest {};

// The delay is the current cycle less cycle_issue: 200 - 101 = 99 has its own entry, 201 - 101 =
// 100 goes to entry 100, and 202 - 300 = -98 goes there too. The totals take the delay unclamped,
// so the negative one lowers the sum to 101.
TEST_F(IssuePathStats, DelaysUpTo99HaveTheirEntryLongerOnesShareEntry100AndSumInFull) {
  run_on_op(m::mapper::log_iss_cmpl_inst, 200, [](model::inst& op) { op.cycle_issue = 101; });  // 99
  run_on_op(m::mapper::log_iss_cmpl_inst, 201, [](model::inst& op) {
    op.cycle_issue = 101;  // 100
    op.trace = 1;
  });
  run_on_op(m::mapper::log_iss_cmpl_inst, 202, [](model::inst& op) { op.cycle_issue = 300; });  // below zero
  EXPECT_EQ(out->ISS_CMPL[0][99].count, 1);
  EXPECT_EQ(out->ISS_CMPL[1][100].count, 1);
  EXPECT_EQ(out->ISS_CMPL[0][100].count, 1);
  EXPECT_EQ(out->ISS_CMPL[kAll][99].count, 1);
  EXPECT_EQ(out->ISS_CMPL[kAll][100].count, 2);
  EXPECT_EQ(out->ISS_CMPL_num[0].count, 2);
  EXPECT_EQ(out->ISS_CMPL_num[1].count, 1);
  EXPECT_EQ(out->ISS_CMPL_num[kAll].count, 3);
  EXPECT_EQ(out->ISS_CMPL_tot[1].count, 100);
  EXPECT_EQ(out->ISS_CMPL_tot[kAll].count, 99 + 100 - 98);
}

TEST_F(IssuePathStats, APrefetchIsMeasuredAtItsFinishButNotAtItsIssue) {
  model::inst* op = run_on_op(m::mapper::log_dsp_issue_inst, 50, [](model::inst& o) {
    o.prefetch = 1;
    o.cycle_issue = 7;
  });
  // The issue cycle keeps the 7 set above, so the method neither counts nor stamps an op with
  // prefetch 1.
  EXPECT_EQ(op->cycle_issue, 7);
  EXPECT_EQ(out->DSP_ISSUE_num[0].count, 0);
  run_on_op(m::mapper::log_dsp_issue_inst, 51, [](model::inst& o) {
    o.prefetch = 3;
    o.stage = 2;
    o.cycle_dispatched = 40;
  });
  // The stage is taken off the current cycle before the dispatch cycle: 51 - 2 - 40 = 9. An op
  // with prefetch 3 is counted, unlike one with prefetch 1.
  EXPECT_EQ(out->DSP_ISSUE[0][9].count, 1);  // issued at 51 - 2
  run_on_op(m::mapper::log_iss_cmpl_inst, 52, [](model::inst& o) {
    o.prefetch = 2;
    o.cycle_issue = 50;
  });
  // 52 - 50 = 2, counted although prefetch is set.
  EXPECT_EQ(out->ISS_CMPL[0][2].count, 1);
}

TEST_F(IssuePathStats, ProducerDistancesStopAtTheFirstSourceWithoutARename) {
  model::Rename_entry_tag& producer = map->gpr_rename[0][0];
  producer.dsp_cycle = 60;
  auto with_sources = [&](std::initializer_list<int> renamed) {
    // The captured list does not own its elements. They live until the end of the statement that
    // calls with_sources, so pass the result straight to run_on_op and do not keep it.
    return [&producer, renamed](model::inst& op) {
      for (int k : renamed) ptr_assign(&op.read[k].rename, header_of(&op), &producer, header_of(&producer));
    };
  };
  // Source 0 has no rename, so the walk ends at once and sources 1 and 2 count for nothing.
  run_on_op(m::mapper::log_dsp_dsp_inst, 64, with_sources({1, 2}));
  EXPECT_EQ(out->DSP_DSP_num[0].count, 0);
  // Sources 0 and 1 each add a distance of 65 - 60 = 5. The gap at source 2 ends the walk before
  // source 3, so the count is 2 and not 3.
  run_on_op(m::mapper::log_dsp_dsp_inst, 65, with_sources({0, 1, 3}));
  EXPECT_EQ(out->DSP_DSP[0][5].count, 2);
  EXPECT_EQ(out->DSP_DSP_num[kAll].count, 2);
}

// The unit class sits in etype from bit 28 up. The LL matters for class 8: 8 << 28 is 2 to the
// 31st, which does not fit a 32-bit int.
constexpr std::int64_t kClass4 = 4LL << 28, kClass8 = 8LL << 28, kClass2 = 2LL << 28;

// The sides whose slot rows hold a flag, recounted from the rows.
std::uint32_t flagged_sides(const model::stat_& st) {
  // Bit s stands for side s, so flags on side 1 alone give 2. A flag in either of the two tables
  // is enough.
  std::uint32_t sides = 0;
  for (std::size_t s = 0; s < std::size(st.dispatched_slot_uniq); ++s)
    for (std::size_t k = 0; k < std::size(st.dispatched_slot_uniq[s]); ++k)
      if (st.dispatched_slot_uniq[s][k].slot != 0 || st.dispatch_stage_slot_uniq[s][k].slot != 0) sides |= 1u << s;
  return sides;
}

TEST_F(IssuePathStats, DispatchCountsByUnitClassAndSide) {
  simple_answer = true;
  // The written marks are globals outside the model, so they start from zero here for the
  // comparison with the recount at the end.
  model::fetch_stats::slot_rows_written = 0;
  run_on_op(m::mapper::count_dsp_ops_inst, 10, [](model::inst& op) {
    op.etype = kClass4;
    op.myside = 1;
    op.myslot = 3;
    op.groop_slot = 4;
    op.reg_read_A = 3;
    op.reg_read_B = 4;
  });
  // The first index follows the unit class: class 4 lands in row 3, class 8 in row 1 and class 2
  // in row 2.
  EXPECT_EQ(out->UNIT_DSP_SIDE[3][1][2].count, 1);
  EXPECT_EQ(out->UNIT_DSP_SIDE[3][1][0].count, 0);
  EXPECT_EQ(out->UNIT_DSP_SIDE[3][1][3].count, 1);
  EXPECT_EQ(out->UNIT_DSP_SIDE[0][1][0].count, 1);
  EXPECT_EQ(out->dispatched_fxq[0].count, 1);
  EXPECT_EQ(out->dispatched_fxq_2src[0].count, 1);
  EXPECT_EQ(out->dispatched_uniq[0].count, 1);
  EXPECT_EQ(out->dispatched_slot_uniq[1][4].slot, 1);
  EXPECT_EQ(out->dispatch_stage_slot_uniq[1][4].slot, 1);

  // A store of class 8 on side 2: counted by unit and slot, in no queue tally.
  model::fetch_stats::slot_blocks_written = 0;
  run_on_op(m::mapper::count_dsp_ops_inst, 11, [](model::inst& op) {
    op.etype = kClass8;
    op.access = 2;
    op.myside = 2;
    op.myslot = 2;
    op.groop_slot = 6;
    op.expand_seq = 1;
    op.trace = 1;
  });
  EXPECT_EQ(out->UNIT_DSP_SIDE[1][2][2].count, 1);
  // The op on side 2 raises this entry as well, so its middle index is not the op's side.
  EXPECT_EQ(out->UNIT_DSP_SIDE[0][1][0].count, 2);
  EXPECT_EQ(out->dispatch_stage_slot[6].slot, 1);
  EXPECT_EQ(out->dispatched_slot[6].slot, 1);
  EXPECT_EQ(model::fetch_stats::slot_blocks_written, 1u);  // slot 6's block, marked for the clear
  EXPECT_EQ(out->dispatch_stage_slot_uniq[2][6].slot, 0);
  EXPECT_EQ(out->dispatched_lsq[1].count, 0);
  EXPECT_EQ(out->dispatched_uniq[1].count, 0);
  EXPECT_EQ(out->dispatched_tot, 2);
  EXPECT_EQ(out->PMU_ARCH_DSP[1].count, 1);
  EXPECT_EQ(out->dispatched_ppc_cyc[1].count, 1);

  // A multi-cycle floating-point op that loads goes the load-store way.
  run_on_op(m::mapper::count_dsp_ops_inst, 12, [](model::inst& op) {
    op.etype = kClass2;
    op.access = 1;
    op.complex = 3;
    op.myside = 3;
    op.reg_read_A = 1;
    // A register number of 900 does not count as a source, so the op lands in the one-source tally
    // below.
    op.reg_read_B = 900;
  });
  EXPECT_EQ(out->UNIT_DSP_SIDE[2][3][1].count, 1);
  // Side 3 lands in entry 1 of the queue tallies, where side 1 landed in entry 0, although this op
  // sets no trace.
  EXPECT_EQ(out->dispatched_lsq[1].count, 1);
  EXPECT_EQ(out->dispatched_lsq_1src[1].count, 1);
  EXPECT_EQ(out->dispatched_fpq[1].count, 0);
  // The sides marked for the sampling's clear are the ones flagged.
  EXPECT_EQ(model::fetch_stats::slot_rows_written, flagged_sides(*out));
}

// A fixed-point op with a store's data takes the unified queue's tally only
// when it is marked to issue alone (issue_flag 0x4) or, outside the
// four-thread core, when it is the third piece of opcode 62/2.
TEST_F(IssuePathStats, AFixedPointStoreDataOpReachesTheUnifiedTallyOnlyInItsForms) {
  struct Case {
    std::int64_t issue_flag, opcode, opcode_ext, expand_seq;
    bool unified;
  };
  const Case cases[] = {
      {0x4, 31, 151, 1, true},              // issues alone
      {0, 62, 2, 3, CORVANE_THREADS != 4},  // the third piece of 62/2
      {0, 62, 2, 2, false},                 // another piece of it
      {0, 31, 151, 3, false},               // the third piece of another form
  };
  std::int64_t cycle = 40;
  for (const Case& k : cases) {
    // Cleared for each case, so that the checks below see this op's share alone.
    out->dispatched_uniq[0] = {};
    out->dispatched_fxq_2src[0] = {};
    // Each run uses up its cycle, so the next case needs a later one.
    run_on_op(m::mapper::count_dsp_ops_inst, cycle++, [&](model::inst& op) {
      op.etype = kClass4;
      op.access = 2;
      op.issue_flag = k.issue_flag;
      op.opcode = k.opcode;
      op.opcode_ext = k.opcode_ext;
      op.expand_seq = k.expand_seq;
      op.reg_read_A = 3;
      op.reg_read_B = 4;
    });
    EXPECT_EQ(out->dispatched_uniq[0].count, k.unified ? 1 : 0) << k.opcode << "/" << k.expand_seq;
    EXPECT_EQ(out->dispatched_fxq_2src[0].count, 1);  // the source tally in every form
    EXPECT_EQ(out->dispatched_fxq[0].count, 0);
  }
}

// The slot flags run from 0 to 31, so 32 is the first value with no place. The op still counts in
// the total and in the unified tally; only its flag is left out.
TEST_F(IssuePathStats, ASlotAbove31IsReportedAndSetsNoSlotFlag) {
  testing::internal::CaptureStderr();
  run_on_op(m::mapper::count_dsp_ops_inst, 20, [](model::inst& op) {
    op.etype = kClass4;
    op.groop_slot = 32;
    op.id = 77;
  });
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR id 77 trace 0 groop_slot 32 is too big at 20.000000\n");
  EXPECT_EQ(out->dispatched_tot, 1);
  EXPECT_EQ(out->dispatched_uniq[0].count, 1);
  for (int s = 0; s < 8; ++s)
    for (int k = 0; k < 32; ++k) EXPECT_EQ(out->dispatched_slot_uniq[s][k].slot, 0);
}

TEST_F(IssuePathStats, TheCompletionTraceGetsTheDispatchTimeOfCorrectPathOpsOnly) {
  out->write_cmpl_trace_mode = 1;
  struct Case {
    std::int64_t cycle, id, arch_id;
  };
  // The two ids sit on either side of the limit: 799999999 leaves its cycle, 30, in the trace,
  // while 800000000 leaves entry 1 at 0. Both count in dispatched_crq.
  for (const Case& k : {Case{30, 799999999, 2}, Case{31, 800000000, 601}})
    run_on_op(m::mapper::count_dsp_ops_inst, k.cycle, [k](model::inst& op) {
      op.etype = 1LL << 28;
      op.id = k.id;
      op.arch_id = k.arch_id;
    });
  EXPECT_EQ(out->cmpl_trace_info[0][2].disp_time, 30);
  EXPECT_EQ(out->cmpl_trace_info[0][1].disp_time, 0);
  EXPECT_EQ(out->dispatched_crq, 2);
}

TEST_F(IssuePathStats, AClassOrAccessNoRuleHandlesIsARuntimeError) {
  struct Case {
    std::int64_t unit, access;
    const char* line;
  };
  // The expected text pins the source line the handler reports, which tells the stopping branches
  // apart; it has to follow when those reported numbers change. Each statement runs in a child
  // process, so the redirected output and the used cycle 5 do not carry over to the next case.
  for (const Case& k : {Case{3, 0, "34088"}, Case{2, 3, "34113"}, Case{4, 3, "34138"}, Case{8, -1, "34186"}})
    EXPECT_EXIT(
        {
          stdout_to_stderr();
          run_on_op(m::mapper::count_dsp_ops_inst, 5, [&](model::inst& op) {
            op.etype = k.unit << 28;
            op.access = k.access;
          });
        },
        testing::ExitedWithCode(1), std::string("code 15 at line ") + k.line);
}

TEST_F(IssuePathStats, ARejectedGroupCountsTheHalvesItHasIssueWorkOn) {
  model::Grup_tag& g = map->grup[0][0];
  // Two issues on half 1 still add only 1 to its count below: a half is counted once for having
  // work, not once per op.
  g.fp_side_issues[1].count = 2;
  run_on_op(m::mapper::count_in_setup_inst, 5, [&](model::inst& op) {
    ptr_assign(&op.my_grup, header_of(&op), &g, header_of(map));
  });
  EXPECT_EQ(out->disp_uniq[0].count, 0);
  EXPECT_EQ(out->disp_uniq[1].count, 1);
}

TEST_F(IssuePathStats, FinishedOpsHandTheirResidenciesToTheSoftErrorTotals) {
  auto total = [](SerStructure s) { return ser_total(s); };
  // The totals belong to the process and not to the fixture, so the test compares growth since
  // this point and not absolute values.
  const std::uint64_t ibuf = total(SerStructure::IBuffer), gct = total(SerStructure::Gct),
                      finish = total(SerStructure::Finish), srq = total(SerStructure::Srq);
  run_on_op(m::mapper::log_ser_stats_inst, 100, [](model::inst& op) {
    op.expand_seq = 1;
    op.cycle_ibuf = 80;
    op.cycle_decode = 83;
    op.cycle_dispatched = 90;
    op.cycle_srq = 95;
  });
  // Each residency is a difference of cycle stamps: 83 - 80 = 3 from buffer to decode, 100 - 90 =
  // 10 from dispatch to now, and 100 - 95 = 5 in the store queue.
  EXPECT_EQ(total(SerStructure::IBuffer) - ibuf, 3u);
  EXPECT_EQ(total(SerStructure::Gct) - gct, 10u);
  EXPECT_EQ(total(SerStructure::Srq) - srq, 5u);
  // Bit 0x20 of etype alone: only the finish and complete counts and the queue.
  run_on_op(m::mapper::log_ser_stats_inst, 101, [](model::inst& op) {
    op.etype = 0x20;
    op.expand_seq = 1;
    op.cycle_ibuf = 1;
    // Were this op counted like the first, it would add 101 - 1 = 100 to the Gct total, which must
    // stay put.
    op.cycle_dispatched = 1;
  });
  EXPECT_EQ(total(SerStructure::IBuffer) - ibuf, 3u);
  EXPECT_EQ(total(SerStructure::Gct) - gct, 10u);
  // One for each of the two ops, so the second is counted here in spite of its etype.
  EXPECT_EQ(total(SerStructure::Finish) - finish, 2u);
}

TEST_F(IssuePathStats, SpecialRegisterAndSystemInstructionsAtIssue) {
  struct Case {
    std::int64_t opcode, ext;
    // The first three cases share opcode and extended opcode; only the register field in the
    // instruction word tells them apart.
    std::uint32_t word;
    std::initializer_list<int> thread_entries;
    std::int64_t all_threads;
  };
  const Case cases[] = {
      {31, 467, 0x7C0803A6 | (5u << 21) | 1, {1, 15}, 1},  // mtlr r5, with the record bit
      {31, 467, 0x7C0903A6, {1, 16}, 1},                   // mtctr
      {31, 467, 0x7C1B4BA6, {1, 5}, 0},                    // mthsrr1
      {31, 339, 0x7C0802A6, {0}, 0},                       // mflr
      {19, 18, 0x4C000024, {12}, 0},                       // rfid
      {17, 0, 0x44000002, {}, 1},                          // sc
  };
  std::int64_t cycle = 10;
  for (const Case& k : cases) {
    model::Count_tag before[8][32];
    // The counts build up from case to case, so each case is judged by its growth over this copy.
    // The copy takes the size of the local array, whose shape must match the table's.
    std::memcpy(before, out->POWER_ISSUE_OPS, sizeof before);
    run_on_op(m::mapper::log_power_issue_inst, ++cycle, [&](model::inst& op) {
      op.trace = 1;
      op.opcode = k.opcode;
      op.opcode_ext = k.ext;
      op.image = k.word;
    });
    // Going through all 32 entries also catches a count that lands in an entry the case does not
    // name.
    for (int e = 0; e < 32; ++e) {
      const bool expected = std::find(k.thread_entries.begin(), k.thread_entries.end(), e) != k.thread_entries.end();
      EXPECT_EQ(out->POWER_ISSUE_OPS[1][e].count - before[1][e].count, expected ? 1 : 0)
          << std::hex << k.word << std::dec << " entry " << e;
    }
    // Entry 18 of row 0 grows although the op runs on thread 1, so it serves all threads. The
    // system call shows up only here and in no entry of its thread.
    EXPECT_EQ(out->POWER_ISSUE_OPS[0][18].count - before[0][18].count, k.all_threads)
        << std::hex << k.word;
  }
  run_on_op(m::mapper::log_power_issue_inst, ++cycle, [](model::inst& op) {
    // Primary opcode 59 with extended opcode 26 is frsqrtes, a reciprocal square root estimate. No
    // image is set, so the two opcode fields are enough to count it.
    op.opcode = 59;
    op.opcode_ext = 26;
  });
  EXPECT_EQ(out->fpest_issue, 1);
}

}  // namespace
}  // namespace issue_test
