// The delta table: for ten load instructions (told apart by address) the
// granules at which they reached stream allocation, as lists newest first in
// a circle of 1024 slots. When an instruction's newest two address steps
// repeat an earlier pair of its steps, the steps that followed that pair are
// queued as L2 requests, one cycle apart.
#include "model/lsu/prefetch/delta_table.hpp"

#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/prefetch/prefetch.hpp"

namespace model::prefetch {
namespace {

using namespace kernel;
using U = std::uint64_t;

constexpr std::int64_t kNoEntry = 1000000;  // the end of a list
constexpr std::int64_t kSlots = std::extent_v<decltype(L1Dcache::delta_table)>;
constexpr std::int64_t kSteps = std::extent_v<decltype(fx_unit::temp_delta)>;
constexpr std::int64_t kShortestHistory = 5;  // steps an instruction needs before it is searched

bool is_slot(std::int64_t v) { return v >= 0 && v < kSlots; }

bool same_step(const Temp_delta_tag& a, const Temp_delta_tag& b) { return a.stride == b.stride && a.dir == b.dir; }

// The step from granule `older` to granule `newer`: dir 0 when the newer
// one is the higher.
Temp_delta_tag step_between(std::int64_t older, std::int64_t newer) {
  return older < newer ? Temp_delta_tag{newer - older, 0, 0} : Temp_delta_tag{older - newer, 1, 0};
}

// Slot h is written next: its old entry leaves every list that leads to it.
void free_slot(L1Dcache& dc, std::int64_t h) {
  if (dc.delta_table[h].valid == 0) return;
  dc.delta_table[h].valid = 0;
  for (Delta_table_tag& d : dc.delta_table)
    if (d.valid != 0 && d.next == h) d.next = kNoEntry;
}

// The index entry of the least recently installed instruction, the later of
// equal ones.
Delta_index_table_tag& oldest_instruction(L1Dcache& dc) {
  Delta_index_table_tag* oldest = &dc.delta_index_table[0];
  for (Delta_index_table_tag& k : dc.delta_index_table)
    if (static_cast<U>(k.tstamp) <= static_cast<U>(oldest->tstamp)) oldest = &k;
  return *oldest;
}

// The instruction's steps, newest first, from slot h down its list; their
// number.
std::int64_t collect_steps(fx_unit& u, const L1Dcache& dc, std::int64_t h) {
  for (Temp_delta_tag& d : u.temp_delta) d.stride = d.dir = 0;
  std::int64_t prev = dc.delta_table[h].addr_del;
  std::int64_t n = 0;
  for (std::int64_t e = dc.delta_table[h].next; n < kSteps && is_slot(e); e = dc.delta_table[e].next) {
    const std::int64_t older = dc.delta_table[e].addr_del;
    u.temp_delta[n] = step_between(older, prev);
    u.temp_delta[n].index = e;
    prev = older;
    ++n;
  }
  return n;
}

// The k at which the newest pair of steps was seen before; 0 for none.
std::int64_t earlier_pair(const fx_unit& u) {
  const auto& d = u.temp_delta;
  for (std::int64_t k = 1; k + 1 < kSteps; ++k)
    if (same_step(d[k], d[0]) && same_step(d[k + 1], d[1])) return k;
  return 0;
}

void print_steps(const stat_& st, const fx_unit& u, const inst& load, std::int64_t k) {
  if (!prq_gate(st, 2)) return;
  std::fprintf(stderr, "MATCH DELTA TABLE - id %d trace %d, matched on stride %d and %d at %f\n", as_int(load.id),
               as_int(load.trace), as_int(k), as_int(k + 1), pass_time());
  for (std::int64_t j = 0; j < kSteps && u.temp_delta[j].stride != 0; ++j)
    std::fprintf(stderr, "%d-%d/%d, ", as_int(j), as_int(u.temp_delta[j].dir), as_int(u.temp_delta[j].stride));
  std::fprintf(stderr, "\n");
}

L2_delta_request_queue_tag* free_request(L1Dcache& dc) {
  for (L2_delta_request_queue_tag& q : dc.L2_delta_request_queue)
    if (q.valid == 0) return &q;
  return nullptr;
}

// Requests for the steps D(k-1) down to D0 that followed the earlier pair, at
// most use_delta_table of them; w: the last attempt, or use_delta_table when
// that cut the attempts short.
void queue_requests(L1Dcache& dc, stat_& st, const fx_unit& u, inst& load, std::int64_t k) {
  std::int64_t a = load.addr & 0xffffff80, x = load.xaddr_a & 0xffffff80;
  for (load.w = 0, load.y = k - 1;; ++load.w, --load.y) {
    if (L2_delta_request_queue_tag* q = free_request(dc); q == nullptr) {
      ++st.FDCP[108].count;
    } else {
      ++st.FDCP[107].count;
      const Temp_delta_tag& d = u.temp_delta[load.y];
      const std::int64_t move = (d.dir == 1 ? -32 : 32) * d.stride;
      a = (a + move) & 0xffffffff;
      x = (x + move) & 0xffffffff;
      *q = {1, now() + load.w, load.id, load.trace, a, load.addr_b, x, load.xaddr_b, load.xaddr_c};
      if (prq_gate(st, 2))
        std::fprintf(stderr, "DELTA TABLE L2 REQ - id %d trace %d queing L2 req addr %8x y %d w %d at %f\n",
                     as_int(load.id), as_int(load.trace), static_cast<unsigned>(a), as_int(load.y), as_int(load.w),
                     pass_time());
    }
    if (load.y == 0) return;
    if (load.w + 1 == st.use_delta_table) {
      load.w = st.use_delta_table;
      return;
    }
  }
}

}  // namespace

void delta_table_step(fx_unit& u, L1Dcache& dc, stat_& st, inst& load) {
  if (prq_gate(st, 2))
    std::fprintf(stderr,
                 "DELTA TABLE INSTALL - id %d trace %d is installing a L1 miss into delta table w/ addr %8x iaddr %8x "
                 "at %f\n",
                 as_int(load.id), as_int(load.trace), static_cast<unsigned>(load.addr),
                 static_cast<unsigned>(load.iaddr), pass_time());
  load.v = (load.iaddr >> 2) & 0x3fffffff;
  Delta_index_table_tag* known = nullptr;
  for (Delta_index_table_tag& k : dc.delta_index_table)
    if (k.valid != 0 && k.iaddr_del == load.v) {
      known = &k;
      break;
    }
  const std::int64_t h = dc.delta_head & (kSlots - 1);
  free_slot(dc, h);
  dc.delta_table[h] = {1, granule(load.addr), load.v, known != nullptr ? known->my_head : kNoEntry};
  dc.delta_head = (h + 1) & (kSlots - 1);
  if (known == nullptr) {
    oldest_instruction(dc) = {1, load.v, h, now()};
    return;
  }
  known->my_head = h;
  known->tstamp = now();
  load.w = collect_steps(u, dc, h);
  if (load.w < kShortestHistory) return;
  const std::int64_t k = earlier_pair(u);
  if (k == 0) return;
  print_steps(st, u, load, k);
  ++st.FDCP[106].count;
  queue_requests(dc, st, u, load, k);
}

namespace {

bool print_delta_table(Ctx c) {
  const L1Dcache& dc = dcache_of(*c.self<fx_unit>());
  std::fprintf(stderr, "STATE of the DELTA TABLE at %f\n\n", pass_time());
  std::fprintf(stderr, " delta_head = %d\n", as_int(dc.delta_head));
  std::fprintf(stderr, "+--------- index\n");
  for (std::int64_t k = 0; k < static_cast<std::int64_t>(std::size(dc.delta_index_table)); ++k) {
    const Delta_index_table_tag& i = dc.delta_index_table[k];
    std::fprintf(stderr, "| [%2d] valid %1d ", as_int(k), as_int(i.valid));
    std::fprintf(stderr, " iaddr %8x ", static_cast<unsigned>(i.iaddr_del));
    std::fprintf(stderr, " tstamp %8d ", as_int(i.tstamp));
    std::fprintf(stderr, " list -> ");
    if (is_slot(i.my_head)) {
      std::fprintf(stderr, "[%4d] ", as_int(i.my_head));
      std::int64_t newer = i.my_head;
      // A slot reused while an index entry still names it can close a list
      // into a circle: the walk stops after one pass over the table.
      for (std::int64_t e = dc.delta_table[newer].next, n = 0; is_slot(e) && n < kSlots;
           newer = e, e = dc.delta_table[e].next, ++n) {
        const Temp_delta_tag d = step_between(dc.delta_table[e].addr_del, dc.delta_table[newer].addr_del);
        std::fprintf(stderr, ", %d/%d", as_int(d.dir), as_int(d.stride * 32));
      }
    }
    std::fprintf(stderr, "\n");
  }
  std::fprintf(stderr, "+--------- table\n");
  for (std::int64_t d = 0; d < kSlots; ++d) {
    const Delta_table_tag& t = dc.delta_table[d];
    if (t.valid == 0) continue;
    std::fprintf(stderr, "| [%2d] valid %1d ", as_int(d), as_int(t.valid));
    std::fprintf(stderr, " addr %8x ", static_cast<unsigned>(t.addr_del));
    std::fprintf(stderr, " iaddr %8x ", static_cast<unsigned>(t.iaddr_del));
    std::fprintf(stderr, " pointer %4d ", as_int(t.next));
    std::fprintf(stderr, "\n");
  }
  std::fprintf(stderr, "+--------- \n\n");
  return true;
}

const bool defined = define_method<&print_delta_table>(methods::fx_unit::print_delta_table_inst);

}  // namespace
}  // namespace model::prefetch
