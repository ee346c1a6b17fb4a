/*
 * Turns command lines into open traces through zaraviinit and then checks the queries that
 * describe a workload's current record. Some tests read real or temporary traces record by record;
 * others skip reading and point a Handle at a record filled in by hand. Command lines that must
 * end the process run in a child process, so their exit status and stderr can be checked. Debug
 * output and the translation maps are switched for the whole process, not per handle, so each test
 * that turns one on turns it off after the calls it should affect. Trace paths are relative, so
 * the working directory must contain testdata.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

#include "decode/opcode/opcode.hpp"
#include "src/zaravi/zaravi.hpp"
#include "src/zaravi_intfc/zaravi_intfc.hpp"
#include "tests/src/trace_fixture.hpp"

namespace {

using testing::HasSubstr;

// Owns a command line in the form main() receives it. The pointers in argv lead into the strings
// of words, so words must not change after construction, and a copied Args would still point at
// the strings of its source.
struct Args {
  std::vector<std::string> words;
  std::vector<char*> argv;
  explicit Args(std::vector<std::string> w) : words(std::move(w)) {
    // Pointers are taken only once words is complete: a short string may keep its characters
    // inside the string object, so a later growth of the vector would move them.
    for (std::string& word : words) argv.push_back(word.data());
    // The closing null matches the argv convention of main(). argc() counts words alone, so the
    // null sits at argv[argc()].
    argv.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(words.size()); }
};

TEST(ZaraviInit, TakesWorkloadsAndHandsTheRestToTheDriver) {
  Args args({"model", "-arch", "Talum", "--WORKLOAD", "-format", "zaravi", "-name", "testdata/trace/mixed.zt",
             "--WORKLOAD", "-format", "zaravi", "-name", "testdata/trace/mixed.zt.gz", "-error_threshold", "5",
             "--DRIVER", "-name", "D", "P"});
  zaravi_driverparms_type parms;
  int driver_argc = 0;
  char** driver_argv = nullptr;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  zaraviinit(args.argc(), args.argv.data(), &parms, &driver_argc, &driver_argv);
  testing::internal::GetCapturedStdout();
  // Counting from "model" as 0, --DRIVER is word 15 and its -name is word 16, so the echo covers
  // the driver part too.
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("zaravi_argv[16]=-name\n"));
  ASSERT_EQ(parms.number_of_traces, 2);
  // Descriptors are handed out in the order of the --WORKLOAD parts, so the second trace gets the
  // next number.
  EXPECT_EQ(parms.whs[1].qtfile, parms.whs[0].qtfile + 1);
  EXPECT_EQ(parms.driver_name, "D");
  // --DRIVER and -name are dropped and the driver's name takes the place of the program name: "D"
  // is argument 0 and "P" the first real argument.
  ASSERT_EQ(driver_argc, 2);
  EXPECT_STREQ(driver_argv[0], "D");
  EXPECT_STREQ(driver_argv[1], "P");
  // The plain and the gzip-compressed trace go through the same checks and must give the same
  // addresses.
  for (zaravi_workload_handle_type& wh : parms.whs) {
    // Asked before the first zaravi_get_next_instruction call, so the address has to be available
    // as soon as zaraviinit returns.
    EXPECT_EQ(zaravi_get_initial_address(&wh), 0x10000u);
    // The first header is consumed; speculative records are skipped.
    std::vector<std::uint64_t> addresses;
    while (zaravi_get_next_instruction(&wh) == 0) addresses.push_back(zaravi_get_iaddr(&wh));
    // The step from 0x1000C to 0x20000 is the one place where the address does not grow by 4. A
    // record from a speculative path would show up here as an extra address.
    EXPECT_EQ(addresses, (std::vector<std::uint64_t>{0x10000, 0x10004, 0x10008, 0x1000C, 0x20000, 0x20004, 0x20008,
                                                     0x2000C, 0x20010}));
  }
}

// With neither --WORKLOAD nor --DRIVER the line is passed on whole, program name included, so
// argument 0 is "model" and not a driver name.
TEST(ZaraviInit, WithoutTracePartTheDriverGetsEverything) {
  Args args({"model", "P"});
  zaravi_driverparms_type parms;
  int driver_argc = 0;
  char** driver_argv = nullptr;
  zaraviinit(args.argc(), args.argv.data(), &parms, &driver_argc, &driver_argv);
  EXPECT_EQ(parms.number_of_traces, 0);
  ASSERT_EQ(driver_argc, 2);
  EXPECT_STREQ(driver_argv[0], "model");
}

struct BadLine {
  std::vector<std::string> args;
  // Used as a regular expression by the death test, so literal parentheses need escaping, while an
  // unescaped dot matches any character.
  const char* message;
  // Lets googletest show a failing parameter by its message instead of a byte dump.
  friend void PrintTo(const BadLine& b, std::ostream* os) { *os << b.message; }
};

class ZaraviInitDeathTest : public testing::TestWithParam<BadLine> {};

TEST_P(ZaraviInitDeathTest, StopsWithStatus1) {
  Args args(GetParam().args);
  zaravi_driverparms_type parms;
  int driver_argc = 0;
  char** driver_argv = nullptr;
  // The call runs in a child process, which leaves the parent's variables untouched. The pattern
  // may match anywhere in stderr, so output written before the error does no harm.
  EXPECT_EXIT(zaraviinit(args.argc(), args.argv.data(), &parms, &driver_argc, &driver_argv),
              testing::ExitedWithCode(1), std::string("zaravi_intfc:zaraviinit: ERROR: ") + GetParam().message);
}

// Each row breaks the line at a different point of the grammar. In the -error_threshold row the
// flag is word 6, so argv[7] is the null that Args appends, and "(null)" is how glibc prints such
// a pointer. The row naming testdata/trace/none is well formed and so gets as far as opening the
// trace.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZaraviInitDeathTest,
    testing::Values(
        BadLine{{"m", "--WORKLOAD", "-name", "x"}, "-format flag must follow --WORKLOAD."},
        BadLine{{"m", "--WORKLOAD", "-format"}, "-format flag must have argument."},
        BadLine{{"m", "--WORKLOAD", "-format", "ktrace", "-name", "x"},
                "zaravi is the only trace format supported.  Format ktrace no longer supported."},
        BadLine{{"m", "--WORKLOAD", "-format", "zaravi", "-file", "x"}, "-name flag must follow -format <format>."},
        BadLine{{"m", "--WORKLOAD", "-format", "zaravi", "-name"}, "-name flag must have argument."},
        BadLine{{"m", "--WORKLOAD", "-format", "zaravi", "-name", "x", "-error_threshold"},
                "-error_threshold flag must have argument. \\(\\(null\\)\\)"},
        BadLine{{"m", "--WORKLOAD", "-format", "zaravi", "-name", "testdata/trace/none", "--DRIVER", "-name", "D"},
                "Cannot open zaravi file testdata/trace/none."},
        BadLine{{"m", "--DRIVER", "D"}, "-name flag must follow --DRIVER."},
        BadLine{{"m", "--DRIVER", "-name"}, "-name flag must have argument."}));

TEST(ZaraviInitDeathTest, DecompressorThatCannotStartStopsTheRun) {
  Args args({"m", "--WORKLOAD", "-format", "zaravi", "-name", "testdata/trace/mixed.zt.gz", "--DRIVER", "-name", "D"});
  zaravi_driverparms_type parms;
  int driver_argc = 0;
  char** driver_argv = nullptr;
  // PATH is changed inside the child, so later tests keep theirs. The pattern wants the failed
  // exec reported first and the failed open after it, with any lines between them.
  EXPECT_EXIT(
      {
        setenv("PATH", "/nonexistent", 1);
        zaraviinit(args.argc(), args.argv.data(), &parms, &driver_argc, &driver_argv);
      },
      testing::ExitedWithCode(1), "fopenCommand Exec : No such file or directory\n(.|\n)*Cannot open zaravi file");
}

TEST(ZaraviNextInstructionDeathTest, DamagedCompressedTraceStopsTheRun) {
  const std::string dir = scratch_path("bin");
  std::filesystem::create_directories(dir);
  // The stream is a temporary, closed at the end of this statement, so the script is fully written
  // before it is made executable and run.
  std::ofstream(dir + "/gunzip") << "#!/bin/sh\nhead -c 200 testdata/trace/mixed.zt\nexit 1\n";
  chmod((dir + "/gunzip").c_str(), 0755);
  Args args({"m", "--WORKLOAD", "-format", "zaravi", "-name", "testdata/trace/mixed.zt.gz", "--DRIVER", "-name", "D"});
  // The scratch directory is the entire PATH here, so a lookup of gunzip finds the script, which
  // exits with 1. That status must end the run as an error; if the loop took it for a normal end
  // of trace, std::exit(0) would give the wrong status and fail the test.
  EXPECT_EXIT(
      {
        setenv("PATH", dir.c_str(), 1);
        zaravi_driverparms_type parms;
        int driver_argc = 0;
        char** driver_argv = nullptr;
        zaraviinit(args.argc(), args.argv.data(), &parms, &driver_argc, &driver_argv);
        while (zaravi_get_next_instruction(&parms.whs[0]) == 0) {
        }
        std::exit(0);
      },
      testing::ExitedWithCode(1), "failed with exit status 1\nzaravi_intfc:zaravi_get_next_instruction: ERROR");
  // Runs in the parent after the child has ended, and also when the expectation failed, because
  // EXPECT_EXIT does not return from the test.
  std::filesystem::remove_all(dir);
}

// A handle whose current record the test fills.
struct Handle {
  // wh.r points at this member, so a Handle must stay where it was built: a copy's wh.r would lead
  // back to the original record. The record is value-initialised, so a test sets just the fields
  // its queries need.
  ZARAVI_RECORD rec{};
  zaravi_workload_handle_type wh;
  Handle(std::uint32_t word) {
    rec.header.instruction = word;
    rec.iar = 0x1000;
    rec.iar_valid = true;
    wh.r = &rec;
  }
};

TEST(ZaraviQueries, BranchFacts) {
  // The top six bits of 0x48000101 are 18, the unconditional branch. Its lowest bit (link) is 1
  // and the next one (absolute) is 0.
  Handle taken(0x48000101);  // bl, absolute bit clear
  ZARAVI_CONTROL& c = taken.rec.header.control;
  c.node_present = c.iar_change_present = c.next_instruction_EA_present = c.termination_present = 1;
  taken.rec.termination_code = 8;
  taken.rec.next_instruction_EA = 0x2000;
  EXPECT_EQ(zaravi_is_branch_instruction(&taken.wh), 1);
  EXPECT_EQ(zaravi_is_branch_taken(&taken.wh), 1);
  EXPECT_EQ(zaravi_is_br_taken_iaddr_valid(&taken.wh), 1);
  // The target comes from the record, not from the instruction: the displacement 0x100 would give
  // 0x1000 + 0x100 = 0x1100.
  EXPECT_EQ(zaravi_get_br_taken_iaddr(&taken.wh), 0x2000u);
  EXPECT_EQ(zaravi_is_branch_unconditional(&taken.wh), 1);
  EXPECT_EQ(zaravi_is_branch_link(&taken.wh), 1);
  EXPECT_EQ(zaravi_is_branch_absolute(&taken.wh), 0);
  EXPECT_EQ(zaravi_is_br_not_taken_iaddr_rpn_valid(&taken.wh), 0);
  EXPECT_EQ(zaravi_get_imajor(&taken.wh), 18u);

  // Primary opcode 16, a conditional branch. With a node but no address change it counts as not
  // taken, and its next address is 0x1000 + 4 = 0x1004.
  Handle not_taken(0x41820010);
  not_taken.rec.header.control.node_present = 1;
  EXPECT_EQ(zaravi_is_br_not_taken_iaddr_valid(&not_taken.wh), 1);
  EXPECT_EQ(zaravi_get_br_not_taken_iaddr(&not_taken.wh), 0x1004u);
  EXPECT_EQ(zaravi_is_branch_taken(&not_taken.wh), 0);

  // Primary opcode 19, extended opcode 150 (isync): not a branch even with a node.
  Handle sync(0x4C00012C | (150u << 1));
  sync.rec.header.control.node_present = 1;
  EXPECT_EQ(zaravi_is_branch_instruction(&sync.wh), 0);
  // The same word spelled out: 150 << 1 is 0x12C, which the low bits of 0x4C00012C already hold.
  Handle word_4c00012c(0x4C00012C);
  word_4c00012c.rec.header.control.node_present = 1;
  EXPECT_EQ(zaravi_is_branch_instruction(&word_4c00012c.wh), 0);
}

TEST(ZaraviQueries, InstructionTypeComesFromTheOpcodeLibrary) {
  // The opcode library is initialised before the first type query. Neither record has a control
  // bit set, so the answers rest on the instruction word alone.
  opc_init();
  Handle load(0x80610008);  // lwz r3,8(r1)
  EXPECT_EQ(zaravi_get_itype(&load.wh), OPC_ITYPE_LOAD);
  Handle branch(0x48000100);
  EXPECT_EQ(zaravi_get_itype(&branch.wh), OPC_ITYPE_BRANCH);
}

TEST(ZaraviQueries, DebugLineNamesQueryHandleAndResult) {
  Handle h(0x60000000);
  h.rec.header.control.data_address_present = 1;
  h.rec.data_address = 77;
  // Capture starts before debugging is switched on because the switch's own message is part of the
  // expected text. The handle's address differs between runs, so the line is matched in two pieces
  // around it.
  testing::internal::CaptureStderr();
  zaravi_debug_on();
  zaravi_get_daddr(&h.wh);
  zaravi_debug_off();
  std::string lines = testing::internal::GetCapturedStderr();
  EXPECT_THAT(lines, HasSubstr("Set zaravi_debug_on()\nzaravi_get_daddr(0x"));
  EXPECT_THAT(lines, HasSubstr(") returning 77\nSet zaravi_debug_off()\n"));
}

// The debug line's end by query: a newline, none (the page-size queries
// print their own), or no line at all; an indexed query prints as the others,
// and a query that answers a name prints the name.
TEST(ZaraviQueries, DebugLineEndsByQuery) {
  Handle h(0x4800010C);  // b, taken to a 4 KB page
  ZARAVI_CONTROL& c = h.rec.header.control;
  // Page sizes are stored as powers of two: 12 stands for 4096 and 16 for 1 << 16 = 65536, the
  // number expected below.
  c.iar_change_present = c.next_instruction_EA_present = c.next_instruction_page_size_present = 1;
  h.rec.next_instruction_page_size = 12;
  h.rec.iar_page_size_valid = true;
  h.rec.iar_page_size = 16;
  h.rec.gprs_read[1].number = 9;
  struct Case {
    std::function<std::uint64_t()> query;
    std::string lines;  // after the handle's address
  };
  // "65536Set" shows a line without a newline, with the debug-off message following directly. A
  // bare "Set" marks a query that prints nothing. The two name queries are reduced to a test of
  // their first letter so that every row returns a number.
  const Case cases[] = {
      {[&] { return zaravi_is_branch_taken(&h.wh); }, ") returning 1\n"},
      {[&] { return zaravi_get_iaddr_page_size(&h.wh); }, ") returning 65536Set"},
      {[&] { return zaravi_get_br_taken_iaddr_page_size(&h.wh); }, "Set"},
      {[&] { return zaravi_get_gpr_read_num(&h.wh, 1); }, ") returning 9\n"},
      {[&] { return std::uint64_t{zaravi_get_workload_name(&h.wh)[0] == 'N'}; }, ") returning NAME\n"},
      {[&] { return std::uint64_t{zaravi_get_workload_format_name(&h.wh)[0] == 'z'}; }, ") returning zaravi\n"},
  };
  for (const Case& k : cases) {
    testing::internal::CaptureStderr();
    zaravi_debug_on();
    const std::uint64_t answer = k.query();
    zaravi_debug_off();
    std::string lines = testing::internal::GetCapturedStderr();
    SCOPED_TRACE(lines);
    lines = lines.substr(std::strlen("Set zaravi_debug_on()\n"));
    // Each row is set up to have a nonzero answer, so a query that fell back to 0 is caught even
    // if its line looks right.
    EXPECT_NE(answer, 0u);
    // With no line printed, the debug-off message must come first. The other rows are compared
    // from the first ')' on, which skips the handle's address.
    if (k.lines == "Set")
      EXPECT_EQ(lines.rfind("Set", 0), 0u);
    else
      EXPECT_THAT(lines.substr(lines.find(')')), testing::StartsWith(k.lines));
  }
}

// Two records of one data page: the first gives its RPN, the second leaves it out.
void open_page_pair(zaravi_workload_handle_type& wh) {
  // Both addresses lie in the same 4 KB page: 0x5123 >> 12 and 0x5FF0 >> 12 are both 5. The
  // function returns void because the ASSERT macros need that; a failure leaves this helper but
  // not its caller.
  std::FILE* trace = std::tmpfile();
  ASSERT_EQ(_ZARAVI_Open_fp(trace, ZARAVI_WRITE, 0), 0);
  ZARAVI_RECORD given{};
  given.header.control.data_address_present = given.header.control.data_RPN_present = 1;
  given.data_address = 0x5123;
  given.data_RPN = 0x99;
  ZARAVI_RECORD missing{};
  missing.header.control.data_address_present = 1;
  missing.data_address = 0x5FF0;
  ZARAVI_WriteRecord(&given);
  ZARAVI_WriteRecord(&missing);
  // Moves back to the start so that the stream just written can be read; C also requires a
  // repositioning or flush between writing and reading one stream.
  std::rewind(trace);
  wh.qtfile = ZARAVI_Fopen_fp(trace);
  ASSERT_NE(wh.qtfile, ZARAVI_INVALID_FDESCR);
}

TEST(ZaraviRecovery, MapsFillAMissingDataTranslation) {
  zaravi_workload_handle_type wh;
  open_page_pair(wh);
  // On before the first read, since the first record is what teaches the map that page 5 has RPN
  // 0x99.
  zaravi_use_map_on();
  ASSERT_EQ(zaravi_get_next_instruction(&wh), 0);
  ASSERT_EQ(zaravi_get_next_instruction(&wh), 0);
  // The maps are off again before the queries, so the recovered RPN must have been stored with the
  // record and not looked up on demand.
  zaravi_use_map_off();
  EXPECT_EQ(zaravi_is_daddr_rpn_valid(&wh), 1);
  EXPECT_EQ(zaravi_get_daddr_rpn(&wh), 0x99u);
  EXPECT_EQ(zaravi_get_next_instruction(&wh), 1);
}

// Without the maps the record keeps its gap; the debug lines still name it.
TEST(ZaraviRecovery, WithoutMapsAMissingTranslationStaysMissing) {
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debug on" : "debug off");
    zaravi_workload_handle_type wh;
    open_page_pair(wh);
    testing::internal::CaptureStderr();
    if (debug) zaravi_debug_on();
    ASSERT_EQ(zaravi_get_next_instruction(&wh), 0);
    ASSERT_EQ(zaravi_get_next_instruction(&wh), 0);
    if (debug) zaravi_debug_off();
    const std::string lines = testing::internal::GetCapturedStderr();
    // The number is the page, 0x5FF0 >> 12 = 5, not the full address. Comparing with debug checks
    // both directions: the line appears with debugging on and stays away with it off.
    EXPECT_EQ(lines.find("zaravi missing rpn for data_ea 0x0000000000000005\n") != std::string::npos, debug);
    EXPECT_EQ(lines.find("Recovered"), std::string::npos);
    EXPECT_EQ(wh.r->header.control.data_RPN_present, 0u);
    EXPECT_EQ(zaravi_get_next_instruction(&wh), 1);
  }
}

TEST(ZaraviVsid, SevenBytesMostSignificantFirst) {
  std::uint8_t vsid[7];
  // The value has 56 bits and fills the seven bytes exactly. Checking both ends fixes the order,
  // as a reversed layout would put 0x77 first; get_vsid must then undo put_vsid.
  put_vsid(vsid, 0x11223344556677);
  EXPECT_EQ(vsid[0], 0x11);
  EXPECT_EQ(vsid[6], 0x77);
  EXPECT_EQ(get_vsid(vsid), 0x11223344556677u);
}

}  // namespace
