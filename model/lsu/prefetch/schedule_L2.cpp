// The L2 scheduling step: while the nest takes prefetches and the request
// port is free, the oldest request of the delta table goes to the L2 request
// path, or else the nearest wanted L2 touch of an awake stream whose touches
// are not stopped becomes a prefetch operation on a prefetch machine, routed
// like an L1 touch through the load pipe.
#include <algorithm>
#include <cstdio>
#include <limits>

#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/prefetch/prefetch.hpp"
#include "model/lsu/prefetch/touch_steps.hpp"
#include "model/lsu/prefetch/touch_tables.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace prefetch;
namespace ids = methods::mapper;
using U = std::uint64_t;

constexpr std::int64_t kStartLine = 150309;
constexpr std::int64_t kNestQueueLimit = 3;         // queued data prefetches above it hold touches back
constexpr std::int64_t kDeltaStream = 999;           // the stream of a touch of no PRQ stream
constexpr std::int64_t kDeltaKind = 5;
// Confirmations above which a sequential stream's touches carry the e-bit.
constexpr std::int64_t kEbitConfirms = kFourThreads ? 23 : 14;
// Cycles between table touches: nine with four threads, whose scheduler
// tries every cycle and sends them straight to the request path.
constexpr std::int64_t kL2TouchGap = kFourThreads ? 9 : 1;

// The pending delta request with the oldest stamp (the last of equal ones);
// -1 for none. Requests carry the cycle they were queued in, so the bound
// starts above every stamp: requests queued past cycle 2^32 - 1 are sent too.
std::int64_t oldest_delta_request(const L1Dcache& dc) {
  std::int64_t found = -1;
  U oldest = std::numeric_limits<U>::max();
  for (std::int64_t k = 0; k < std::ssize(dc.L2_delta_request_queue); ++k) {
    const L2_delta_request_queue_tag& q = dc.L2_delta_request_queue[k];
    if (q.valid != 1 || U(q.tstamp) > oldest) continue;
    oldest = U(q.tstamp);
    found = k;
  }
  return found;
}

// A delta request takes the scheduler's record with its own address words.
void take_delta_request(inst& rec, L2_delta_request_queue_tag& q) {
  q.valid = 0;
  rec.id = q.id;
  rec.addr = q.addr;
  rec.addr_b = q.addr_b;
  rec.xaddr_a = q.xaddr_a;
  rec.xaddr_b = q.xaddr_b;
  rec.xaddr_c = q.xaddr_c;
  rec.stream = kDeltaStream;
  rec.prefetch = kDeltaKind;
  rec.w = 0;
}

bool table_empty(const L1Dcache& dc) {
  for (const Count_tag& row : dc.L2_line_offsets)
    if (row.count != 0) return false;
  return true;
}

// The stream's first touch carries its marker when it is the touch at the
// marked offset, which uses the marker up.
std::int64_t first_touch_marker(L2_base_addr_tag& base, std::int64_t x) {
  if (base.first_L2_pre == 0 || base.first_L2_pre_num != x + 1) return 0;
  const std::int64_t marker = base.first_L2_pre;
  base.first_L2_pre = base.first_L2_pre_num = 0;
  return marker;
}

// The nearest touch the step may send, as nearest_touch finds it; a search
// that found none is not made again while the table is known to hold none.
template <class Sendable>
bool sendable_touch(const L1Dcache& dc, inst& rec, Sendable sendable) {
  if (NoSendableL2Touch::known(&dc)) {
    rec.x = kL2Rows;
    rec.y = kStreams;
    return false;
  }
  if (nearest_touch(dc.L2_offset, dc.L2_line_offsets, rec, sendable)) return true;
  NoSendableL2Touch::set(&dc);
  return false;
}

void print_table_head(const char* when) {
  std::fprintf(stderr, "L2 Touch Table: %s sending at %f\n", when, pass_time());
}

