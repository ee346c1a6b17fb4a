// Helpers of the L4 tests: ways of the L4 directory and entries of its
// prefetch streams, in the region of 128 KB at kRegion.
#pragma once

#include <cstdint>

#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {

inline constexpr std::int64_t kRegion = 0x00a40000;
inline constexpr std::int64_t kHigh = 3;  // the high word of the lines

class L4Test : public NestTest {
 protected:
  static constexpr std::int64_t klass(std::int64_t addr) { return (addr >> 7) & 0xffff; }

  model::L4_dir_tag& way(std::int64_t addr, int z) { return g->L4_dir[klass(addr)][z]; }

  // Puts the line of `addr` with `sectors` valid into way z of its class.
  model::L4_dir_tag& hold(std::int64_t addr, int z, std::int64_t sectors, std::int64_t stamp = 40,
                          std::int64_t haddr = kHigh) {
    model::L4_dir_tag& w = way(addr, z);
    w.addrx = (addr & ~std::int64_t{0x7f}) | sectors;
    w.Haddrx = haddr;
    w.tstamp = stamp;
    return w;
  }

  // The way of its class that holds the line of `addr` (high word kHigh)
  // with fill kind `kind` and `sectors` valid; -1 when none does.
  int holding(std::int64_t addr, std::int64_t kind, std::int64_t sectors) {
    const std::int64_t word = (addr & ~std::int64_t{0x7f}) | (kind << 4) | sectors;
    for (int z = 0; z < 8; ++z)
      if (way(addr, z).tstamp != 0 && way(addr, z).addrx == word && way(addr, z).Haddrx == kHigh) return z;
    return -1;
  }

  model::L4_prq_tag& stream(int z, std::int64_t addrx, std::int64_t curr_ahead, std::int64_t pref_ahead = 70,
                            std::int64_t direction = 0, std::int64_t stamp = 40) {
    model::L4_prq_tag& e = g->L4_prq[z];
    e.addrx = addrx;
    e.Haddrx = kHigh;
    e.curr_ahead = curr_ahead;
    e.pref_ahead = pref_ahead;
    e.direction = direction;
    e.tstamp = stamp;
    return e;
  }
};

}  // namespace nest_test
