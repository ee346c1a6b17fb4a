// The entries of the L1.5 store queue that hold a command, bit k for entry k,
// kept from the nest driver's start by the writes that give an entry its
// command or take it away (`took`, `freed`: a new entry's start, a drop and a
// sync's finish), for the one nest named by its creation serial, which no
// later structure takes. A queue without the mark (another nest) is walked.
#pragma once

#include <cstdint>

#include "kernel/structures.hpp"
#include "model/nest/l15/l15.hpp"

namespace model::l15 {

static_assert(kStoreQueue <= 32, "a bit per store-queue entry");

class BusyStoreMark {
 public:
  static bool kept_for(const gps& g) { return serial_of(&g) == serial_; }
  static std::uint32_t entries() { return busy_; }
  static void keep(const gps& g, std::uint32_t busy) {
    serial_ = serial_of(&g);
    busy_ = busy;
  }
  static void took(const gps& g, std::int64_t k) {
    if (kept_for(g)) busy_ |= std::uint32_t{1} << k;
  }
  static void freed(const gps& g, std::int64_t k) {
    if (kept_for(g)) busy_ &= ~(std::uint32_t{1} << k);
  }

 private:
  inline static std::int32_t serial_ = 0;  // serials start at 1
  inline static std::uint32_t busy_ = 0;
};

}  // namespace model::l15
