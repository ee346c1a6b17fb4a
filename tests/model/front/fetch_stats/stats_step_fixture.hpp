// The statistics step run every cycle from kStart by the harness in thread
// 0's stage agent's place, with stand-ins for the agents it starts and the
// nest's sub-call at the reset: each notes its name; the hang dumps' last one
// ends the run as the real one does.
#pragma once

#include <string>
#include <vector>

#include "kernel/driver/run_state.hpp"
#include "support/fatal/java_exit.hpp"
#include "tests/model/front/fetch/fetch_fixture.hpp"

namespace fetch_test {

inline std::vector<std::string> started;

template <int N>
kernel::Task<> noted(kernel::Ctx) {
  static constexpr const char* kNames[] = {"clear L2 prefetches", "L2 statistics reset", "remaining streams",
                                           "branch queues", "SRQs", "LSQ", "store merge",
                                           "nest requests", "nest queues"};
  started.push_back(kNames[N]);
  if (N >= 3) std::fprintf(stderr, "dump: %s\n", kNames[N]);
  co_return;
}
// A coroutine, as the real dump is: its body runs when its agent first runs,
// not when the spawn makes the body.
inline kernel::Task<> last_dump(kernel::Ctx) {
  std::fprintf(stderr, "dump: core\n");
  std::fflush(stdout);
  java_exit(kernel::pass_time());
  co_return;
}
inline const bool stats_stand_ins =
    model::replace_method_for_test<&noted<0>>(m::gps::clear_L2_prefetches_ctrl) &&
    model::replace_method_for_test<&noted<1>>(m::L2::stat_reset_L2ctrl) &&
    model::replace_method_for_test<&noted<2>>(m::fx_unit::log_remaining_streams_inst) &&
    model::replace_method_for_test<&noted<3>>(m::mapper::print_biqs_all_inst) &&
    model::replace_method_for_test<&noted<4>>(m::L1Dcache::look_at_SRQs_inst) &&
    model::replace_method_for_test<&noted<5>>(m::mapper::look_at_lsqa_srq_lrq_inst) &&
    model::replace_method_for_test<&noted<6>>(m::mapper::look_at_lsqa_store_merge_inst) &&
    model::replace_method_for_test<&noted<7>>(m::ifetch_unit::look_at_gps_req_ctrl) &&
    model::replace_method_for_test<&noted<8>>(m::gps::dump_gps_look_at_gpsctrlx) &&
    model::replace_method_for_test<&last_dump>(m::mapper::dump_core_look_at_inst);

class StatsStep : public FetchTest {
 protected:
  void SetUp() override {
    FetchTest::SetUp();
    started.clear();
    driver::stat_object = st;
    driver::final_report_written = false;
    harness.fetch_turn = false;
    map->the_real_number_of_traces = CORVANE_THREADS;  // the decode agent's start sets it
  }
  void TearDown() override {
    driver::stat_object = nullptr;
    FetchTest::TearDown();
  }
  // Starts the step, called by id or, with `as_stage`, through the stage
  // agent's own step; it first runs in cycle kStart.
  void start_step(bool as_stage = false) {
    harness.as_stage = as_stage;
    run(m::ifetch_unit::print_stats_ctrl);
    run_until(kStart - 1);
  }
  // What standard output gets in the passes up to and including cycle c.
  std::string output_until(std::int64_t c) {
    testing::internal::CaptureStdout();
    run_until(c);
    return testing::internal::GetCapturedStdout();
  }
  // The reports in an output and how many of them were long ones.
  static int reports(const std::string& out) { return occurrences(out, "   split CPI ---"); }
  static int long_reports(const std::string& out) { return occurrences(out, "TOTAL FXU b2b"); }
  static int occurrences(const std::string& text, const std::string& needle) {
    int n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  }
};

}  // namespace fetch_test
