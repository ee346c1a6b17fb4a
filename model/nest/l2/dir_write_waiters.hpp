// The L2 read/claim machines of slice 0 that may wait for their directory
// write (state 5), a bit each, so that the directory arbitration counts the
// waiting machines among these alone and not over the whole table.
//
// Every machine in the state has its bit: the write that puts a machine in
// the state marks it (`mark`), and no other write gives a machine that
// state (a claim copies a request and sets a state of its own at once). The
// count drops the bit of a machine it finds in another state; a machine freed
// in the state keeps its bit, since a later command makes it count again.
// The bits hold for the one nest they were made for, named by its creation
// serial: a count for another nest (or the first one) takes every machine.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kernel/structures.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::nest {

class DirWriteWaiters {
 public:
  static constexpr std::int64_t kState = 5;

  // Machine x of g's slice 0 has just been given the state.
  static void mark(const gps& g, std::int64_t x) {
    if (serial_of(&g) == owner_) bits_[x / 64] |= std::uint64_t{1} << (x % 64);
  }

  // The machines of g's slice 0 in the state with a command.
  static std::int64_t count(const gps& g) {
    const auto& machines = g.L2_slice[0].rc;
    if (serial_of(&g) != owner_) take_all(serial_of(&g));
    std::int64_t n = 0;
    for (std::size_t w = 0; w < kWords; ++w)
      for (std::uint64_t m = bits_[w]; m != 0; m &= m - 1) {
        const int b = std::countr_zero(m);
        const Request_tag& machine = machines[w * 64 + static_cast<std::size_t>(b)];
        if (machine.state != kState)
          bits_[w] &= ~(std::uint64_t{1} << b);
        else if (machine.cmd != 0)
          ++n;
      }
    return n;
  }

 private:
  static constexpr std::size_t kMachines = std::extent_v<decltype(L2_slice_tag::rc)>;
  static constexpr std::size_t kWords = (kMachines + 63) / 64;

  static void take_all(std::int32_t owner) {
    owner_ = owner;
    for (std::size_t w = 0; w < kWords; ++w) {
      const std::size_t left = kMachines - w * 64;
      bits_[w] = left >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
    }
  }

  inline static std::int32_t owner_ = 0;  // serials start at 1
  inline static std::uint64_t bits_[kWords] = {};
};

}  // namespace model::nest
