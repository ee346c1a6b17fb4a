// The run parameters: the kinds of rows, the special rows with their
// operands, defaults, the copies into the statistics object and the range exits.
#include <unistd.h>

#include <cstring>
#include <string>

#include "kernel/parms/access_codes.hpp"
#include "kernel/parms/stat_copies.hpp"
#include "tests/kernel/parms/parms_fixture.hpp"

namespace parms_test {
namespace {

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using kernel::run_parameters;

// Each test starts from a new read of the shipped file, then checks two results: the values left
// in the global run parameters and the text echoed to stderr. Tests that need other rows derive
// from ParmsTest directly and write their own small file.
class RunParametersTest : public ParmsTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because it clears the kernel, installs the type catalog and
    // resets the parameter file; a read before it would have its results wiped.
    ParmsTest::SetUp();
    ::testing::internal::CaptureStderr();
    read(shipped("run_parameters.parms"), "webshop");
    // Taking the text also ends the capture. GoogleTest allows one stderr capture at a time, so
    // each must be closed before another starts.
    printed = ::testing::internal::GetCapturedStderr();
  }
  std::string printed;
  // A reference to the global, not a copy, so it shows what the read in SetUp stored.
  const kernel::RunParameters& p = run_parameters;
};

TEST_F(RunParametersTest, PlainPositiveAndFlagRows) {
  EXPECT_EQ(p.hide_stats, 3);
  EXPECT_EQ(p.number_of_traces, 1);
  EXPECT_EQ(p.gps_number_of_traces, 3);
  EXPECT_EQ(p.thread_0_priority, 4);
  EXPECT_EQ(p.duplicate_trace, 1);
  EXPECT_EQ(p.tolvane, 2);
  EXPECT_EQ(p.full_stats, 3);
  EXPECT_EQ(p.crack_lwarx, 0);
  EXPECT_EQ(p.serialize_lwarx, 1);
  EXPECT_EQ(p.num_insts, 700);
  EXPECT_EQ(p.num_cycles, 2);
  EXPECT_EQ(p.slices_per_L2, 9);
}

TEST_F(RunParametersTest, UntouchedParametersKeepTheirDefaults) {
  EXPECT_EQ(p.scroll_end, 9000);
  EXPECT_EQ(p.L3_miss_delay, 600);
  EXPECT_EQ(p.bcp8_convert_by_bht, 15);
  EXPECT_EQ(p.addr_64, 1);
  // Checked on a new object because the shipped file changes this mask: p holds 65535 in the next
  // test. The default 16777215 is 0xFFFFFF, the low 24 bits set.
  EXPECT_EQ(kernel::RunParameters{}.large_page_size_mask, 16777215u);
  EXPECT_EQ(p.inf_IL1, 0);
}

TEST_F(RunParametersTest, SpecialRowsReadTheirOperands) {
  EXPECT_EQ(p.hedge_fetch_table[1][2][3], 1);
  EXPECT_EQ(p.hedge_fetch_optimal, 1);
  // 0.25 and 0.75 are exact in binary floating point, so plain equality holds without a tolerance.
  EXPECT_EQ(p.use_TS_prob_thresholds[0], 0.25);
  EXPECT_EQ(p.use_TS_prob_thresholds[1], 0.75);
  EXPECT_THAT(printed, HasSubstr(" 0 0.250000 1 0.750000 \n"));
  EXPECT_EQ(p.prefetch_ramp_cycles, 3);
  EXPECT_EQ(p.prefetch_ramp[2], 30);
  // With 3 ramp cycles the entries in use are 0 to 2, so entry 3 stays at zero.
  EXPECT_EQ(p.prefetch_ramp[3], 0);
  EXPECT_THAT(printed, HasSubstr("prefetch_ramp_cycles 3\n"));
  EXPECT_EQ(p.large_page_size_mask, 65535u);
  EXPECT_EQ(p.medium_page_size_mask, 0u);
  EXPECT_EQ(p.large_page_range, 1);
  EXPECT_EQ(p.large_page_range_words[1], 0xffff0000u);
  EXPECT_EQ(p.large_page_range_words[3], 0x10000u);
  EXPECT_EQ(p.orvo_range_words[0], 1u);
  EXPECT_EQ(p.orvo_range_words[3], 4u);
  EXPECT_EQ(p.traces_have_diff_ra_d_mask_words[1], 0xdefu);
  EXPECT_EQ(p.dump_interval, 5000);
  EXPECT_EQ(p.report_point, 5000.0f);
}

