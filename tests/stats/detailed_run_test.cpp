// The one-thread program on the integer-and-branch mix with an access code:
// the detailed report opens with the branch and the instruction-fetch parts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include "kernel/parms/access_codes.hpp"
#include "tests/fixture/model_run.hpp"
#include "text_checks.hpp"

namespace {

// The text of the line that starts with the label, from the label on.
std::string line_from(const std::string& text, const std::string& label) {
  const std::size_t at = text.find("\n" + label);
  if (at == std::string::npos) return "";
  return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

// The first counter of a "(NAME:%8d)" field on the line.
long field(const std::string& line, const std::string& name) {
  const std::size_t at = line.find("(" + name + ":");
  return at == std::string::npos ? -1 : std::stol(line.substr(at + name.size() + 2));
}

// The mix with the first access code and full_stats 0; `stat_block` adds
// lines to the Stat block.
fixture::ModelRun detailed_run(const std::string& stat_block = "") {
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "detailed.parms",
                            "begin_type Core core\n  set_num hide_stats " + std::to_string(kernel::kFirstAccessCode) +
                                "\nend_type\nbegin_type Stat stat\n  set_num full_stats 0\n" + stat_block +
                                "end_type\n");
  return fixture::run_model(fixture::program("corvane.scroll.java"),
                            {{fixture::testdata("model/int_branch.zt")}, "detailed.parms", {"4999", "test"}}, dir);
}

// The second number on the line (the first after its label's own).
long second_number(const std::string& line) {
  std::istringstream words(line);
  std::string word;
  long n = -1;
  for (int numbers = 0; numbers < 2 && words >> word;)
    if (std::isdigit(static_cast<unsigned char>(word[0])) && ++numbers == 2) n = std::stol(word);
  return n;
}

TEST(DetailedRun, BranchAndFetchPartsFollowTheOpening) {
  const fixture::ModelRun r = detailed_run();
  ASSERT_EQ(r.status, 0) << r.err;
  // The opening's two line ends and banner, then the marker.
  EXPECT_THAT(r.out, testing::HasSubstr("ZOR CONFIDENTIAL - ZOR CONFIDENTIAL\n\nheader_branch\n"
                                        " Br prediction for completed branches, Trace 0 \n"));
  const std::size_t icache = r.out.find("\nheader_icache\n");
  ASSERT_NE(icache, std::string::npos);
  const std::string branch = r.out.substr(0, icache);
  // The mix's kinds: calls and jumps (unconditional immediate), conditional
  // branches and counted loops (conditional immediate), returns (to link).
  for (const char* kind : {"BHT UIM  NT:", "BHT CIM  NT:", "BHT ULK  NT:"}) {
    const std::string row = line_from(branch, kind);
    const std::string taken = line_from(branch.substr(branch.find("\n" + std::string(kind))), "          T:");
    EXPECT_GT(field(row, "CTCD") + field(taken, "CTCD"), 0) << kind << "\n" << row << "\n" << taken;
  }
  const std::string fetch = r.out.substr(icache);
  const std::string right_path = line_from(fetch, "ID_CG_BNT: (TOT:");
  EXPECT_GT(field(right_path, "TOT"), 0) << right_path;
  EXPECT_GT(field(right_path, "L1V"), 0) << right_path;
  // No instruction translation runs yet.
  EXPECT_EQ(line_from(fetch, "(HITI1:"), "(HITI1:   ALL        0  SMALL        0  MEDIUM        0  LARGE        0) ");
}

// The data side follows the fetch part: translation with the EMQ block, the
// prefetch-queue block before its marker, the L1 data cache and the eight
// per-thread nest blocks, then the data sources. The load-free mix leaves the
// load and store rows at 0. bren_nest adds the L1.5 and L2 detail, with its
// utilisation lines on standard error.
TEST(DetailedRun, DataSideAndNestSectionsFollowInReportOrder) {
  for (int bren_nest : {0, 1}) {
    const fixture::ModelRun r = detailed_run("  set_num bren_nest " + std::to_string(bren_nest) + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t at = r.out.find("\nheader_translation\n");
    ASSERT_NE(at, std::string::npos);
    const std::string data_side = r.out.substr(at);
    expect_in_order(data_side, {"header_translation\n", " translation statistics, Trace 0 \n",
                                "\nEMQS_USED\n", "\nEMQ AVERAGE ", " Prefetch_Request_queue_usage\n",
                                " avg. all      : ", "\nheader_prefetch\n", " ERAT Guessing ",
                                "LDCG: (L1V:           0)", "\nheader_nest\n", "Thread 7 \n",
                                " L2/L3 statistics, Trace 0 \n", " Concurrent Loads sent to nest"});
    EXPECT_EQ(occurrences(data_side, "\nThread "), 8);
    EXPECT_EQ(data_side.find(" L2/L3 statistics, Trace 1"), std::string::npos);
    const bool detail = data_side.find("           core to L1.5 grant Queues ") != std::string::npos;
    EXPECT_EQ(detail, bren_nest == 1);
    EXPECT_EQ(data_side.find("               Gps_histograms_per_L3_o/e ") != std::string::npos, bren_nest == 1);
    EXPECT_EQ(r.err.find("   L1.5 Dir read  0 0 ") != std::string::npos, bren_nest == 1);
    EXPECT_EQ(data_side.find("L1.5 Dir read  0"), std::string::npos);
  }
}

// A real program's loads: the L1 data cache lines count them with every
// access a hit, and with the finite hierarchy the misses' requests reach the
// per-thread nest table and the data-source table.
TEST(DetailedRun, LoadsOfARealTraceFillTheDataSideRows) {
  const std::string stat_block = "begin_type Stat stat\n  set_num full_stats 0\nend_type\n";
  const std::string access = "begin_type Core core\n  set_num hide_stats " + std::to_string(kernel::kFirstAccessCode) +
                             "\nend_type\n";
  const fixture::ModelDirectory hits, misses;
  fixture::write_parms_with(hits, "detailed.parms", access + stat_block);
  fixture::write_parms_with(misses, "detailed.parms", access + stat_block);
  std::string finite = fixture::slurp(misses.path("detailed.parms"));
  for (const char* cache : {"inf_DL1", "inf_L1_5", "inf_L2", "inf_L3"}) {
    const std::string on = std::string("set_num ") + cache + " 1\n";
    const std::size_t at = finite.find(on);
    ASSERT_NE(at, std::string::npos) << on;
    finite.replace(at, on.size(), std::string("set_num ") + cache + " 0\n");
  }
  std::ofstream(misses.path("detailed.parms"), std::ios::binary) << finite;
  const auto run = [](const fixture::ModelDirectory& dir) {
    return fixture::run_model(fixture::program("corvane.scroll.java"),
                              {{fixture::program_trace("sort-search-10k.zt")}, "detailed.parms", {"10000", "test"}},
                              dir);
  };
  const fixture::ModelRun all_hits = run(hits);
  ASSERT_EQ(all_hits.status, 0) << all_hits.err;
  EXPECT_GT(field(line_from(all_hits.out, "LDCG: (L1V:"), "L1V"), 0);
  const fixture::ModelRun finite_run = run(misses);
  ASSERT_EQ(finite_run.status, 0) << finite_run.err;
  // Thread 0's loads to the nest, and the load misses served by the L1.5
  // and by memory.
  EXPECT_GT(second_number(line_from(finite_run.out, " type:  1")), 0);
  const std::size_t sources = finite_run.out.find(" GPS_sources_loads_load_prefetches:");
  ASSERT_NE(sources, std::string::npos);
  const std::string table = finite_run.out.substr(sources);
  EXPECT_GT(second_number(line_from(table, "5  L1_5")) + second_number(line_from(table, "7  memory")), 0);
}

// The front-end section of the one-thread run: right-path fetch cycles, the
// fetcher's address table and buffer usage with numeric means, and no
// combined pass.
TEST(DetailedRun, FrontEndSectionOfOneThread) {
  const fixture::ModelRun r = detailed_run();
  ASSERT_EQ(r.status, 0) << r.err;
  const std::size_t begin = r.out.find("\nheader_ifetch\nIFETCH STATE: Trace 0  \nIFETCH STATE: Combined Traces\n");
  ASSERT_NE(begin, std::string::npos);
  const std::string front = r.out.substr(begin, r.out.find(" Hedge fetching ", begin) - begin);
  EXPECT_GT(field(line_from(front, "IFETCH STATE: fetch "), "CG"), 0);
  const std::string eats = line_from(front, "AVERAGE                       ");
  EXPECT_GT(std::stod(eats.substr(eats.find_last_of(' ', eats.size() - 2))), 0) << eats;
  EXPECT_THAT(front, testing::HasSubstr("\nIFETCH EATS            "));
  const std::string clbs = line_from(front, "AVERAGE                   (CG:");
  EXPECT_GT(std::stod(clbs.substr(clbs.find("(CG:") + 4)), 0) << clbs;
  EXPECT_GT(std::stod(line_from(front, "AVERAGE TOTAL CLBs        (ALL:").substr(31)), 0);
  EXPECT_EQ(occurrences(front, "IFETCH STATE: Combined Traces"), 1);
  EXPECT_THAT(front, testing::Not(testing::HasSubstr("All Traces")));
}

}  // namespace
