// The core-wide steps thread 0's stage agent runs each cycle around the
// statistics step: the fetch turn, the rotation of the L1.5's
// instruction-touch slot, the delayed flushes and the delayed view of the
// load-miss queue.
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/stage/stage.hpp"
#include "model/inventory/steps.hpp"

namespace model::stage {

using namespace kernel;
using fetch::kBuild;
using fetch::kLmq;
using fetch::now;

namespace {

constexpr std::int64_t kTouchPeriod = 1024;
constexpr std::int64_t kTouchIdle = 999999999;
constexpr std::int64_t kLmqRing = std::extent_v<decltype(L1Dcache::tLMQ), 1>;

void mark_fetch_turn(fetch::Unit& u) {
  if constexpr (kBuild.fetch_turn_pattern >= 0) {
    std::int64_t k = 0;
    if constexpr (kBuild.fetch_turn_pattern > 0)
      k = u.cmpl->smt_ifetch_cycle_pattern[ring_index(now() + u.cmpl->ifar_start_offset, kBuild.fetch_turn_pattern)]
              .thread;
    u.st->trace_ifetch_time[k].xt = now();
  }
}

}  // namespace

void start_core_steps(fetch::Unit& u) {
  mark_fetch_turn(u);
  u.cmpl->logjam = 0;
}

void rotate_touch_slot(fetch::Unit& u) {
  if (!kBuild.touch_rotation || ring_index(now(), kTouchPeriod) != 0) return;
  gps& nest = *deref<gps>(u.ifu->newgps);
  for (L1_5_ifu_touch_tag& e : nest.L1_5_ifu_touch) e.xt = kTouchIdle;
  nest.cosk_ifu_touch_tr = ring_index(nest.cosk_ifu_touch_tr + 1, kBuild.threads);
  nest.L1_5_ifu_touch[nest.cosk_ifu_touch_tr].xt = 0;
}

void delay_lmq_view(fetch::Unit& u) {
  L1Dcache& dc = *u.dcache;
  const std::int64_t d = dc.delay_lmq_info;
  // The cycle and both ring slots, once: the stores below would make the
  // compiler read them again for every entry.
  const std::int64_t n = now();
  const std::int64_t in = ring_index(n + d, kLmqRing);
  const std::int64_t out = ring_index(n, kLmqRing);
  for (std::int64_t i = 0; i < kLmq; ++i) {
    const LMQ_tag& q = dc.LMQ[i];
    dc.tLMQ[i][in] = {.using_ = q.using_,
                      .prefetched = q.prefetched,
                      .nest_status = q.nest_status,
                      .nest_status_t = q.nest_status_t + d,
                      .trace_lmq = q.trace_lmq};
    dc.dLMQ[i] = dc.tLMQ[i][out];
  }
  for (std::size_t k = 0; k < std::size(dc.eratmiss_t); ++k)
    if (dc.eratmiss_t[k].xt == n) dc.eratmiss_d[k].xt = n;
}

Task<> inspect_delayed_flushes(Ctx c) {
  fetch::Unit u(c.object);
  ctrl& d = *c.data<ctrl>();
  d.abcd = 0;
  co_await call(methods::mapper::inspect_delayed_flushing_ctrl, u.ifu->cmpl);
  switch (u.cmpl->threads_flushed_alg) {
    case 0:
      break;
    case 1:
      d.abcd = 1;
      co_await call(methods::mapper::inspect_delayed_flushing_ctrl, u.ifu->cmpl);
      break;
    default:
      co_await fail(15, Line{kBadFlushAlgorithm});
  }
}

}  // namespace model::stage