TEST_F(RunParametersTest, TextRows) {
  // The ending is the workload name that SetUp passes as the last argument of the read.
  EXPECT_STREQ(p.cmpl_name.text, "out.webshop");
  EXPECT_TRUE(p.pipe_name.given);
  EXPECT_STREQ(p.pipe_name.text, "my.pipe");
  EXPECT_FALSE(p.powr_name.given);
  EXPECT_STREQ(p.model_mode, "COSK");
  EXPECT_EQ(p.cosk_mode, 1);
  EXPECT_EQ(p.dwyn_mode, 0);
}

TEST_F(RunParametersTest, TraceReadRows) {
  EXPECT_EQ(p.spr_group0[50], 1);
  EXPECT_EQ(p.spr_group1[0], 1);
  EXPECT_EQ(p.identify_guarded_i, 0);
  EXPECT_EQ(p.identify_guarded_i_mask, 0xff00u);
  EXPECT_EQ(p.identify_guarded_d, 2);
  EXPECT_EQ(p.identify_guarded_d_mask, 0xfu);
  EXPECT_THAT(printed, HasSubstr(" mask d        f\n"));
  // The mask for i is stored although identify_guarded_i is 0, but it is not echoed; the d mask,
  // whose option is 2, is.
  EXPECT_THAT(printed, ::testing::Not(HasSubstr(" mask i")));
  EXPECT_EQ(p.trace_flags, kernel::kInitialTraceFlags | kernel::kFixedCrackedFlag | kernel::kCondenseMtcrfFlag);
  EXPECT_TRUE(decode::settings().undefined_ops_to_noops);
  EXPECT_EQ(decode::settings().run_error_limit, 3);
}

TEST_F(RunParametersTest, CopiesGoIntoTheStatisticsObject) {
  auto* out = instance<model::stat_>("OUT");
  out->prefetch_ramp[0][3].count = 77;  // past the ramp's cycles: kept
  kernel::copy_run_parameters(*out);
  EXPECT_EQ(out->hide_stats, 3);
  EXPECT_EQ(out->bht_print, 6);
  EXPECT_EQ(out->tolvane2, 2);
  EXPECT_EQ(out->scroll_begin2, 100);
  // 9000 is the default of scroll_end, which the shipped file leaves alone, so the copy carries
  // defaults as well as values that were read.
  EXPECT_EQ(out->scroll_end2, 9000);
  EXPECT_EQ(out->end_of_trace_option2, 1);
  EXPECT_EQ(out->reg_usage, 1);
  EXPECT_EQ(out->thread_0_priority, 4);
  EXPECT_EQ(out->prefetch_ramp_cycles, 3);
  EXPECT_EQ(out->prefetch_ramp[0][1].count, 20);
  // The parameter's own entry 3 is 0, so a copy of the whole array instead of the first 3 entries
  // would turn this 77 into 0.
  EXPECT_EQ(out->prefetch_ramp[0][3].count, 77);
  EXPECT_EQ(out->HEDGE_FETCH[1][2][3].count, 1);
  // The mirrored index stays 0, which would expose a copy that swaps the first and last
  // dimensions.
  EXPECT_EQ(out->HEDGE_FETCH[3][2][1].count, 0);
}

// A 32-bit -3 widened as unsigned would arrive as 4294967293 in a 64-bit field.
TEST_F(ParmsTest, NegativeValuesAreCopiedSignExtended) {
  read(written("begin_type Slice slice\nset_num added_d_latency -3\nend_type\n"
               "begin_type Stat stat\nend_type\nstructure OUT Stat\nend\n"));
  auto* out = instance<model::stat_>("OUT");
  kernel::copy_run_parameters(*out);
  EXPECT_EQ(out->added_d_latency, -3);
}

