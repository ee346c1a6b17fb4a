// The two shipped parameter files of this thread build, finite and ideal: each
// loads, every instance it names exists, every pointer it assigns leads to the
// instance it names, every hardware thread gets its own trace reader and fetch
// unit, every run parameter it sets takes effect, it sets every parameter of
// the hierarchy that the model reads, and each sets up its run:
// the finite hierarchy with translation, prefetch and real prediction, or
// infinite caches, perfect predictors and no translation.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kernel/parms/parm_file.hpp"
#include "kernel/parms/run_parameter_table.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "kernel/parms/stat_copies.hpp"
#include "tests/kernel/parms/parms_fixture.hpp"

namespace {

struct Setup {
  const char* name;
  const char* suffix;  // of the file name, before ".parms"
  bool finite;
};

class ShippedParameterFile : public parms_test::ParmsTest, public testing::WithParamInterface<Setup> {
 protected:
  const std::string kFile = std::string(CORVANE_DATA_DIR) + "/model" + std::to_string(CORVANE_THREADS) +
                            GetParam().suffix + ".parms";
};

// The set_num lines of a parameter file, with the block each stands in.
struct Setting {
  std::string block;
  std::string name;
  std::string line;
};

std::vector<Setting> settings(const std::string& file) {
  std::ifstream in(file);
  EXPECT_TRUE(in) << file;
  std::vector<Setting> out;
  std::string block;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string keyword, name;
    if (!(words >> keyword)) continue;
    if (keyword == "begin_type") words >> block;
    if (keyword == "end_type") block.clear();
    if (keyword == "set_num" && words >> name) out.push_back({block, name, line});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Setups, ShippedParameterFile,
                         testing::Values(Setup{"finite", "", true}, Setup{"ideal", ".ideal", false}),
                         [](const testing::TestParamInfo<Setup>& info) { return std::string(info.param.name); });

TEST_P(ShippedParameterFile, LoadsAndLinksEveryInstanceItNames) {
  ASSERT_EQ(read(kFile), 1);
  std::ifstream in(kFile);
  ASSERT_TRUE(in) << kFile;
  int pointers = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string keyword, name, path, target;
    if (!(words >> keyword)) continue;
    if (keyword == "structure") {
      words >> name;
      EXPECT_NE(lookup_Tvar(name.c_str()), nullptr) << line;
    } else if (keyword == "assign_ptr") {
      words >> name >> path >> target;
      void* from = lookup_Tvar(name.c_str());
      ASSERT_NE(from, nullptr) << line;
      void* address = nullptr;
      std::int64_t info = 0;
      std::int32_t kind = 0;
      ASSERT_EQ(lookup_var_addr(header_of(from), path.c_str(), &address, &info, &kind), 1) << line;
      EXPECT_EQ(static_cast<FatPtr*>(address)->addr, lookup_Tvar(target.c_str())) << line;
      ++pointers;
    }
  }
  EXPECT_GT(pointers, 0);
}

TEST_P(ShippedParameterFile, GivesEveryHardwareThreadItsReaderAndFetchUnit) {
  ASSERT_EQ(read(kFile), 1);
  EXPECT_EQ(kernel::run_parameters.number_of_traces, CORVANE_THREADS);
  for (int t = 0; t < CORVANE_THREADS; ++t) {
    const std::string suffix = t == 0 ? "" : std::to_string(t);
    auto* ifu = instance<model::ifetch_unit>(("IFU" + suffix).c_str());
    ASSERT_NE(ifu, nullptr) << t;
    EXPECT_EQ(ifu->trace_if, t);
    EXPECT_EQ(ifu->trace_read.addr, lookup_Tvar(("TR" + suffix).c_str())) << t;
  }
}

// A set_num line takes effect only in a block that has its parameter, and a
// second line for a parameter undoes the first: so every line names a
// parameter of its block, once.
TEST_P(ShippedParameterFile, EverySettingNamesAParameterOfItsBlockOnce) {
  std::set<std::pair<std::string, std::string>> set;
  const std::vector<Setting> all = settings(kFile);
  for (const Setting& s : all) {
    EXPECT_NE(kernel::find_run_parameter(s.name.c_str(), s.block.c_str()), nullptr)
        << s.line << " in block " << s.block;
    EXPECT_TRUE(set.insert({s.block, s.name}).second) << s.name << " is set twice in block " << s.block;
  }
  EXPECT_FALSE(all.empty());
}

// The model reads the run parameters through their copies in the statistics
// object: every parameter of the hierarchy's blocks that has a copy there (the
// copy column of the run-parameter table) is set by the file, so that the
// file shows every setting of the caches, translation and prefetch.
TEST_P(ShippedParameterFile, SetsEveryHierarchyParameterTheModelReads) {
  std::set<std::pair<std::string, std::string>> set;
  for (const Setting& s : settings(kFile)) set.insert({s.block, s.name});
  std::ifstream table("kernel/parms/run_parameters.def");
  ASSERT_TRUE(table) << "kernel/parms/run_parameters.def";
  int copied = 0;
  for (std::string line; std::getline(table, line);) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string name, block, effect, initial, copy;
    if (!(words >> name >> block >> effect >> initial >> copy)) continue;
    if (copy == "-" || (block != "L1DCache" && block != "L2Cache" && block != "Gps")) continue;
    name = name.substr(0, name.find(':'));
    ++copied;
    EXPECT_TRUE(set.count({block, name})) << name << " of block " << block << " is not set";
  }
  EXPECT_GT(copied, 0);
}

