// The waits of an L1I access: for the thread's turn at the fetch port and
// for a number of cycles. A flush of the thread's fetch in a waited cycle
// ends the access agent from inside the wait.
#include "kernel/method.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace fetch;

constexpr std::int64_t kFlushedMark = 500;

Task<> spin_till_my_turn(Ctx c) {
  Unit u(c.object);
  ref& r = *c.data<ref>();
  while (!u.fetch_turn()) {
    co_await wait_for(1);
    if (u.flushed_now()) {
      ++u.st->IC[r.wg][r.branch_taken][19].count;
      fetch_milestone(kFlushedMark, u.t, r.fetch_id);
      co_await end_agent();
    }
  }
}

Task<> thread_wait_x(Ctx c) {
  Unit u(c.object);
  ref& r = *c.data<ref>();
  while (r.x > 0) {
    co_await wait_for(1);
    if (u.flushed_now()) {
      fetch_milestone(kFlushedMark, u.t, r.fetch_id);
      co_await end_agent();
    }
    --r.x;
  }
}

const bool defined = define_method<&spin_till_my_turn>(methods::ifetch_unit::spin_till_my_turn_ref) &&
                     define_method<&thread_wait_x>(methods::ifetch_unit::thread_wait_x_ref);

}  // namespace
}  // namespace model
