// The first-level data-ERAT rows of a cache that may hold a protected entry.
// The TLB arbiter's walk takes a row out once it finds the row unprotected; a
// protecting write puts every row back (`drop`), and so does the arbiter's
// start. A cache with no row left is known unprotected, and the arbiter's
// cycles in between read no entry. The rows are kept for the one cache named
// by its creation serial, which no later structure takes: another cache, or
// a new one at the same address, has every row looked at.
#pragma once

#include <cstdint>

#include "kernel/structures.hpp"

namespace model::translation {

class NoEratProtection {
 public:
  static bool known(const void* owner) { return kept_for(owner) && rows_ == 0; }
  static void set(const void* owner) { keep(owner, 0); }
  static void drop() { serial_ = 0; }

  // The start of the arbiter's walk over the owner's `rows` rows: false when
  // none may hold protection; a walk that starts from nothing known has every
  // row looked at.
  static bool open_walk(const void* owner, std::int64_t rows) {
    if (kept_for(owner)) return rows_ != 0;
    keep(owner, rows);
    return rows != 0;
  }
  // True when row `row` of the owner may hold a protected entry.
  static bool may_hold(const void* owner, std::int64_t row) { return !kept_for(owner) || ((rows_ >> row) & 1) != 0; }
  // The walk found row `row` unprotected; a write since the walk began has
  // put every row back, and then the row stays.
  static void clear(const void* owner, std::int64_t row) {
    if (kept_for(owner)) rows_ &= ~(std::uint64_t{1} << row);
  }

 private:
  static bool kept_for(const void* owner) { return serial_of(owner) == serial_; }
  // Rows 0 to rows - 1 may hold protection.
  static void keep(const void* owner, std::int64_t rows) {
    serial_ = serial_of(owner);
    rows_ = (std::uint64_t{1} << rows) - 1;
  }

  inline static std::int32_t serial_ = 0;  // serials start at 1
  inline static std::uint64_t rows_ = 0;
};

}  // namespace model::translation
