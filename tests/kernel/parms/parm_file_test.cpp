// Reading parameter files: instances, names, pointers, variables by path,
// the probability section, and bad input.
#include <unistd.h>

#include <string>

#include "kernel/callbacks.hpp"
#include "tests/kernel/parms/parms_fixture.hpp"

namespace parms_test {
namespace {

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

// The three instances are checked for null together before any is dereferenced, so a name that is
// missing from the file fails here and does not crash the test. The pointer checks then compare
// the fields of IFU with the very instances that the lookups by name gave, which shows that the
// file linked them.
TEST_F(ParmsTest, MinimalModelFileGivesTheDriverItsInstances) {
  EXPECT_EQ(read(shipped("model.parms")), 1);
  auto* out = instance<model::stat_>("OUT");
  auto* tr = instance<model::trace_read>("TR");
  auto* ifu = instance<model::ifetch_unit>("IFU");
  ASSERT_TRUE(out && tr && ifu);
  // The type number kept in the instance's header has to match the constant compiled into the
  // struct, since both are used to tell what an instance is.
  EXPECT_EQ(header_of(out)->type, model::stat_::kTypeId);
  EXPECT_NE(lookup_Ttype("Ctrl"), 0);
  EXPECT_EQ(ifu->trace_read.addr, tr);
  EXPECT_EQ(ifu->stat_.addr, out);
  EXPECT_GT(kernel::run_parameters.correct_path_adv, 0);
  EXPECT_GT(kernel::run_parameters.insts_per_fetch_group, 0);
  EXPECT_EQ(out->alignment_test6, 123456789);
}

// testdata/parms/instances.parms, read once per test.
class InstancesTest : public ParmsTest {
 protected:
  // The base set-up comes first because the reading relies on the fixture. The capture ends before
  // the assertion, so a failed set-up leaves no capture open; GoogleTest allows one stdout capture
  // at a time, and a test of this class starts its own. A failed ASSERT in SetUp keeps the test
  // body from running, so the tests use the three pointers without checking them again.
  void SetUp() override {
    ParmsTest::SetUp();
    ::testing::internal::CaptureStdout();
    read(shipped("instances.parms"));
    printed = ::testing::internal::GetCapturedStdout();
    out = instance<model::stat_>("OUT");
    tr = instance<model::trace_read>("TR");
    ifu = instance<model::ifetch_unit>("IFU");
    ASSERT_TRUE(out && tr && ifu);
  }
  // What the reading wrote to stdout, kept because failed name lookups are reported there.
  std::string printed;
  model::stat_* out = nullptr;
  // The newer of the two instances named TR, number 3; the older one is reached by its type and
  // number.
  model::trace_read* tr = nullptr;
  model::ifetch_unit* ifu = nullptr;
};

// Numbers run through the file across all types and do not restart for each type: OUT is 1, the
// two TR instances are 2 and 3, IFU is 4 and LAST is 5.
TEST_F(InstancesTest, InstancesAreNumberedInFileOrderAndTheNewestNameWins) {
  EXPECT_EQ(header_of(out)->instance, 1);
  EXPECT_EQ(header_of(tr)->instance, 3);
  EXPECT_EQ(header_of(ifu)->instance, 4);
  ASSERT_NE(lookup_Tvar("LAST"), nullptr);
  EXPECT_EQ(header_of(lookup_Tvar("LAST"))->instance, 5);
  // An instance whose name was taken by a newer one still exists under its number. The values 4096
  // here and 0 in the newer TR show that the two do not share storage.
  auto* first_tr = static_cast<model::trace_read*>(T_attach(model::trace_read::kTypeId, 2));
  EXPECT_EQ(first_tr->I[5].iaddr, 4096);
  EXPECT_EQ(tr->I[5].iaddr, 0);
  EXPECT_THAT(printed, HasSubstr("Couldn't find dfn: NOBODY\n"));
  // Nothing after "end" is read.
  ::testing::internal::CaptureStdout();
  // A failed lookup prints its own message, so a fresh capture surrounds this one call. The exact
  // comparison also shows that nothing else is printed.
  EXPECT_EQ(lookup_Tvar("AFTER"), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Couldn't find dfn: AFTER\n");
}

// The values cover a negative number and 2147483647, the largest 32-bit one; the NumberTooWide
// case below is one higher and ends the run. Element 6 of print_trace stays 0 beside element 7, so
// an index off by one would show.
TEST_F(InstancesTest, AssignNumSetsNestedRecordsAndArrayElements) {
  EXPECT_EQ(out->HEDGE_FETCH[1][2][3].count, -5);
  EXPECT_EQ(out->print_trace[7].number, 42);
  EXPECT_EQ(out->print_trace[6].number, 0);
  EXPECT_EQ(tr->I[1999].flush_info.LK_stack[1].index, 3);
  EXPECT_EQ(tr->head_count, 2147483647);
  EXPECT_EQ(tr->dbuf.addr, nullptr);
  EXPECT_EQ(ifu->decode_buf[2].fetch_addr, -8);
}

// A pointer field holds both the target's address and its header, and the two must name the same
// instance. IFU, with a count of 1, shows the count without such a pointer; OUT and TR are each
// the target of one field in IFU, which makes 1 + 1 = 2. A reference taken twice would show as 3.
TEST_F(InstancesTest, AssignPtrMovesReferenceCounts) {
  EXPECT_EQ(ifu->stat_.addr, out);
  EXPECT_EQ(ifu->stat_.hdr, header_of(out));
  EXPECT_EQ(ifu->trace_read.addr, tr);
  EXPECT_EQ(header_of(out)->refcount, 2);
  EXPECT_EQ(header_of(tr)->refcount, 2);
  EXPECT_EQ(header_of(ifu)->refcount, 1);
  EXPECT_EQ(ifu->old_count, 0);
}

TEST_F(InstancesTest, ParametersApplyOnlyInTheirBlockAndIgnoredLinesSetNothing) {
  EXPECT_EQ(kernel::run_parameters.inf_IL1, 1);
  EXPECT_EQ(kernel::run_parameters.insts_per_fetch_group, 0);
  // Zero is the answer for a name that is no type, so no real type may have the number 0.
  EXPECT_EQ(lookup_Ttype("global"), 0);
  EXPECT_EQ(lookup_Ttype("Mapper"), model::mapper::kTypeId);
}

// The dump's values land in the instance found under the name L1I. Sectors 0 and 3 are valid while
// 1 is not, so the flags are told apart one by one. The mask of 5 is binary 101, two separate
// bits: a line that overwrote the mask instead of adding to it would lose one of them.
TEST_F(ParmsTest, CacheDumpAfterItsStructureLineSetsTheDumpedVariables) {
  read(shipped("l1i_warm_start.parms"));
  auto* l1i = instance<model::L1Icache>("L1I");
  ASSERT_NE(l1i, nullptr);
  EXPECT_EQ(l1i->dir[0][0].tag1, 4660);
  EXPECT_EQ(l1i->dir[0][0].tstamp, 120);
  EXPECT_EQ(l1i->dir[0][0].sector[0].valid, 1);
  EXPECT_EQ(l1i->dir[0][0].sector[1].valid, 0);
  EXPECT_EQ(l1i->dir[0][0].sector[3].valid, 1);
  // The per-thread mask lines are ORed into the entry's mask; a line that is
  // not one of them is skipped.
  EXPECT_EQ(l1i->dir[0][0].trace_field, 5);
  EXPECT_EQ(l1i->dir[31][3].tag1, -1);
  EXPECT_EQ(l1i->dir[31][3].sector[1].valid, 1);
}

// Column 0 of the first weight row stays 0 and the row's values sit in columns 1 to 14. The
// cumulative table is the running sum of the store probabilities: in row 0 it is 0.5 up to column
// 2, and the 0.5 of column 3 brings it to 1.0. The fractions are exact in binary, so plain
// equality is enough.
TEST_F(ParmsTest, ProbabilitySectionFillsTheMarkovTables) {
  read(shipped("markov.parms"));
  const MarkovTable& m = markov_table();
  EXPECT_EQ(m.weights[0][0], 0.0);
  EXPECT_EQ(m.weights[0][1], 1.0);
  EXPECT_EQ(m.weights[0][14], 14.0);
  EXPECT_EQ(m.weights[1][1], 0.5);
  EXPECT_EQ(m.weights[17][14], 17.0);
  EXPECT_EQ(m.store_probability[0][3], 0.5);
  EXPECT_EQ(m.store_cumulative[0][2], 0.5);
  EXPECT_EQ(m.store_cumulative[0][3], 1.0);
  EXPECT_EQ(m.store_probability[2][1], 0.125);
  EXPECT_EQ(m.store_cumulative[2][2], 0.5);
  EXPECT_EQ(m.store_probability[1][1], 0.0);
}

// A missing "end" is no error: the result is still 1, and the assignment before the end of the
// file has taken effect.
TEST_F(ParmsTest, FileWithoutEndStopsAtItsEndWithAWarning) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(read(written("begin_type Stat stat\nend_type\nstructure OUT Stat\nassign_num print_count 5\n")), 1);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("ends without \"end\""));
  ASSERT_NE(instance<model::stat_>("OUT"), nullptr);
  EXPECT_EQ(instance<model::stat_>("OUT")->print_count, 5);
}

// An assignment goes to a structure already made. It is not kept for a later one, so OUT still has
// 0.
TEST_F(ParmsTest, AssignNumBeforeAnyStructureIsIgnored) {
  EXPECT_EQ(read(written("assign_num print_count 5\nbegin_type Stat stat\nend_type\nstructure OUT Stat\nend\n")), 1);
  EXPECT_EQ(instance<model::stat_>("OUT")->print_count, 0);
}

// The comment token has 3001 characters, far over the 1023 that end the run elsewhere, yet the
// reading goes on. The set_num behind it on the same line must not apply, while the one on the
// next line must.
TEST_F(ParmsTest, OverlongCommentTokenIsSkippedWithItsLine) {
  std::string comment = "#" + std::string(3000, 'c') + " set_num inf_IL1 4\n";
  read(written("begin_type Ifetch_unit ifetch_unit\n" + comment + "set_num milli_hiccup 2\nend_type\nend\n"));
  EXPECT_EQ(kernel::run_parameters.inf_IL1, 0);
  EXPECT_EQ(kernel::run_parameters.milli_hiccup, 2);
}

// The longest token and the longest name of a path are read whole: the line
// goes on to its warning (one more character ends the run, BadParmFile), and
// the lines after it are counted right. A warning keeps its first 511
// characters.
TEST_F(ParmsTest, TokensAndPathNamesAtTheirLongestAreReadWhole) {
  // These are exactly the limits; the LongToken and LongPathName cases below go one character over
  // each. The limit of 63 holds for each name in a path and not for the whole path, so the second
  // path, with 63 + 4 + 63 = 130 characters, is accepted.
  const std::string token(1023, 't');
  const std::string name(63, 'p');
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(read(written("begin_type Stat stat\nset_num " + token + " 1\nend_type\nstructure OUT Stat\nassign_num " +
                         name + " 1\nassign_num " + name + "[1]." + name + " 2\nend\n")),
            1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Only the first 400 characters of the token are compared, because the shortened warning cannot
  // hold all 1023.
  EXPECT_THAT(err, HasSubstr("line 2: warning: set_num " + token.substr(0, 400)));
  EXPECT_THAT(err, HasSubstr("line 5: warning: assign_num " + name + " names no variable"));
  EXPECT_THAT(err, HasSubstr("line 6: warning: assign_num " + name + "[1]." + name + " names no variable"));
}

// A token that the file's last byte ends is read whole, and the reading ends there.
TEST_F(ParmsTest, TokenAtTheFileEndIsReadWhole) {
  ::testing::internal::CaptureStderr();
  // No line feed follows the last "Stat", so LAST exists only if a token ended by the end of the
  // file still counts.
  EXPECT_EQ(read(written("begin_type Stat stat\nend_type\nstructure OUT Stat\nassign_num print_count 7\n\n"
                         "structure LAST Stat")),
            1);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("ends without \"end\""));
  EXPECT_EQ(instance<model::stat_>("OUT")->print_count, 7);
  EXPECT_NE(instance<model::stat_>("LAST"), nullptr);
}

TEST_F(ParmsTest, RuntimeErrorsEndTheRunOnceTheFileIsRead) {
  read(shipped("model.parms"));
  // The statement runs in a child process, and GoogleTest matches only the child's stderr.
  // Pointing stdout at stderr first lets the pattern see text written to either stream.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        cb_code_runtime_error(7, 1234);
      },
      ExitedWithCode(1), "\\(RUNTIME_CODE_ERROR\\) code 7 at line 1234\n");
}

