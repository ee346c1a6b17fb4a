// An idle nest (empty queues, latches, slots and buses): the L1.5 selection
// stages, the directory stages, the sequencer and the return path run in the
// driver's order for 1,000 cycles and change nothing but their scratch words.
#include <cstring>
#include <memory>
#include <vector>

#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {
namespace {

class IdleNest : public DriverStepTest {};

// The driver's steps of cycle t that this part of the nest owns.
std::vector<model::MethodId> steps_of(Cycle t) {
  std::vector<model::MethodId> s;
  const bool even = t % 2 == 0;
  if (even) s.insert(s.end(), {m::L1_5_car56_gpsctrlx, m::L1_5_car34_gpsctrlx});
  s.push_back(m::L1_5_inspect_gather_gpsctrlx);
  if (!even) s.push_back(m::L1_5_pre_select_dispatch_gpsctrlx);
  if (even)
    s.insert(s.end(), {m::L1_5_select_dispatch_gpsctrlx, m::L1_5_select_stage3_gpsctrlx,
                       m::L1_5_select_stage2_gpsctrlx, m::L1_5_select_stage0_gpsctrlx,
                       m::L1_5_select_stage1_gpsctrlx});
  s.insert(s.end(), {m::L1_5_sequencer_gpsctrlx, m::reload_back_data_gpsctrlx,
                     m::clean_back_data_gpsctrlx, m::select_back_data_gpsctrlx,
                     m::send_back_data_gpsctrlx});
  return s;
}

// The first byte at which two copies of a structure differ; -1 when none.
template <class T>
long first_difference(const T& a, const T& b) {
  const auto* x = reinterpret_cast<const unsigned char*>(&a);
  const auto* y = reinterpret_cast<const unsigned char*>(&b);
  for (std::size_t k = 0; k < sizeof(T); ++k)
    if (x[k] != y[k]) return static_cast<long>(k);
  return -1;
}

TEST_F(IdleNest, AThousandCyclesChangeNothingButScratchWords) {
  const auto nest = std::make_unique<gps>(*g);
  const auto interface = std::make_unique<model::core>(*k);
  const auto counters = std::make_unique<model::stat_>(*out);
  for (Cycle t = 1; t <= 1000; ++t) {
    run_at(t, steps_of(t));
    if (t % 2 == 1) EXPECT_EQ(results()[1], 0) << "pre-selection finds nothing, cycle " << t;
    if (t % 2 == 0) EXPECT_EQ(results()[3], 0) << "selection finds nothing, cycle " << t;
  }
  // The draws and bounds of the stages are scratch words.
  nest->comp_id = g->comp_id;
  nest->stage0_start = g->stage0_start;
  nest->stage1_start = g->stage1_start;
  EXPECT_EQ(first_difference(*nest, *g), -1);
  EXPECT_EQ(first_difference(*interface, *k), -1);
  EXPECT_EQ(first_difference(*counters, *out), -1);
  EXPECT_EQ(g->num_contestants, 0) << "the contest ran with no contestant";
  EXPECT_EQ(g->selected_bus, 0);
}

}  // namespace
}  // namespace nest_test
