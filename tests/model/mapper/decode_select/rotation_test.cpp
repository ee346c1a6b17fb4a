// The master decoder runs every thread's decode step once a cycle, in a
// rotation that starts at the cycle's thread.
#include <utility>

#include "model/common/common.hpp"
#include "tests/model/front/decode/decode_fixture.hpp"

namespace decode_test {
namespace {

std::vector<std::pair<std::int64_t, std::int64_t>> steps;  // (cycle, thread)

kernel::Task<bool> decode_step(kernel::Ctx c) {
  steps.emplace_back(static_cast<std::int64_t>(model::cycle()), c.self<model::ifetch_unit>()->trace_if);
  co_return true;
}

const bool replaced = model::replace_method_for_test<&decode_step>(m::ifetch_unit::decode_ctrl);

class Rotation : public DecodeTest {};

TEST_F(Rotation, EveryThreadsDecodeStepRunsOnceACycleFromTheCyclesThread) {
  ASSERT_TRUE(replaced);
  steps.clear();
  st->trace_decode_time = CORVANE_THREADS - 1;  // the four-thread rotation starts at the decode-first thread
  start<model::ctrl>(m::mapper::smt_decoder_ctrl, map);
  const std::int64_t first = pass_cycle() + 1;  // the master waits a cycle after taking over
  run_cycles(4);
  ASSERT_EQ(steps.size(), 3U * CORVANE_THREADS);
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const auto c = first + static_cast<std::int64_t>(k) / CORVANE_THREADS;
    const std::int64_t start = CORVANE_THREADS == 2 || CORVANE_THREADS == 8 ? c : st->trace_decode_time;
    EXPECT_EQ(steps[k].first, c);
    EXPECT_EQ(steps[k].second, (start + static_cast<std::int64_t>(k)) % CORVANE_THREADS);
  }
  EXPECT_EQ(map->initialied_centralized_decoder, 1);
}

}  // namespace
}  // namespace decode_test
