// The decode tables from the generated data directory, a thread's ring, the
// statistics object, and a side file of testdata/support/bcplus8 chosen by name.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "support/bcplus8/conversion.hpp"
#include "support/bcplus8/side_file.hpp"
#include "support/rewrite/rewrite.hpp"

class Bcplus8Fixture : public ::testing::Test {
 protected:
  void SetUp() override;

  // The side file `name`.bcp8 of the test data, found through TRACEDIR.
  void use_side_file(const std::string& name);

  model::trace_read& reader() { return *reader_; }
  model::Inst_tag& at(std::int64_t n) { return rewrite::ring_at(reader(), n); }
  std::int64_t count(int kind, int type, int k) const { return stat_->bcp8[kind][type][k].count; }

  // A conditional branch bc 12,2 over `skip` bytes (8 or 12) at address a,
  // with id 10 and architected number 7, testing condition field 202.
  model::Inst_tag& branch(std::uint32_t a, bool taken, int skip = 8);
  // A trace record with running count n at address a.
  model::Inst_tag& record(std::int64_t n, std::uint32_t a, std::uint32_t image);

  std::unique_ptr<model::stat_> stat_ = std::make_unique<model::stat_>();
  std::unique_ptr<model::trace_read> reader_ = std::make_unique<model::trace_read>();
};
