// Shapes shared by the branch-prediction methods: the fetch group a fetch unit
// points at, its slot layout, the sizes of the per-thread queues, and the
// source line of a value a step does not handle.
#pragma once

#include <cstdint>
#include <optional>
#include <source_location>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/shapes.hpp"
#include "model/meta/ring.hpp"

namespace model::branch {

inline constexpr std::int64_t kWrongPath = ring::kFirstWrongPathId;

// The current cycle as a model word.
inline std::int64_t now() { return static_cast<std::int64_t>(cycle()); }

// True while the bit of the ifx_recording switch is on and the cycle lies in
// its window.
inline bool in_ifx_window(const stat_& st, std::int64_t bit) {
  return (st.ifx_recording & bit) != 0 && cycle_within(st.ifx_recording_begin, st.ifx_recording_end);
}

// True when the branch's thread has a pending flush that removes it (the
// flush id older than the branch), or the branch has no id.
inline bool on_flushed_path(const br_unit& bru, const inst& b) {
  const Flush_tag& f = static_cast<const mapper*>(bru.cmpl.addr)->flush[b.trace];
  return (f.on != 0 && f.id < b.id) || b.id == 0;
}

// The first slot of a fetch group: the word of its fetch address in the sector.
inline std::int64_t fetch_slot(const Decode_buf_save0_tag& g) { return (g.fetch_addr >> 2) & 7; }

// Where a group's slots end by its layout `duble`: 0 one sector of 8 slots,
// 1 two sectors of 16, 2 eight slots from the fetch slot, 3 twelve slots.
struct GroupSpan {
  std::int64_t end_slot;
  std::int64_t total_sectors;
};
inline std::optional<GroupSpan> group_span(const Decode_buf_save0_tag& g) {
  switch (g.duble) {
    case 0:
      return GroupSpan{8, 1};
    case 1:
      return GroupSpan{16, 2};
    case 2:
      return GroupSpan{fetch_slot(g) + 8, 1};
    case 3:
      return GroupSpan{12, 1};
    default:
      return std::nullopt;
  }
}

// The fetch group the unit's btcalc_decode_buf points at.
inline Decode_buf_save0_tag& current_group(ifetch_unit& ifu) {
  return *static_cast<Decode_buf_save0_tag*>(ifu.btcalc_decode_buf.addr);
}

// Points btcalc_decode_buf at the unit's decode buffer n.
inline Decode_buf_save0_tag& point_at_group(ifetch_unit& ifu, std::int64_t n) {
  ptr_assign(&ifu.btcalc_decode_buf, header_of(&ifu), &ifu.decode_buf[n], header_of(&ifu));
  return ifu.decode_buf[n];
}

// A value outside the cases a step handles, by the source line that met it;
// the method then stops with runtime error 15 at that line.
struct Bad {
  std::int32_t line = 0;
  explicit operator bool() const { return line != 0; }
};
inline Bad bad_here(std::source_location at = std::source_location::current()) {
  return {static_cast<std::int32_t>(at.line())};
}
inline kernel::Fail fail_at(Bad bad) { return kernel::fail(15, kernel::Line{bad.line}); }

// The same stops in a plain method, which then returns at once.
inline void stop_at(Bad bad) { kernel::fail_body(15, bad.line); }

// A value a plain method uses as a condition: false, after runtime error 15 at
// the line, when it is neither 0 nor 1 (the method then returns at once).
inline bool condition_ok(std::int64_t value, std::source_location at = std::source_location::current()) {
  if (value == 0 || value == 1) return true;
  fail_unhandled(at);
  return false;
}

}  // namespace model::branch
