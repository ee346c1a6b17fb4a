// A statistics object and trace readers of its own for each test, with the
// run parameters, the report state and the instruction-mix histograms as at
// program start.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "decode/adapter/histogram.hpp"
#include "decode/settings/settings.hpp"
#include "decode/tables/arch_file.hpp"
#include "decode/tables/decode_map.hpp"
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
    load_decode_tables();
  }
  void TearDown() override {
    driver::stat_object = nullptr;
    for (model::trace_read*& r : driver::trace_readers) r = nullptr;
  }

  // The decode tables that the instruction-mix tables of the report read,
  // loaded once from the build's data directory, with the histograms emptied.
  static void load_decode_tables() {
    decode::Settings& s = decode::settings();
    if (!s.tables_initialized) {
      const std::filesystem::path here = std::filesystem::current_path();
      std::filesystem::current_path(CORVANE_DECODE_DATA);
      testing::internal::CaptureStderr();
      read_arch_file(0);
      vosk_initmap();
      testing::internal::GetCapturedStderr();
      std::filesystem::current_path(here);
      s.tables_initialized = true;
    }
    resetHistogram();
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