// The load-miss queue sizes the report's concurrency plots, 50 by 50: up to
// 50 entries (0 and below print the plots' titles only).
TEST_F(ParmsTest, LoadMissQueueOfUpToFiftyEntries) {
  for (int entries : {50, 0, -1}) {
    // The path comes from the test's name, so each pass overwrites the file of the pass before.
    read(written("begin_type L1DCache L1Dcache\nset_num load_miss_q_max " + std::to_string(entries) + "\nend\n"));
    EXPECT_EQ(run_parameters.load_miss_q_max, entries);
  }
}

// The report prints up to four rename mappers of each kind.
TEST_F(ParmsTest, UpToFourMappers) {
  read(written("begin_type Mapper mapper\nset_num num_mappers_gpr 4\nset_num num_mappers_fpr 0\nend\n"));
  EXPECT_EQ(run_parameters.num_mappers_gpr, 4);
  EXPECT_EQ(run_parameters.num_mappers_fpr, 0);
}

// The echo starts with the hide_stats row inside the Core block. The same row in the Mapper block,
// gct_debug and the first no_such_name print nothing, while the later no_such_name is echoed
// though no such parameter exists. After end_type the structure shows as (none).
TEST_F(ParmsTest, SecondAccessCodeEchoesEverySetNumLine) {
  std::string code = std::to_string(kernel::kSecondAccessCode);
  ::testing::internal::CaptureStdout();
  read(written("begin_type Mapper mapper\nset_num hide_stats " + code + "\nset_num gct_debug 1\nend_type\n"
               "begin_type Core core\nset_num no_such_name 4\nset_num hide_stats " + code +
               "\nset_num no_such_name 5\nend_type\nset_num fx_issue_q_max 2\nend\n"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            " parm: structure Core const hide_stats = " + code +
                " \n"
                " parm: structure Core const no_such_name = 5 \n"
                " parm: structure (none) const fx_issue_q_max = 2 \n\n");
  EXPECT_EQ(run_parameters.hide_stats, kernel::kSecondAccessCode);
  EXPECT_EQ(run_parameters.gct_debug, 1);
}

// The value 2 is stored as given but leaves the flag clear, and a condense_mtcrf of 0 adds none
// either, so the flags equal their initial value.
TEST_F(ParmsTest, FixedCrackedSetsItsFlagOnlyForOne) {
  read(written("begin_type Trace_read trace_read\nset_num fixed_cracked_to_1 2\nset_num condense_mtcrf 0\nend\n"));
  EXPECT_EQ(run_parameters.fixed_cracked_to_1, 2);
  EXPECT_EQ(run_parameters.trace_flags, kernel::kInitialTraceFlags);
}

TEST_F(ParmsTest, JobNameIsReplacedOnlyWhereItStands) {
  read(written("begin_type Stat stat\nset_num power_name 1 /tmp/pwr_jobname_x\nset_num cmpl_name 1 plain.cmpl\nend\n"),
       "lu");
  // The text after the placeholder goes too: with workload lu, "/tmp/pwr_jobname_x" becomes
  // "/tmp/pwr_lu", without "_x".
  EXPECT_STREQ(run_parameters.power_name.text, "/tmp/pwr_lu");
  EXPECT_STREQ(run_parameters.cmpl_name.text, "plain.cmpl");
}

// The power statistics print up to ten decode stages, and none for 0 or less.
TEST_F(ParmsTest, DecodeStagesUpToTen) {
  // The second value is the lowest 32-bit int, so it shows that no lower limit applies; 11 is
  // refused in the range cases below.
  for (const char* v : {"10", "-2147483648"}) {
    read(written(std::string("begin_type Ifetch_unit ifetch_unit\nset_num number_of_decode_stages ") + v + "\nend\n"));
    EXPECT_EQ(run_parameters.number_of_decode_stages, std::stoi(v));
  }
}

struct RangeExit {
  // Becomes the last part of the test's name, so it must be unique and made of letters and digits.
  const char* what;
  const char* line;
  // A regular expression searched for in the child's output, which is why the question marks are
  // escaped.
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RangeExit.
void PrintTo(const RangeExit& r, std::ostream* os) { *os << r.line; }

// ParmsTest already derives from Test, so the parameter comes through WithParamInterface;
// TestWithParam would add a second Test base.
class RangeExitTest : public ParmsTest, public ::testing::WithParamInterface<RangeExit> {};

TEST_P(RangeExitTest, EndsTheRunWithItsMessage) {
  // Picks the block from a piece of the row's text, first match winning: "slices_per_L2" contains
  // "_per_" and goes under Gps. A row that matches nothing lands in the Stat block, so a new case
  // for another block needs its own branch.
  std::string block = std::strstr(GetParam().line, "hedge") || std::strstr(GetParam().line, "decode_stages")
                          ? "Ifetch_unit ifetch_unit"
                      : std::strstr(GetParam().line, "spr")  ? "Trace_read trace_read"
                      : std::strstr(GetParam().line, "_per_") ? "Gps gps"
                      : std::strstr(GetParam().line, "load_miss") ? "L1DCache L1Dcache"
                      : std::strstr(GetParam().line, "mappers")   ? "Mapper mapper"
                                                             : "Stat stat";
  std::string path = written("begin_type " + block + "\n" + GetParam().line + "\nend\n");
  // The read runs in a child process, so its exit does not end the test program. Only stderr is
  // matched, hence dup2 sends stdout there as well. A read that returns instead of exiting fails
  // the test.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        read(path);
      },
      ExitedWithCode(1), GetParam().message);
}

