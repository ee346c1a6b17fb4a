#include "tests/model/lsu/prefetch/prefetch_fixture.hpp"

#include "kernel/method.hpp"
#include "model/common/common.hpp"

namespace prefetch_test {

std::vector<std::string> calls;

namespace {

// The name is a template argument, so each replaced method gets a function of its own. Such an
// argument must point to an object with static storage, which is why the names below are arrays
// and not literals in place.
template <const char* Name>
kernel::Task<> recorded(kernel::Ctx) {
  calls.push_back(std::string(Name) + "@" + std::to_string(model::cycle()));
  co_return;
}

// Logs its call like the others and also sets the port counts of both sides. It assigns rather
// than adds, so they stand at kRaisedPorts however often it runs.
kernel::Task<> bypass_arbitration(kernel::Ctx c) {
  auto& map = *c.self<model::mapper>();
  for (int side = 0; side < 2; ++side) {
    map.sar_ports_used[side].used = map.castout_ports_used[side].used = kRaisedPorts;
    map.swap_ports_used[side].used = kRaisedPorts;
    map.swap_queue_alloc[side].count = kRaisedPorts;
  }
  calls.push_back("arb@" + std::to_string(model::cycle()));
  co_return;
}

constexpr char kLook[] = "look";
constexpr char kBackfill[] = "backfill";
constexpr char kLatch[] = "latch";
constexpr char kL1[] = "L1";
constexpr char kL2[] = "L2";

const bool replaced = model::replace_method_for_test<&recorded<kLook>>(m::mapper::look_at_uniq_pos_inst) &&
                      model::replace_method_for_test<&recorded<kBackfill>>(m::mapper::backfill_uniq_quads_inst) &&
                      model::replace_method_for_test<&recorded<kLatch>>(m::mapper::set_sar_side_latch_inst) &&
                      model::replace_method_for_test<&bypass_arbitration>(m::mapper::sar_bypass_arb_inst) &&
                      model::replace_method_for_test<&recorded<kL1>>(m::mapper::prefetch_schedule_L1_inst) &&
                      model::replace_method_for_test<&recorded<kL2>>(m::mapper::prefetch_schedule_L2_inst);

}  // namespace

void PrefetchTest::SetUp() {
  fixture::ModelUnitTest::SetUp();
  // The log is a global that outlives the fixture, so calls of the previous test would otherwise
  // remain in it.
  calls.clear();
  map = instance<model::mapper>("MAP");
  l1 = instance<model::L1Dcache>("L1D");
  st = instance<model::stat_>("OUT");
}

// Returns the entry so that a test can change further fields of it.
model::LMQ_tag& PrefetchTest::report(int x, std::int64_t s, std::int64_t level, std::int64_t cycle) {
  model::LMQ_tag& e = l1->LMQ[x];
  e.using_ = 1;
  e.prefetched = 1;
  e.streamm = s;
  e.nest_status = level;
  e.nest_status_t = cycle;
  return e;
}

std::vector<std::string> PrefetchTest::calls_in(std::int64_t cycle) {
  // The "@" belongs to the suffix compared: cycle 5 looks for "@5", which "look@15" does not end
  // with.
  const std::string at = "@" + std::to_string(cycle);
  std::vector<std::string> names;
  for (const std::string& c : calls)
    if (c.size() > at.size() && c.compare(c.size() - at.size(), at.size(), at) == 0)
      names.push_back(c.substr(0, c.size() - at.size()));
  return names;
}

}  // namespace prefetch_test
