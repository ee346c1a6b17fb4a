// Methods of the decode cache that no agent of the model calls: loading a
// recorded path's first operations into a decode buffer, the flush that a
// backward branch out of a path needs, and the statistics of the paths' use.
#include <type_traits>

#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/front/decode/decode_support.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace decode;

inline constexpr int kLoadedOps = 10;
inline constexpr int kCountedLengths = 48;  // longer paths count in the two columns after them
inline constexpr int kInUseColumns = 60;    // the in-use half of a thread's row
inline constexpr int kFlushRecords = static_cast<int>(std::extent_v<decltype(mapper::flush)>);

// Copies the first operations of the instructions after the path's start
// into buffer 0; 0 when the path ended at a backward branch.
Task<bool> setup_decode_buf(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  if (u->backward_br_end == 1) co_return false;
  if (u->backward_br_end != 0) co_await fail(15, here());
  u->decode_count = 0;
  Decode_buf_save0_tag& b = u->decode_buf[0];
  b.valid_time = static_cast<std::int64_t>(cycle());
  b.origin = b.guess_taken = b.duble = 0;
  trace_read& tr = ring_of(*u);
  std::int64_t x = u->decode_cache_start_id + 1;
  for (int copied = 0, seen = 0; copied < kLoadedOps; ++x, ++seen) {
    if (seen == ring::kSlots) co_await fail(15, here());  // a ring without ten first operations
    const Inst_tag& r = tr.I[ring_index(x, ring::kSlots)];
    if (r.expand_seq == 1) b.inst[copied++] = r;
  }
  tr.head_count = x;
  co_return true;
}

// Flushes after the branch whose id the caller gives in dummy and refetches.
Task<bool> error_backward_br(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  const std::int64_t t = u->trace_if;
  if (t < 0 || t >= kFlushRecords) co_await fail(15, here());
  const auto now = static_cast<std::int64_t>(cycle());
  u->decode_cache_hold_ifar = 0;
  Flush_tag& f = deref<mapper>(u->cmpl)->flush[t];
  f.id = c.data<ctrl>()->dummy - 1;
  f.on = 1;
  u->pending_BHT_redirect = u->decode_state = u->btcalc_state = 0;
  u->fetch_state = 6;
  u->stage_state = 1;
  u->type_of_flush = 57;
  stat_& st = *deref<stat_>(u->stat_);
  st.flush_ifetching[t].xtime = now;
  st.decoder[t].flx_origin_time = now;
  co_return true;
}

// A path's length while recording (columns 0 ..) or in use (60 ..), in the
// thread's row and the all-threads row.
Task<bool> update_decode_cache_stats(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  auto& rows = deref<stat_>(u->stat_)->decode_cache;
  d->y = u->trace_if;
  std::int64_t n = 0, first = 0;
  switch (u->decode_cache_active) {
    case 1:
      n = u->decode_cache_count;
      break;
    case 2:
      n = u->decode_cache_count_use;
      first = kInUseColumns;
      break;
    default:
      co_await fail(15, here());
  }
  const std::int64_t all = all_threads_row();
  const std::int64_t row_count = static_cast<std::int64_t>(std::extent_v<decltype(stat_::decode_cache)>);
  if (n < 0 || d->y < 0 || d->y >= row_count || all < 0 || all >= row_count) co_await fail(15, here());
  auto add = [&rows](std::int64_t row, std::int64_t column, std::int64_t by) {
    rows[row][column / kInUseColumns][column % kInUseColumns].count += by;
  };
  for (const std::int64_t row : {d->y, all}) {
    if (n < kCountedLengths) {
      add(row, first + n, 1);
    } else {
      add(row, first + kCountedLengths, 1);
      add(row, first + kCountedLengths + 1, n);
    }
  }
  co_return true;
}

const bool defined =
    define_method<&setup_decode_buf>(methods::ifetch_unit::setup_decode_buf_ctrl) &&
    define_method<&error_backward_br>(methods::ifetch_unit::error_backward_br_ctrl) &&
    define_method<&update_decode_cache_stats>(methods::ifetch_unit::update_decode_cache_stats_ctrl);

}  // namespace
}  // namespace model