// Several cases sit one step past a value accepted above: num_insts 700 is read and 701 exits,
// slices_per_L2 takes 9 but not 10, and num_cycles takes 2 but not 1. When a limit moves, change
// both sides together.
INSTANTIATE_TEST_SUITE_P(
    Cases, RangeExitTest,
    ::testing::Values(RangeExit{"NumCycles", "set_num num_cycles 1", " num_cycles = 1 \\?\\?\\?\n"},
                      RangeExit{"NumCyclesHigh", "set_num num_cycles 101", " num_cycles = 101 \\?\\?\\?\n"},
                      RangeExit{"NumInsts", "set_num num_insts 701", " num_insts = 701 \\?\\?\\?\n"},
                      RangeExit{"L1ISectors", "set_num L1I_sectors_per_line 0", " L1I_sectors_per_line = 0 \\?\\?\\?\n"},
                      RangeExit{"LoadMissQueue", "set_num load_miss_q_max 51", " load_miss_q_max = 51 \\?\\?\\?\n"},
                      RangeExit{"SlicesPerL2", "set_num slices_per_L2 10", " slices_per_L2 = 10 \\?\\?\\?\n"},
                      RangeExit{"DecodeStages", "set_num number_of_decode_stages 11",
                                " number_of_decode_stages = 11 \\?\\?\\?\n"},
                      RangeExit{"GprMappers", "set_num num_mappers_gpr 5", " num_mappers_gpr = 5 \\?\\?\\?\n"},
                      RangeExit{"FprMappers", "set_num num_mappers_fpr 5", " num_mappers_fpr = 5 \\?\\?\\?\n"},
                      RangeExit{"SprGroup", "set_num spr_group0 700", " illegal spr number 700 \n"},
                      RangeExit{"SprGroupLow", "set_num spr_group1 599", " illegal spr number 599 \n"},
                      RangeExit{"HedgeFetch", "set_num hedge_fetch_ok 4 0 0", " hedge_fetch error 4 0 0 \n"},
                      RangeExit{"HedgeFetchOperand", "set_num hedge_fetch_ok 1 -1 2", " hedge_fetch error 1 -1 2 \n"}),
    [](const ::testing::TestParamInfo<RangeExit>& info) { return info.param.what; });

}  // namespace
}  // namespace parms_test
