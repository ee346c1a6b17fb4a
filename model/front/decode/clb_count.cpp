// The quartets the thread's decode buffers hold at the end of a decode cycle,
// and the hold it puts on staging when they fill the cache-line buffers.
#include "kernel/method.hpp"
#include "model/front/decode/decode_callees.hpp"
#include "model/front/decode/decode_support.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/front/fetch/used_buffers.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace decode;

}  // namespace

void update_clb_count(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  auto* st = deref<stat_>(u->stat_);
  auto* map = deref<mapper>(u->mapper);
  const auto now = static_cast<std::int64_t>(cycle());
  // The walk runs every cycle for every thread over the few buffers in use,
  // summed in locals (the ctrl record's words would be stored at every step).
  std::int64_t quartets = 0;
  std::int64_t strobe = 0;
  fetch::UsedBuffers::walk(*u, [&](const Decode_buf_save0_tag& b) {
    if (b.valid_time > 0 && b.valid_time <= now) quartets += b.quartets_used;
    if (b.quartets_used != 0 && b.valid_time == now) strobe = 1;  // a buffer became valid this cycle
  });
  d->x = quartets;
  d->y = strobe;
  Clb_count_tag& entry = u->clb_count[fetch::cycle_slot(now, 4)];
  entry.clbs = d->x;
  entry.strobe = d->y;
  const std::int64_t t = u->trace_if;
  d->u = st->wg_if[t].x;
  if (d->u != 0 && d->u != 1) return kernel::fail_body(15, here().value);
  st->DS_CLB[t][d->u][d->x < 15 ? d->x : 15].count += 1;
  map->ds_total_clb_count += d->x;
  const std::int64_t held = entry.clbs;
  if (held >= 4 || (held == 3 && entry.strobe == 1)) {
    u->decoder_clb_hold = 1;
    d->x = held;
  } else {
    u->decoder_clb_hold = 0;
  }
}

namespace {

const bool defined = define_method<&update_clb_count>(methods::ifetch_unit::update_clb_count_ctrl);

}  // namespace
}  // namespace model