Task<> prefetch_schedule_L2(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& rec = *c.data<inst>();
  L1Dcache& dc = dcache_of(m);
  stat_& st = stat_of(m);
  const core& ci = *deref<core>(m.gps);
  switch (st.d_prefetch_select) {
    case 1: co_return;
    case 2: break;
    default: co_await fail(15, Line{kStartLine});
  }
  if (U(now()) < U(dc.L2_limit_tstmp)) {
    ++st.FDCP[59].count;
    co_return;
  }
  if (U(now()) == U(dc.dpf_pteg_req_time)) {
    ++st.FDCP[60].count;
    co_return;
  }
  if (ci.L3_prefetch_ok != 0 && ci.L3_prefetch_ok != 1) co_await fail(15, Line{150340});
  if (ci.L3_prefetch_ok == 0) co_return;
  rec.x = st.dq_prefetch_count;
  if (rec.x > kNestQueueLimit) {
    ++st.FDCP[62].count;
    co_return;
  }
  if (!kFourThreads && !any_machine_free(dc, TouchKind::kL2)) co_return;
  if (st.use_delta_table != 0) {
    rec.x = oldest_delta_request(dc);
    if (rec.x >= 0) {
      take_delta_request(rec, dc.L2_delta_request_queue[rec.x]);
      spawn_on_copy(ids::make_L2_request_inst, c.agent_data, c.object);
      co_return;
    }
  }
  const auto sendable = [&dc](std::int64_t y) {
    return awake(dc.tessel_prq[y]) && dc.tessel_prq[y].no_L2_touch == 0;
  };
  if (table_empty(dc) || !sendable_touch(dc, rec, sendable)) {
    ++st.FDCP[64].count;
    co_return;
  }
  const std::int64_t x = rec.x, y = rec.y;
  L2_base_addr_tag& base = dc.L2_base_addr[y];
  const Tessel_prq_tag& e = dc.tessel_prq[y];
  const L2_offset_tag& cell = dc.L2_offset[x][y];
  if (prq_gate(st, 3)) {
    std::fprintf(stderr, "L2 CHECK - scheduler send down a L2 touch for stream %d offset %d @ %f\n", as_int(y),
                 as_int(x + 1), pass_time());
    print_table_head("before");
    co_await call(methods::L1Dcache::look_at_L2_touch_table_ruvan_inst, m.dcache);
  }
  if (!touch_address(base, x, rec)) co_await fail(15, Line{base.stride == kLineStride ? 150633 : 150623});
  fill_from_stream(rec, base, e);
  clear_want(dc.L2_offset[x][y].want, dc.L2_line_offsets[x]);
  if (page_kills_touches(st)) {
    page_check_inputs(rec, e, base.addr);
    const std::int64_t crossing = co_await call(methods::L2cache::crosses_page_inst, m.L2);
    if (crossing < 0 || crossing > 3) co_await fail(15, Line{150666});
    if (crossing != 0) {
      ++st.FDCP[32].count;
      base.first_L2_pre = base.first_L2_pre_num = 0;
      if (prq_gate(st, 2))
        std::fprintf(stderr, "KILL L2 - crossed page, for stream %d addr %8x offset %2d @ t %f\n", as_int(y),
                     static_cast<unsigned>(rec.addr), as_int(x + 1), pass_time());
      co_return;
    }
  }
  rec.opcode_ext = first_touch_marker(base, x);
  rec.id = base.L1_id;
  rec.dtag = 4 * x * cell.clone;
  rec.gtag = cell.z;
  rec.stream = y;
  rec.inst_flags = 0;
  rec.prefetch = e.stream_confirms == 0 ? 6 : 5;
  if (e.stream_confirms > kEbitConfirms && base.stride == kLineStride) {
    rec.inst_flags |= 2;
    ++st.FDCP[113].count;
  }
  if (e.direction != 0 && e.direction != 1) co_await fail(15, Line{150729});
  if (e.direction == 1) rec.inst_flags |= 4;
  rec.L3addr = cell.L3addr;
  rec.touch_L3 = cell.touch_L3;
  rec.opcode = base.direction == 0 ? 2 * cell.clone : cell.clone;
  if constexpr (kFourThreads) {
    rec.myside = 2 * dc.next_L2_touch_side;
    dc.next_L2_touch_side = dc.next_L2_touch_side == 0 ? 1 : 0;
    rec.myslot = rec.myside;
  } else {
    co_await call(ids::set_prefetch_side_inst, c.object);
    rec.myslot = machine_for(dc, TouchKind::kL2);
    if (rec.myslot < 0) {
      std::fprintf(stderr, "L1_prefetch_machine no L2 free at %f\n", pass_time());
      java_exit(pass_time());
    }
  }
  prefetch_milestone(257, rec);
  ++st.FDCP[63].count;
  if constexpr (kFourThreads) {
    spawn_on_copy(ids::make_L2_request_inst, c.agent_data, c.object);
  } else {
    spawn_on_copy(ids::route_prefetches_inst, c.agent_data, c.object);
    claim_machine(dc, rec.myslot, TouchKind::kL2, y);
    dc.L1_send_time = now();
  }
  // The first send's gap counts from the model's start.
  st.FDCP[66].count += now() - std::max<std::int64_t>(dc.L2_limit_tstmp, st.model_start_t) + kL2TouchGap;
  ++st.FDCP[67].count;
  dc.L2_limit_tstmp = now() + kL2TouchGap;
  if (prq_gate(st, 3)) {
    print_table_head("after");
    co_await call(methods::L1Dcache::look_at_L2_touch_table_ruvan_inst, m.dcache);
  }
}

const bool defined = define_method<&prefetch_schedule_L2>(ids::prefetch_schedule_L2_inst, Line{kStartLine});

}  // namespace
}  // namespace model
