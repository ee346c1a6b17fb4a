// A thread's ring and the statistics object on the heap, with the filler
// record as the run driver sets it up.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "support/rewrite/rewrite.hpp"

class RingFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel::run_parameters = kernel::RunParameters{};
    driver::stat_object = stat_.get();
    model::Inst_tag filler{};
    rewrite::clear_registers(filler);
    filler.etype = 0x40000000;
    filler.expand_seq = filler.expand_max = 1;
    filler.norm_store_forward = 1;
    driver::blank_wrong_path = filler;
    reader().trace_number = 1;
  }

  model::trace_read& reader() { return *reader_; }
  model::Inst_tag& at(std::int64_t n) { return rewrite::ring_at(reader(), n); }

  // An instruction record with running count n: a single member without registers.
  model::Inst_tag& put(std::int64_t n, std::int64_t iaddr = 0x1000) {
    model::Inst_tag& r = at(n);
    r = driver::blank_wrong_path;
    r.id = n;
    r.iaddr = iaddr;
    return r;
  }

  std::unique_ptr<model::stat_> stat_ = std::make_unique<model::stat_>();
  std::unique_ptr<model::trace_read> reader_ = std::make_unique<model::trace_read>();
};
