// Methods of the decode cache that no agent of the model calls: recording a
// short straight-line path from the trace ring, walking a recorded path again,
// loading a path's first operations into a decode buffer, the flush that a
// backward branch out of a path needs, and the statistics of the paths' use.
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/common/group_wait.hpp"
#include "model/common/operation.hpp"
#include "model/front/decode/decode_support.hpp"
#include "model/inventory/steps.hpp"
#include "support/fatal/java_exit.hpp"
#include "support/fetch_groups/lookup_writes.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace decode;

inline constexpr int kLoadedOps = 10;
inline constexpr int kCountedLengths = 48;  // longer paths count in the two columns after them
inline constexpr int kInUseColumns = 60;    // the in-use half of a thread's row
inline constexpr int kFlushRecords = static_cast<int>(std::extent_v<decltype(mapper::flush)>);
inline constexpr int kPaths = static_cast<int>(std::extent_v<decltype(ifetch_unit::decode_cache)>);
inline constexpr int kStatRows = static_cast<int>(std::extent_v<decltype(stat_::decode_cache)>);
inline constexpr int kPathInsts = 20;
inline constexpr std::int64_t kLinkRegister = 300;
inline constexpr int kWalkedColumn = 55, kOrigin4Column = 58, kOrigin5Column = 118;

// Adds to a column of the path statistics in the thread's row and in the
// all-threads row; false when a row lies outside the table.
bool count_path(stat_& st, std::int64_t thread, std::int64_t column, std::int64_t by) {
  const std::int64_t all = all_threads_row();
  if (thread < 0 || thread >= kStatRows || all < 0 || all >= kStatRows) return false;
  for (const std::int64_t row : {thread, all})
    st.decode_cache[row][column / kInUseColumns][column % kInUseColumns].count += by;
  return true;
}

// The walk over the trace ring from the path's start: the first operations,
// one at a time, while the ring's ids are consecutive; a break ends the run
// with the walk's overflow line.
class PathWalk {
 public:
  PathWalk(ifetch_unit& u, ctrl& d, const char* overflow)
      : tr_(ring_of(u)), u_(u), d_(d), overflow_(overflow), last_(u.decode_cache_start_id) {}

  Inst_tag& next() {
    for (;;) {
      d_.x = last_ + 1;
      d_.y = ring_index(d_.x, ring::kSlots);
      Inst_tag& r = tr_.I[d_.y];
      if (r.id != d_.x) {
        std::fprintf(stderr, overflow_, static_cast<int>(d_.x), static_cast<int>(d_.y), static_cast<int>(r.id),
                     static_cast<int>(d_.u), static_cast<int>(last_), pass_time());
        u_.decode_cache_flush_id = 888000000;
        java_exit(pass_time());
      }
      last_ = d_.x;
      if (r.expand_seq == 1) return r;
    }
  }

 private:
  trace_read& tr_;
  ifetch_unit& u_;
  ctrl& d_;
  const char* overflow_;
  std::int64_t last_;
};

bool uses_link_register(const Inst_tag& r) {
  return r.reg_read_A == kLinkRegister || r.reg_read_B == kLinkRegister || r.reg_write_A == kLinkRegister ||
         r.reg_write_B == kLinkRegister;
}

// A branch that may stand in a path: not the path's second, no indirect or
// unconditional form beyond type 3, no link-register use.
bool path_branch(const Inst_tag& r, std::int64_t branches) {
  return !(r.br_type == 2 && r.priori == 4) && r.br_type <= 3 && branches == 0 && !uses_link_register(r);
}

// Records path u: up to 20 instructions from the start on the same data
// address translation, with at most one branch, and not past a millicoded
// instruction.
bool redefine_path(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  if (d->u < 0 || d->u >= kPaths) {
    kernel::fail_body(15, here().value);
    return false;
  }
  Decode_cache_tag& p = u->decode_cache[d->u];
  PathWalk walk(*u, *d, " re-trace_read_to_ifar oveflow : id %d mod %d actual id %8d path %d last id %d time %f \n");
  const Inst_tag* r = &walk.next();
  p.addr00 = p.addr10 = r->iaddr;
  p.addr01 = p.addr11 = r->iaddr_d;
  p.tstamp = static_cast<std::int64_t>(cycle());
  p.num_branches = p.num_insts = p.br[0].addr_br = 0;
  u->decode_cache_active = 1;
  d->j = d->dummy4 = 0;
  for (;; r = &walk.next()) {
    if (r->expand_type == 1 || d->j > kPathInsts - 1 || r->iaddr_d != p.addr01) u->decode_cache_active = 0;
    if (r->br_type > 1 && u->decode_cache_active == 1) {
      if (!path_branch(*r, d->dummy4)) {
        u->decode_cache_active = 0;
      } else {
        p.br[0] = {r->iaddr, r->actually_taken, r->target_addr};
        d->dummy4 += 1;
        p.num_branches = d->dummy4;
      }
    }
    if (u->decode_cache_active != 1) break;
    d->j += 1;
    p.addr10 = r->iaddr;
    p.addr11 = r->iaddr_d;
    p.num_insts += 1;
  }
  u->decode_cache_active = 2;
  return true;
}

// Shifts the deferred zeros of the fetch history into the cycle's entry.
void shift_in_deferred(ifetch_unit& u) {
  std::int64_t& pattern = u.ghist[cycle() % 4].pat;
  for (; u.pad_ghv_cosk > 0; u.pad_ghv_cosk -= 1)
    pattern = static_cast<std::int64_t>(static_cast<std::uint64_t>(pattern) << 1);
  u.pad_ghv_cosk = 0;
}