// Bad input: a message that names the line, status 1, nothing written past a table.
struct BadFile {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // or underscores.
  const char* what;
  // A std::string and not a C string, because some cases contain NUL bytes, at which a C string
  // would end. Those cases build the byte with an explicit length for the same reason.
  std::string text;
  // A regular expression searched for in the child's output, so literal parentheses are escaped.
  const char* message;
};

// GoogleTest finds this by the argument's namespace and prints the case's short name in place of
// the raw bytes of the struct.
void PrintTo(const BadFile& f, std::ostream* os) { *os << f.what; }

class BadParmFile : public ParmsTest, public ::testing::WithParamInterface<BadFile> {};

// The file is written before the child starts. Every case gets a workload description of 2040
// characters, which matters only to LongSubstitutedName: eight more characters already make 2048,
// over the limit of 2047.
TEST_P(BadParmFile, EndsTheRunWithItsMessage) {
  std::string path = written(GetParam().text);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        read(path, std::string(2040, 'w'));
      },
      ExitedWithCode(1), GetParam().message);
}

// One character more than the longest token that is accepted.
const std::string kLongName(1024, 'n');

INSTANTIATE_TEST_SUITE_P(
    Cases, BadParmFile,
    ::testing::Values(
        BadFile{"LongToken", "begin_type Stat stat\n\nset_num " + kLongName + " 1\n",
                "line 3: a token is longer than 1023 characters"},
        BadFile{"LongRamp", "begin_type L1DCache L1Dcache\nset_num prefetch_ramp_cycles 21 1 2 3\n",
                "line 2: prefetch_ramp_cycles 21 is more than the 20 ramp values"},
        BadFile{"LongSubstitutedName", "begin_type Stat stat\nset_num cmpl_name 1 trace.results.jobname\n",
                "line 2: cmpl_name with the workload description is longer than 2047 characters"},
        BadFile{"LongPathName",
                "begin_type Stat stat\nend_type\nstructure OUT Stat\nassign_num " + std::string(64, 'p') + " 1\n",
                "line 4: variable path p+ has a name longer than 63 characters"},
        BadFile{"NotANumber", "begin_type Stat stat\nset_num scroll_begin soon\n",
                "line 2: a decimal number is expected"},
        // Skipped comment lines and a line feed read ahead of a token count once each.
        BadFile{"NotANumberAfterComments", "begin_type Stat stat\n# one\n#two three\n\nset_num scroll_begin soon\n",
                "line 5: a decimal number is expected"},
        BadFile{"NotANumberOnTheNextLine", "begin_type Stat stat\nset_num scroll_begin\n\nsoon\n",
                "line 4: a decimal number is expected"},
        // The file's first two bytes tell a compressed file; a NUL anywhere a binary one.
        BadFile{"GzipMagicAlone", std::string("\x1f\x8b", 2), "is compressed \\(gzip\\): not a text parameter file"},
        BadFile{"NulFirst", std::string(1, '\0') + "end\n", "holds NUL bytes: not a text parameter file"},
        BadFile{"NulLast", "begin_type Stat stat\nend_type\nend\n" + std::string(1, '\0'),
                "holds NUL bytes: not a text parameter file"},
        BadFile{"NumberTooWide", "begin_type Stat stat\nend_type\nstructure OUT Stat\nassign_num print_count 2147483648\n",
                "line 4: a decimal number is outside the 32-bit range"},
        BadFile{"HexTooWide", "begin_type L2Cache L2cache\nset_num large_page_range 1 1 2 3 123456789\n",
                "line 2: a hexadecimal number is wider than 32 bits"},
        BadFile{"PageSizeBelowOne", "begin_type L2Cache L2cache\nset_num medium_page_size 0\n",
                "line 2: page size 0 is below 1"},
        BadFile{"UndeclaredBlock", "structure OUT Nowhere\n",
                "Couldn't find dfn: Nowhere\n.*line 1: structure OUT: block Nowhere names no structure type"},
        BadFile{"ProbabilitySectionMissing", "begin_type L1DCache L1Dcache\nset_num prob_dcache 1\nend_type\nend\nEND\n",
                " read parms:1 improper dcache probability format/data \n"},
        BadFile{"ProbabilitySectionAtEndOfFile", "begin_type L1DCache L1Dcache\nset_num prob_dcache 1\nend_type\nend\n",
                " read parms:1 improper dcache probability format/data \n"},
        BadFile{"TransitionRowsEndEarly",
                "begin_type L1DCache L1Dcache\nset_num prob_dcache 1\nend_type\nend\ninit 1 2 3 4 5 6 7 8 9 10 11 12 13 14 END\n",
                " read parms:2 improper dcache probability format/data \n"},
        BadFile{"StoreRowUnnamed",
                "begin_type L1DCache L1Dcache\nset_num prob_dcache 1\nend_type\nend\ninit 1 2 3 4 5 6 7 8 9 10 11 "
                "12 13 14 Markov_state_transitions probabilities_stores init 1 2 3 tran_x\n",
                " read parms:5 improper dcache probability format/data \n"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return info.param.what; });

// The message is expected twice in a row, with both output streams joined as in the tests above.
TEST_F(ParmsTest, UnopenableFileEndsTheRun) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        read("testdata/parms/no_such_file.parms");
      },
      ExitedWithCode(1),
      "Could not open parm file testdata/parms/no_such_file.parms. Exiting.\n"
      "Could not open parm file testdata/parms/no_such_file.parms. Exiting.\n");
}

}  // namespace
}  // namespace parms_test
