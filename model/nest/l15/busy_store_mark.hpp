// Marks of the L1.5 store queue kept from the nest driver's start, bit k for
// entry k, for the one nest named by its creation serial, which no later
// structure takes. A queue without the mark (another nest) is walked.
//
// BusyStoreMark: the entries that hold a command, kept by the writes that
// give an entry its command or take it away (`took`, `freed`: a new entry's
// start, a drop and a sync's finish).
//
// StoreCopyMark: the prefetch copies that may hold a command. The making of a
// copy, the only write that gives one a command, adds it (`took`); stage 0
// keeps the copies it finds with a command, so a copy losing its command
// needs no write of the mark.
#pragma once

#include <cstdint>

#include "kernel/structures.hpp"
#include "model/nest/l15/l15.hpp"

namespace model::l15 {

static_assert(kStoreQueue <= 32, "a bit per store-queue entry");
inline constexpr std::uint32_t kAllStoreEntries = ~std::uint32_t{0} >> (32 - kStoreQueue);

template <class Tag>
class StoreQueueMark {
 public:
  static bool kept_for(const gps& g) { return serial_of(&g) == serial_; }
  static std::uint32_t entries() { return bits_; }
  static void keep(const gps& g, std::uint32_t bits) {
    serial_ = serial_of(&g);
    bits_ = bits;
  }
  static void took(const gps& g, std::int64_t k) {
    if (kept_for(g)) bits_ |= std::uint32_t{1} << k;
  }
  static void freed(const gps& g, std::int64_t k) {
    if (kept_for(g)) bits_ &= ~(std::uint32_t{1} << k);
  }

 private:
  inline static std::int32_t serial_ = 0;  // serials start at 1
  inline static std::uint32_t bits_ = 0;
};

using BusyStoreMark = StoreQueueMark<struct BusyStoreEntries>;
using StoreCopyMark = StoreQueueMark<struct StoreCopiesWithCommand>;

}  // namespace model::l15
