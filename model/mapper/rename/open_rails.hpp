// The staged rails that may hold an empty place (a Select, Hold or Buffer at
// kEmpty): one bit each, in sweep order (staged_classes.hpp gives each class
// half its first bit). The stage sweeps read only the rails whose bit is set,
// and the Buffer sweep clears the bit of a rail it leaves with all three
// places filled. So every write that empties a place sets its rail's bit: the
// sweeps' own moves, the dispatch's take and repair, the swap rtag's steal,
// and the cut of the rails (which sets them all). A write that fills a place
// needs nothing. The bits belong to one mapper, named by its creation serial:
// another mapper's first sweep takes the mark over with every bit set.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "kernel/structures.hpp"

namespace model::rename {

struct OpenRailMark {
  std::int32_t serial = 0;  // serials start at 1
  std::uint64_t bits = 0;
};

inline OpenRailMark open_rail_mark;

// The mapper's open bits; every bit for a mapper the mark is not for, which
// then takes it over.
inline std::uint64_t open_rails(const void* map) {
  const std::int32_t serial = serial_of(map);
  if (open_rail_mark.serial != serial) open_rail_mark = {serial, ~std::uint64_t{0}};
  return open_rail_mark.bits;
}

// Marks rail `bit` as holding an empty place (of whichever mapper the mark is
// for: a bit too many only costs a look).
inline void open_rail(int bit) { open_rail_mark.bits |= std::uint64_t{1} << bit; }

// Marks every rail: for a write that empties places by hand.
inline void reopen_rails() { open_rail_mark.bits = ~std::uint64_t{0}; }

// The rails of one class half whose bit is set; bit r of `visit` is rail r.
struct MarkedRails {
  std::uint64_t visit;
  int base;  // the class half's first bit in the mark

  template <class F>
  [[gnu::always_inline]] void each(F f) const {
    for (std::uint64_t v = visit; v != 0; v &= v - 1) f(static_cast<std::size_t>(std::countr_zero(v)));
  }
  void opened(std::size_t r) const { open_rail(base + static_cast<int>(r)); }
  void closed(std::size_t r) const { open_rail_mark.bits &= ~(std::uint64_t{1} << (base + static_cast<int>(r))); }
};

// Every one of N rails, in a walk unrolled in full (the unified mapper's
// rails, which keep no mark).
template <std::size_t N>
struct EveryRail {
  template <class F>
  [[gnu::always_inline]] void each(F f) const {
#pragma clang loop unroll(full)
    for (std::size_t r = 0; r < N; ++r) f(r);
  }
  void opened(std::size_t) const {}
};

}  // namespace model::rename
