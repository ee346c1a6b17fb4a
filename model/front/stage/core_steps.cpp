// The core-wide steps thread 0's stage agent runs each cycle around the
// statistics step: the fetch turn, the rotation of the L1.5's
// instruction-touch slot, the delayed flushes and the delayed view of the
// load-miss queue.
#include <algorithm>
#include <bit>
#include <iterator>

#include "model/front/fetch/fetch_build.hpp"
#include "model/front/stage/stage.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l1d_receive/lmq_empty.hpp"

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

namespace {

// The entries in use, bit k for entry k: in each slot of the delay ring, as
// the slot was last written, and in the view. The view's one writer keeps
// them; for a cache it has not seen (by creation serial) every entry is
// marked. A slot's copy of an entry outside its mark is never read.
struct LmqViewMarks {
  std::int32_t serial = 0;
  std::uint32_t ring[kLmqRing];
  std::uint32_t view;
};
LmqViewMarks view_marks;

constexpr std::uint32_t kAllLmq = std::uint32_t(~std::uint64_t{0} >> (64 - kLmq));
static_assert(kLmq <= 32, "a mark holds an entry a bit");

}  // namespace

// The view's one reader, the decode selection, skips every entry not in use,
// so only the entries in use are copied into the ring and out of it, and an
// entry that leaves the view has only its using_ cleared. The receive agent's
// mark bounds the entries in use now.
void delay_lmq_view(fetch::Unit& u) {
  L1Dcache& dc = *u.dcache;
  LmqViewMarks& marks = view_marks;
  if (serial_of(&dc) != marks.serial) {
    marks.serial = serial_of(&dc);
    std::fill(std::begin(marks.ring), std::end(marks.ring), kAllLmq);
    marks.view = kAllLmq;
  }
  const std::int64_t d = dc.delay_lmq_info;
  // The cycle and both ring slots, once: the stores below would make the
  // compiler read them again for every entry.
  const std::int64_t n = now();
  const std::int64_t in = ring_index(n + d, kLmqRing);
  const std::int64_t out = ring_index(n, kLmqRing);
  std::uint32_t used = 0;
  for (std::uint32_t m = nest_return::LmqInUse::maybe(&dc) & kAllLmq; m != 0; m &= m - 1) {
    const int i = std::countr_zero(m);
    const LMQ_tag& q = dc.LMQ[i];
    if (q.using_ == 0) continue;
    dc.tLMQ[i][in] = {.using_ = q.using_,
                      .prefetched = q.prefetched,
                      .nest_status = q.nest_status,
                      .nest_status_t = q.nest_status_t + d,
                      .trace_lmq = q.trace_lmq};
    used |= std::uint32_t{1} << i;
  }
  marks.ring[in] = used;
  const std::uint32_t shown = marks.ring[out];
  for (std::uint32_t m = shown | marks.view; m != 0; m &= m - 1) {
    const int i = std::countr_zero(m);
    if ((shown >> i & 1) != 0)
      dc.dLMQ[i] = dc.tLMQ[i][out];
    else
      dc.dLMQ[i].using_ = 0;
  }
  marks.view = shown;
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
