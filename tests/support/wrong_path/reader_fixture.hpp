// Two thread readers with their current decode buffers, the run parameters at
// their defaults with 8-instruction fetch groups, and the run driver's
// wrong-path state as the start-up leaves it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "kernel/parms/run_parameters.hpp"
#include "model/meta/vocabulary.hpp"
#include "support/wrong_path/wrong_path.hpp"

namespace wrong_path_test {

inline constexpr int kThreads = 2;
inline constexpr std::int32_t kFirstId = 800000000;

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel::run_parameters = kernel::RunParameters{};
    kernel::run_parameters.insts_per_fetch_group = 8;
    kernel::run_parameters.number_of_traces = kThreads;
    for (int t = 0; t < kThreads; ++t) {
      readers[t] = std::make_unique<model::trace_read>();
      groups[t] = std::make_unique<model::Decode_buf_save0_tag>();
      readers[t]->trace_number = t;
      readers[t]->head_count = 1;
      // A fed ring holds whole instructions: every slot starts one.
      for (model::Inst_tag& r : readers[t]->I) r.expand_seq = r.expand_max = 1;
      readers[t]->dbuf.addr = groups[t].get();
      driver::trace_readers[t] = readers[t].get();
      driver::wrong_guess_marker[t] = kFirstId;
      initialize_with_crap(readers[t].get());
    }
    driver::stat_object = stat.get();
    driver::blank_wrong_path = readers[0]->Iw[0];
    last_fetched_id = 0;
  }
  void TearDown() override {
    kernel::run_parameters = kernel::RunParameters{};
    for (model::trace_read*& r : driver::trace_readers) r = nullptr;
    driver::stat_object = nullptr;
  }

  model::trace_read& reader(int t = 0) { return *readers[t]; }
  model::Decode_buf_save0_tag& group(int t = 0) { return *groups[t]; }

  // Ring record n of thread t: a single instruction at `iaddr`, or member
  // `seq` of an expansion of `max`.
  model::Inst_tag& put(int t, std::int64_t n, std::int64_t iaddr, std::int64_t seq = 1, std::int64_t max = 1) {
    model::Inst_tag& r = readers[t]->I[n % kRingSize];
    r = model::Inst_tag{};
    r.id = n;
    r.iaddr = iaddr;
    r.trace = t;
    r.expand_seq = seq;
    r.expand_max = max;
    return r;
  }

  static void make_branch(model::Inst_tag& r, bool taken) {
    r.br_type = 3;
    r.actually_taken = taken ? 1 : 0;
  }

  std::unique_ptr<model::trace_read> readers[kThreads];
  std::unique_ptr<model::Decode_buf_save0_tag> groups[kThreads];
  std::unique_ptr<model::stat_> stat = std::make_unique<model::stat_>();
};

}  // namespace wrong_path_test
