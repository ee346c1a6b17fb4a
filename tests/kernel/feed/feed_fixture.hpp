// One thread's reader as the run driver starts it, the statistics object, and
// traces written for the test and opened through the trace command line. The
// decode tables are read from the build's data directory.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kernel/parms/run_parameters.hpp"
#include "model/meta/vocabulary.hpp"
#include "tests/kernel/feed/trace_builder.hpp"

namespace feed_test {

class FeedTest : public testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A scratch trace file of this test.
  std::string trace_path(const std::string& name) const;
  // Opens the trace as workload 0 of the run.
  void open(const std::string& path);
  // One refill at time 1.0, its standard output kept in `out`.
  int fill();

  model::trace_read& r() { return *reader; }
  model::Inst_tag& slot(std::int64_t n) { return reader->I[n % 2000]; }

  std::unique_ptr<model::trace_read> reader;
  std::unique_ptr<model::stat_> stat;
  std::string out;
};

}  // namespace feed_test
