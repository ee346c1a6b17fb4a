// The L4's directory (65536 classes of 8 ways; a way holds a line's address,
// its fill kind and its valid sectors), its search, replacement and install,
// the sectors a request needs, the 128 KB regions and line pairs its
// prefetch streams walk, and what the beat agents of this core and of the
// other-core path both run: the hold of the memory read bus by the L4's
// presence test and the command-8 fill of two lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/meta/vocabulary.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {

// `c` of a memory read: a command-8 read fills the L4; the memory read bus
// hold of such a fill and of a read that misses the L4.
inline constexpr std::int64_t kL4Fill = 8, kL4FillHold = 12, kL4MissHold = 11;

// Fill kinds of a way (`addrx` bits 4 to 6).
inline constexpr std::int64_t kReadFill = 0, kPrefetchFill = 1, kNextLineFill = 2;

inline constexpr std::int64_t kWholeLineSectors = 15;

using L4Class = L4_dir_tag[std::extent_v<decltype(gps::L4_dir), 1>];

constexpr std::int64_t l4_class(std::int64_t addr) { return (addr >> 7) & 0xffff; }

// The sectors of the 64-byte half of a line that address bit 6 selects.
constexpr std::int64_t half_line_sectors(std::int64_t addr) { return (addr & 0x40) != 0 ? 12 : 3; }

// The region of 128 KB and the pair of 128-byte lines of an address.
constexpr std::int64_t l4_region(std::int64_t addr) { return (addr >> 17) & 0x7fff; }
constexpr std::int64_t l4_pair(std::int64_t addr) { return (addr >> 8) & 0xffffff; }

// The first stamped way of the class that holds the line of (addr, haddr):
// the same high word and address bits 23 to 31. -1 when there is none.
inline std::int64_t l4_way_of(const L4Class& ways, std::int64_t addr, std::int64_t haddr) {
  for (std::int64_t z = 0; z < size_of(ways); ++z)
    if (ways[z].tstamp != 0 && ways[z].Haddrx == haddr && ((ways[z].addrx ^ addr) & 0xff800000) == 0) return z;
  return -1;
}

inline bool l4_holds(const L4_dir_tag& way, std::int64_t sectors) { return (way.addrx & sectors) == sectors; }

// The entry of `entries` with the smallest stamp, the highest among equal
// ones, so empty entries (stamp 0) go first. The scan starts above every
// stamp, so it always finds one.
template <class Entry, std::size_t N>
std::int64_t oldest_stamp(const Entry (&entries)[N]) {
  std::int64_t oldest = 0;
  for (std::int64_t z = 0, least = std::numeric_limits<std::int64_t>::max(); z < size_of(entries); ++z)
    if (entries[z].tstamp <= least) {
      least = entries[z].tstamp;
      oldest = z;
    }
  return oldest;
}

inline void l4_install(L4_dir_tag& way, std::int64_t addr, std::int64_t haddr, std::int64_t kind,
                       std::int64_t sectors) {
  way.tstamp = now();
  way.addrx = (addr & ~std::int64_t{0x7f}) | (kind << 4) | sectors;
  way.Haddrx = haddr;
}

// A line with `sectors` enters the L4: a way that holds them all is only
// refreshed; otherwise the class's oldest way takes the line (a way of the
// same line that lacks a sector stays as it is). The way, and whether it was
// written.
struct L4Fill {
  std::int64_t way;
  bool installed;
};
inline L4Fill l4_fill(gps& g, std::int64_t addr, std::int64_t haddr, std::int64_t kind, std::int64_t sectors) {
  L4Class& ways = g.L4_dir[l4_class(addr)];
  if (const std::int64_t z = l4_way_of(ways, addr, haddr); z >= 0 && l4_holds(ways[z], sectors)) {
    ways[z].tstamp = now();
    return {z, false};
  }
  const std::int64_t z = oldest_stamp(ways);
  l4_install(ways[z], addr, haddr, kind, sectors);
  return {z, true};
}

// Starts the hold of the memory read bus for a memory read of the line
// (addr, haddr): with the L4 on, an even line that the L4 lacks holds it
// longer. The presence test takes the line in `a` and `o`; `o` is given back.
inline kernel::Task<> hold_memory_read_bus(kernel::Ctx c, std::int64_t addr, std::int64_t haddr) {
  const gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  stat_& st = stat_of(g);
  d.c = 1;
  if ((addr & 0x80) == 0 && g.use_L4_cache != 0) {
    d.a = addr;
    st.tempx = d.o;
    d.o = haddr;
    d.c = co_await test(methods::gps::soft_L4_test_gpsctrlx, c.object) ? 1 : kL4MissHold;
    d.o = st.tempx;
  }
  spawn(methods::gps::drop_mem_read_bus_gpsctrlx, c.object);
}

// The fill of a command-8 memory read: the memory read bus is held for it,
// and `mem_to_L4_latency` cycles later the line at `x` (high word `y`,
// sectors `b`) and the next line enter the L4.
inline kernel::Task<> fill_two_l4_lines(kernel::Ctx c) {
  const gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  d.c = kL4FillHold;
  spawn(methods::gps::drop_mem_read_bus_gpsctrlx, c.object);
  co_await kernel::wait_for(g.mem_to_L4_latency);
  d.c = kPrefetchFill;
  co_await call(methods::gps::write_to_L4_gpsctrlx, c.object);
  d.x += 128;
  d.c = kPrefetchFill;
  co_await call(methods::gps::write_to_L4_gpsctrlx, c.object);
}

}  // namespace model::nest
