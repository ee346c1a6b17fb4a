// What the L1 and L2 scheduling steps do alike: the choice of the nearest
// wanted touch, the line it lies on ahead of its stream, the prefetch machine
// it claims and the page check it passes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/lsu/prefetch/prefetch.hpp"

namespace model::prefetch {

inline constexpr std::int64_t kLineBytes = 128;
inline constexpr std::int64_t kGranuleBytes = 32;

// The stream's touches may be sent in this cycle: it is not asleep, or its
// sleep lasts until now or later.
inline bool awake(const Tessel_prq_tag& e) {
  return e.sleep == 0 || static_cast<std::uint64_t>(e.sleep) >= static_cast<std::uint64_t>(now());
}

// The first wanted cell of a touch table that `takes` accepts, the nearest
// offset first and then the lowest stream, in the record's x (offset index)
// and y (stream); false when there is none, x and y then one past the last
// row and the last stream. A row whose mark count is zero holds no mark, so
// the search passes over it.
template <class Cell, std::size_t Rows, std::size_t Cols, class Takes>
bool nearest_touch(const Cell (&offsets)[Rows][Cols], const Count_tag (&marks)[Rows], inst& rec, Takes takes) {
  for (std::size_t x = 0; x < Rows; ++x) {
    if (marks[x].count == 0) continue;
    for (std::size_t y = 0; y < Cols; ++y)
      if (offsets[x][y].want != 0 && takes(static_cast<std::int64_t>(y))) {
        rec.x = static_cast<std::int64_t>(x);
        rec.y = static_cast<std::int64_t>(y);
        return true;
      }
  }
  rec.x = static_cast<std::int64_t>(Rows);
  rec.y = static_cast<std::int64_t>(Cols);
  return false;
}

// The touch at offset index x of a stream's base: addr and xaddr_a moved by
// x + 1 lines (x + 1 strides of a stride-N stream) in the base's direction,
// down to their line. False for a direction other than 1 (up) or 0 (down).
template <class Base>
bool touch_address(const Base& base, std::int64_t x, inst& rec) {
  const std::int64_t k = x + 1;
  const std::int64_t distance = base.stride == kLineStride ? kLineBytes * k : base.stride * kGranuleBytes * k;
  if (base.direction != 0 && base.direction != 1) return false;
  const std::int64_t move = base.direction == 1 ? distance : -distance;
  rec.addr = (base.addr + move) & ~(kLineBytes - 1);
  rec.xaddr_a = (base.xaddr + move) & ~(kLineBytes - 1);
  return true;
}

// The kinds of touch a machine carries.
enum class TouchKind { kL1, kL2 };

inline bool machine_free(const L1_prefetch_machine_tag& pm, TouchKind kind) {
  const std::int64_t allowed = kind == TouchKind::kL1 ? pm.allow_L1 : pm.allow_L2;
  return pm.count == 0 && allowed != 0 &&
         static_cast<std::uint64_t>(pm.earliest_reuse) < static_cast<std::uint64_t>(now());
}

inline bool any_machine_free(const L1Dcache& dc, TouchKind kind) {
  for (const L1_prefetch_machine_tag& pm : dc.L1_prefetch_machine)
    if (machine_free(pm, kind)) return true;
  return false;
}

// The machine a touch of the kind claims: the lowest free one kept for its
// kind (the other kind not allowed), else the lowest free one; -1 for none.
inline std::int64_t machine_for(const L1Dcache& dc, TouchKind kind) {
  std::int64_t any = -1;
  for (std::int64_t k = 0; k < kMachines; ++k) {
    const L1_prefetch_machine_tag& pm = dc.L1_prefetch_machine[k];
    if (!machine_free(pm, kind)) continue;
    if ((kind == TouchKind::kL1 ? pm.allow_L2 : pm.allow_L1) == 0) return k;
    if (any < 0) any = k;
  }
  return any;
}

// The claim of machine k by a touch of stream s.
inline void claim_machine(L1Dcache& dc, std::int64_t k, TouchKind kind, std::int64_t s) {
  L1_prefetch_machine_tag& pm = dc.L1_prefetch_machine[k];
  ++pm.count;
  pm.prefetch_type = kind == TouchKind::kL1 ? 1 : 2;
  pm.sstream = s;
}

// The words a touch takes from its stream: the base record's high word and
// thread, the stream's traced address words, group and page class; its line
// ends where it begins.
template <class Base>
void fill_from_stream(inst& rec, const Base& base, const Tessel_prq_tag& e) {
  rec.addr_end = rec.addr;
  rec.addr_b = base.Haddr;
  rec.trace = base.trace;
  rec.trace_grup = e.last_trace_grup;
  rec.page_size = e.page_size;
  rec.xaddr_b = e.xaddr_b;
  rec.xaddr_c = e.xaddr_c;
  rec.xaddr_d = e.xaddr_d;
  rec.state = 0;
  rec.vmx_type = 1;
}

// The inputs of the page check of a touch at rec.addr against its stream's
// base line: the stream's page class (a), its dcbt marker (c), the base (w)
// and the touch (v).
inline void page_check_inputs(inst& rec, const Tessel_prq_tag& e, std::int64_t base_addr) {
  rec.a = e.page_size;
  rec.c = e.v_dcbt;
  rec.w = base_addr;
  rec.v = rec.addr;
}

// Crossing a page kills touches (either run parameter set).
inline bool page_kills_touches(const stat_& st) {
  return st.kill_stream_after_page != 0 || st.kill_stream_after_4k != 0;
}

}  // namespace model::prefetch
