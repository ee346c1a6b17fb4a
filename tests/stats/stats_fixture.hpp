// A statistics object and trace readers of its own for each test, with the
// run parameters and the report state as at program start.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/report_state.hpp"

class StatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver::stat_object = stat;
    for (int t = 0; t < driver::kReaderSlots; ++t) driver::trace_readers[t] = &readers[t];
    kernel::run_parameters = kernel::RunParameters{};
    stats::report_state() = stats::ReportState{};
    driver::final_report_written = false;
  }
  void TearDown() override {
    driver::stat_object = nullptr;
    for (model::trace_read*& r : driver::trace_readers) r = nullptr;
  }

  static std::string golden(const std::string& name) {
    std::ifstream in("testdata/stats/" + name);
    EXPECT_TRUE(in) << name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::unique_ptr<model::stat_> stat_owner = std::make_unique<model::stat_>();
  std::unique_ptr<model::trace_read[]> reader_owner = std::make_unique<model::trace_read[]>(driver::kReaderSlots);
  model::stat_* stat = stat_owner.get();
  model::trace_read* readers = reader_owner.get();
  kernel::RunParameters& p = kernel::run_parameters;
};