// What the model reads of the run it is set up for: one trace per hardware
// thread, eight-instruction fetch groups, the pipe viewer on, finite caches,
// real predictors, translation and data prefetch with its touches (the finite
// file) or infinite caches, perfect predictors, no translation and no data
// prefetch (the ideal file), every report in full every 50,000 instructions
// with the L1.5 and L2 detail and the PMU CPI stacks (finite) or interval
// reports of the header and a final report with the summary and the CPI
// stacks (ideal), no glossaries, every stack line, four-sector
// instruction-cache lines, and the run ending at the
// instruction limit of thread 0 (of all threads in the multi-thread programs).
TEST_P(ShippedParameterFile, SetsUpItsRun) {
  const bool finite = GetParam().finite;
  ASSERT_EQ(read(kFile), 1);
  const kernel::RunParameters& p = kernel::run_parameters;
  EXPECT_EQ(p.number_of_traces, CORVANE_THREADS);
  EXPECT_EQ(p.gps_number_of_traces, CORVANE_THREADS);
  EXPECT_EQ(p.insts_per_fetch_group, 8);
  EXPECT_EQ(p.correct_path_adv, 1000);
  EXPECT_EQ(p.explain_stats, 0);
  EXPECT_EQ(p.hovl_stats, 0);
  EXPECT_EQ(p.L1I_sectors_per_line, 4);
  auto* out = instance<model::stat_>("OUT");
  ASSERT_NE(out, nullptr);
  kernel::copy_run_parameters(*out);
  struct Copy {
    const char* name;
    std::int64_t copied;
    std::int64_t value;
  };
  const Copy copies[] = {
      {"tolvane", out->tolvane2, 1},
      {"inf_IL1", out->inf_IL1, !finite},
      {"inf_DL1", out->inf_DL1, !finite},
      {"inf_L1_5", out->inf_L1_5, !finite},
      {"inf_L2", out->inf_L2, !finite},
      {"inf_L3", out->inf_L3, !finite},
      {"perfect_BHT", out->perfect_BHT, !finite},
      {"perfect_link_stack", out->perfect_link_stack, !finite},
      {"perfect_count_cache", out->perfect_count_cache, !finite},
      {"i_translate", out->i_translate, finite},
      {"d_translate", out->d_translate, finite},
      {"s_translate", out->s_translate, finite},
      {"d_prefetch", out->d_prefetch, finite},
      {"hide_stats", out->hide_stats, 0},
      {"count_thread", out->count_threadx, CORVANE_THREADS == 1 ? 0 : 2},
      {"end_of_trace_option", out->end_of_trace_option2, 0},
      {"full_stats", out->full_stats_mode, finite},
      {"cosk_pmu_cpi_stack", out->cosk_pmu_cpi_stackx, finite},
  };
  for (const Copy& c : copies) EXPECT_EQ(c.copied, c.value) << c.name;
  auto* l1d = instance<model::L1Dcache>("L1D");
  ASSERT_NE(l1d, nullptr);
  EXPECT_EQ(l1d->tessel_disable_touches, finite ? 0 : 1);
  EXPECT_EQ(kernel::run_parameters.d_prefetch_select, finite ? 2 : 1);
  // The finite file's reports: every one in full, every 50,000 instructions,
  // with the PMU counters and CPI stacks.
  EXPECT_EQ(p.dump_interval, finite ? 50000 : 0);
  EXPECT_EQ(p.pmu_counter_on, finite ? 1 : 0);
  EXPECT_EQ(p.bren_nest, finite ? 1 : 0);
}

// The units the run reaches exist, with the pointers between them that the
// model follows: the fetch unit of thread 0, the mapper's per-thread links and
// its four clusters' fixed-point and floating-point units.
TEST_P(ShippedParameterFile, HasEveryUnitTheRunReachesWithItsLinks) {
  ASSERT_EQ(read(kFile), 1);
  for (const char* name : {"OUT", "TR", "IFU", "L1D", "L1I", "NEWG", "MAP", "CORE", "BRU", "VMX", "L2C", "L2S"})
    EXPECT_NE(lookup_Tvar(name), nullptr) << name;
  auto* ifu = instance<model::ifetch_unit>("IFU");
  ASSERT_NE(ifu, nullptr);
  EXPECT_EQ(ifu->trace_if, 0);
  auto* map = instance<model::mapper>("MAP");
  ASSERT_NE(map, nullptr);
  for (int t = 0; t < CORVANE_THREADS; ++t) {
    const std::string suffix = t == 0 ? "" : std::to_string(t);
    EXPECT_EQ(map->traces[t].ifu.addr, lookup_Tvar(("IFU" + suffix).c_str())) << t;
    EXPECT_EQ(map->traces[t].trace_read.addr, lookup_Tvar(("TR" + suffix).c_str())) << t;
  }
  for (int k = 0; k < 4; ++k) {
    EXPECT_NE(map->cluster[k].fxu.addr, nullptr) << k;
    EXPECT_NE(map->cluster[k].fpu.addr, nullptr) << k;
  }
}

}  // namespace
