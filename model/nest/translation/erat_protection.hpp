// The first-level data-ERAT entries of a cache that may be protected, a bit
// an entry in each row. The TLB arbiter's walk keeps, at each row's start,
// the entries it finds protected there; a protecting write (`finish_write`,
// the only write of a non-zero protect_id) adds its entry (`took`), and the
// arbiter's start drops the mark (every entry may then be protected). An
// entry released after the look stays marked until the next look at its row.
// The mark names the one cache it holds for by the cache's creation serial;
// another cache's entries may all be protected. While no row the arbiter
// walks holds a mark (`none`), its cycle reads no entry.
#pragma once

#include <cstdint>

#include "kernel/structures.hpp"

namespace model::translation {

class EratProtections {
 public:
  static constexpr std::int64_t kRows = 8;  // the rows of the largest build

  static std::uint64_t maybe(const void* cache, std::int64_t row) {
    return serial_of(cache) == serial_ ? rows_[row] : ~std::uint64_t{0};
  }
  // No entry of rows 0 to rows - 1 may be protected.
  static bool none(const void* cache, std::int64_t rows) {
    if (serial_of(cache) != serial_) return false;
    std::uint64_t any = 0;
    for (std::int64_t r = 0; r < rows; ++r) any |= rows_[r];
    return any == 0;
  }
  static void keep(const void* cache, std::int64_t row, std::uint64_t entries) {
    if (serial_of(cache) != serial_) {
      serial_ = serial_of(cache);
      for (std::uint64_t& r : rows_) r = ~std::uint64_t{0};
    }
    rows_[row] = entries;
  }
  static void took(const void* cache, std::int64_t row, std::int64_t entry) {
    if (serial_of(cache) == serial_) rows_[row] |= std::uint64_t{1} << entry;
  }
  static void drop() { serial_ = 0; }

 private:
  inline static std::int32_t serial_ = 0;  // serials start at 1
  inline static std::uint64_t rows_[kRows] = {};
};

}  // namespace model::translation