// Why a walk stops at an instruction: 1 past the end of a path without a
// branch, 2 at a branch, 3 at a millicoded instruction; 0 goes on.
std::int64_t stop_reason(const Decode_cache_tag& p, const Inst_tag& r) {
  if (p.num_branches == 0 && r.iaddr > p.addr10) return 1;
  if (r.br_type > 1) return 2;
  if (r.expand_type == 1) return 3;
  return 0;
}

// Walks path u again from its start, keeping the fetch history, and ends it
// at the first instruction that stops the walk.
bool trace_read_to_ifar(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  stat_& st = *deref<stat_>(u->stat_);
  if (d->u < 0 || d->u >= kPaths) {
    kernel::fail_body(15, here().value);
    return false;
  }
  Decode_cache_tag& p = u->decode_cache[d->u];
  PathWalk walk(*u, *d, " trace_read_to_ifar oveflow : id %d mod %d actual id %8d path %d last id %d time %f \n");
  const Inst_tag* r = &walk.next();
  if (r->iaddr != p.addr00) {
    std::fprintf(stderr, " trace_read_to_ifar: id %d mod %d iaddr %8x path %d ne path addr %8x time %f \n",
                 static_cast<int>(d->x), static_cast<int>(d->y), static_cast<unsigned>(r->iaddr),
                 static_cast<int>(d->u), static_cast<unsigned>(p.addr00), pass_time());
    java_exit(pass_time());
  }
  if (p.origin != 4 && p.origin != 5) {
    kernel::fail_body(15, here().value);
    return false;
  }
  if (!count_path(st, u->trace_if, p.origin == 5 ? kOrigin5Column : kOrigin4Column, 1)) {
    kernel::fail_body(15, here().value);
    return false;
  }
  d->j = 0;
  for (; (d->abcd = stop_reason(p, *r)) == 0; r = &walk.next()) {
    d->j += 1;
    if (((r->iaddr >> 2) & 7) == 7) u->pad_ghv_cosk += 1;
    if (((r->iaddr >> 2) & 31) == 31) shift_in_deferred(*u);
  }
  p.end_id = d->x;
  p.num_insts = d->j;
  p.num_branches = 0;
  u->decode_cache_flush_id = d->x;
  if (!count_path(st, u->trace_if, kWalkedColumn, 1)) {
    kernel::fail_body(15, here().value);
    return false;
  }
  if (d->abcd != 1) p.addr10 = r->iaddr - 4;
  return true;
}

// Copies the first operations of the instructions after the path's start
// into buffer 0; 0 when the path ended at a backward branch.
bool setup_decode_buf(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  if (u->backward_br_end == 1) return false;
  if (u->backward_br_end != 0) {
    kernel::fail_body(15, here().value);
    return false;
  }
  u->decode_count = 0;
  Decode_buf_save0_tag& b = u->decode_buf[0];
  b.valid_time = static_cast<std::int64_t>(cycle());
  b.origin = b.guess_taken = b.duble = 0;
  fetch_group::lookup_inputs_written(u->trace_if);
  trace_read& tr = ring_of(*u);
  std::int64_t x = u->decode_cache_start_id + 1;
  for (int copied = 0, seen = 0; copied < kLoadedOps; ++x, ++seen) {
    if (seen == ring::kSlots) {  // a ring without ten first operations
      kernel::fail_body(15, here().value);
      return false;
    }
    const Inst_tag& r = tr.I[ring_index(x, ring::kSlots)];
    if (r.expand_seq == 1) b.inst[copied++] = r;
  }
  tr.head_count = x;
  return true;
}

// Flushes after the branch whose id the caller gives in dummy and refetches.
bool error_backward_br(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  const std::int64_t t = u->trace_if;
  if (t < 0 || t >= kFlushRecords) {
    kernel::fail_body(15, here().value);
    return false;
  }
  const auto now = static_cast<std::int64_t>(cycle());
  u->decode_cache_hold_ifar = 0;
  Flush_tag& f = deref<mapper>(u->cmpl)->flush[t];
  f.id = c.data<ctrl>()->dummy - 1;
  f.on = 1;
  wake_flushed_waiters(*deref<mapper>(u->cmpl), t);
  u->pending_BHT_redirect = u->decode_state = u->btcalc_state = 0;
  u->fetch_state = 6;
  u->stage_state = 1;
  u->type_of_flush = 57;
  stat_& st = *deref<stat_>(u->stat_);
  st.flush_ifetching[t].xtime = now;
  st.decoder[t].flx_origin_time = now;
  return true;
}

// A path's length while recording (columns 0 ..) or in use (60 ..), in the
// thread's row and the all-threads row.
bool update_decode_cache_stats(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  stat_& st = *deref<stat_>(u->stat_);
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
      kernel::fail_body(15, here().value);
      return false;
  }
  if (n < 0) {
    kernel::fail_body(15, here().value);
    return false;
  }
  const bool counted = n < kCountedLengths ? count_path(st, d->y, first + n, 1)
                                           : count_path(st, d->y, first + kCountedLengths, 1) &&
                                                 count_path(st, d->y, first + kCountedLengths + 1, n);
  if (!counted) {
    kernel::fail_body(15, here().value);
    return false;
  }
  return true;
}

const bool defined =
    define_method<&redefine_path>(methods::ifetch_unit::redefine_path_ctrl) &&
    define_method<&trace_read_to_ifar>(methods::ifetch_unit::trace_read_to_ifar_ctrl) &&
    define_method<&setup_decode_buf>(methods::ifetch_unit::setup_decode_buf_ctrl) &&
    define_method<&error_backward_br>(methods::ifetch_unit::error_backward_br_ctrl) &&
    define_method<&update_decode_cache_stats>(methods::ifetch_unit::update_decode_cache_stats_ctrl);

}  // namespace
}  // namespace model
