// The mapper's questions to every thread's fetch unit about outstanding
// instruction requests: whether one covers a set (the lowest thread with a
// covering request answers), the census of all threads' requests and the
// kill of one thread's oldest prefetch. The thread asked is r.x.
#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/front/fetch/fetch_callees.hpp"
#include "model/inventory/built_steps.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr std::int64_t kNotCovered = 4;
constexpr std::int64_t kLastCode = 6;

Task<std::int64_t> check_ifu_cg_hold(Ctx c) {
  mapper& map = *c.self<mapper>();
  ref& r = *c.data<ref>();
  for (r.x = 0; r.x < map.the_real_number_of_traces; ++r.x) {
    const std::int64_t code =
        co_await call_built<methods::ifetch_unit::check_ifu_cg_ref, &check_ifu_cg>(c, map.traces[r.x].ifu);
    if (code < 0 || code > kLastCode) co_await fail(15, Line{__LINE__});
    if (code != kNotCovered) co_return code;
  }
  co_return kNotCovered;
}

// Afterwards r.a counts the outstanding demand requests, r.b the
// prefetches, r.c is the oldest prefetch's request cycle and r.v its thread.
Task<> check_ifu_req(Ctx c) {
  mapper& map = *c.self<mapper>();
  ref& r = *c.data<ref>();
  r.a = r.b = r.c = r.v = 0;
  for (r.x = 0; r.x < map.the_real_number_of_traces; ++r.x)
    co_await call(methods::ifetch_unit::check_ifux_req_ref, map.traces[r.x].ifu);
}

Task<> kill_ifu_req(Ctx c) {
  mapper& map = *c.self<mapper>();
  ref& r = *c.data<ref>();
  if (r.x < 0 || r.x >= map.the_real_number_of_traces) co_await fail(15, Line{__LINE__});
  co_await call(methods::ifetch_unit::kill_ifux_req_ref, map.traces[r.x].ifu);
}

const bool defined = define_method<&check_ifu_cg_hold>(methods::mapper::check_ifu_cg_hold_ref) &&
                     define_method<&check_ifu_req>(methods::mapper::check_ifu_req_ref) &&
                     define_method<&kill_ifu_req>(methods::mapper::kill_ifu_req_ref);

}  // namespace
}  // namespace model
