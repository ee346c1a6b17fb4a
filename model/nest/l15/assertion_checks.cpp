// A consistency check of the stage-3 read against the array slots two cycles
// ahead, for debugging; the model does not run it.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l15/l15.hpp"

namespace model::l15 {
namespace {

using namespace kernel;

// Returns true when the stage-3 slot is empty or when all the conditions hold, and otherwise
// prints one line to stderr and returns false. The read's address picks its own interleave and 1 -
// b the other, so slots of both are checked. The bound is inclusive: at cycle 100 a ready time of
// 102 holds and 103 fails.
bool assertion_checks(Ctx c) {
  auto* g = c.self<gps>();
  const Request_tag& read = g->stage3_L1_5[0];
  if (read.cmd == 0) return true;
  const Cycle t2 = cycle() + 2;
  const std::int64_t b = interleave(read.addr);
  const L1_5_cache_t_tag (&own)[2] = g->L1_5_cache_t[b];
  const L1_5_cache_t_tag (&far)[2] = g->L1_5_cache_t[1 - b];
  const struct {
    bool holds;
    const char* message;
  } checks[] = {
      {u(own[0].ready_time) <= t2, "stage3 read assert 1 fail id %d t %f \n"},
      {u(own[0].ready_time_disp) <= t2, "stage3 read  assert 2 fail id %d t %f \n"},
      {u(own[1].ready_time) <= t2, "stage3 read  assert 3 fail id %d t %f \n"},
      {u(far[0].ready_time) <= t2, "stage3 read  assert 6 fail id %d t %f \n"},
      {u(far[0].ready_time_disp) <= t2, "stage3 read  assert 9 fail id %d t %f \n"},
  };
  // Only the first failing row is reported; each message must take an int and then a double.
  for (const auto& check : checks)
    if (!check.holds) {
      std::fprintf(stderr, check.message, static_cast<int>(read.request_id), pass_time());
      return false;
    }
  return true;
}

const bool defined = define_method<&assertion_checks>(methods::gps::assertion_checks_gpsctrlx);

}  // namespace
}  // namespace model::l15
