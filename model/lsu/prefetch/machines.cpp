// The four L1 prefetch machines limit how many prefetch operations of the
// scheduling steps are in flight; a finished operation frees its machine
// after the drop delay of its kind. Also the small services the scheduling
// steps and the stream update call: the side a stream's touches go to, the
// removal of a stream from the allocation stages, and their print.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/prefetch/prefetch.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace prefetch;
namespace ids = methods::mapper;

// An agent on a copy of the finished prefetch operation's record.
Task<> drop_prefetch_machine(Ctx c) {
  inst& op = *c.data<inst>();
  L1Dcache& dc = dcache_of(*c.self<mapper>());
  constexpr std::int64_t kLastL1Kind = 4;
  const std::int64_t delay =
      op.prefetch <= kLastL1Kind ? dc.tessel_delay_drop_scratch_L1_dyn : dc.tessel_delay_drop_scratch_L2_dyn;
  op.y = delay > 0 ? delay : 0;
  if (op.y > 0) co_await wait_for(op.y);
  prefetch_milestone(262, op);
  if (op.myslot < 0 || op.myslot >= kMachines) co_await fail(15, here());
  --dc.L1_prefetch_machine[op.myslot].count;
}

// myside := the side of candidate stream y's thread group (two per group but
// in the four-thread core).
void set_prefetch_side(Ctx c) {
  inst& rec = *c.data<inst>();
  const L1Dcache& dc = dcache_of(*c.self<mapper>());
  if (!is_stream(rec.y)) return fail_body(15, here().value);
  const std::int64_t group = dc.tessel_prq[rec.y].last_trace_grup;
  rec.myside = kFourThreads ? group : 2 * group;
}

// Every allocation stage that holds the caller's stream is emptied.
void check_prq_alloc(Ctx c) {
  const std::int64_t stream = c.data<inst>()->stream;
  L1Dcache& dc = dcache_of(*c.self<mapper>());
  for (auto& side : dc.tessel_prq_allocate)
    for (int stage = 2; stage >= 0; --stage)
      if (side[stage].stream_id == stream) side[stage].stream_id = kStreams;
}

void print_prq_alloc_stage(Ctx c) {
  const L1Dcache& dc = dcache_of(*c.self<mapper>());
  std::fprintf(stderr, "PRQ_ALLOC state at time %5f:", pass_time());
  for (int side = 0; side < 2; ++side) {
    std::fprintf(stderr, " side %d (", side);
    for (int stage = 0; stage < 3; ++stage)
      std::fprintf(stderr, "%sstage %d->%d", stage == 0 ? "" : ", ", stage,
                   static_cast<int>(dc.tessel_prq_allocate[side][stage].stream_id));
    std::fprintf(stderr, ") ");
  }
  std::fprintf(stderr, "\n");
  std::fflush(stderr);
}

const bool defined = define_method<&drop_prefetch_machine>(ids::drop_prefetch_machine_inst, Line{149961}) &&
                     define_method<&set_prefetch_side>(ids::set_prefetch_side_inst, Line{149891}) &&
                     define_method<&check_prq_alloc>(ids::check_prq_alloc_inst, Line{147743}) &&
                     define_method<&print_prq_alloc_stage>(ids::print_prq_alloc_stage_inst, Line{151462});

}  // namespace
}  // namespace model
