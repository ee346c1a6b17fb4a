// The shipped parameter file of this thread build: it loads, every instance it
// names exists, every pointer it assigns leads to the instance it names, and
// every hardware thread gets its own trace reader and fetch unit.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "kernel/parms/parm_file.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "tests/kernel/parms/parms_fixture.hpp"

namespace {

const std::string kFile = std::string(CORVANE_DATA_DIR) + "/model" + std::to_string(CORVANE_THREADS) + ".parms";

class ShippedParameterFile : public parms_test::ParmsTest {};

TEST_F(ShippedParameterFile, LoadsAndLinksEveryInstanceItNames) {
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

TEST_F(ShippedParameterFile, GivesEveryHardwareThreadItsReaderAndFetchUnit) {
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

}  // namespace
