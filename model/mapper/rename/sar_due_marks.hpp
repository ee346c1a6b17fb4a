// The SAR bypass request tables' places that may hold a request still due, a
// bit a place for each of the tables' 16 cycle slots, so that the side-latch
// step and the arbitration, which each look at one slot every cycle and
// mostly find no request due there, read a word in place of a line of each
// of the slot's 24 places.
//
// A place's bit is clear only while its `xtime` is below the cycle of the
// next look (every look is at the cycle it runs in or later). Every write of
// a place's `xtime` to a cycle from now on calls `SarDueMarks::posted`: the
// posting of a request (sar_bypass_requests.cpp); the arbitration's grant
// writes back into a place it has just collected, whose bit is set. A write
// that clears a place (the collection, the cancel) leaves its bit, which the
// side-latch step drops with the slot's past requests in its cycle; a new
// writer of a due cycle calls `posted`. The marks describe one mapper,
// known by its creation serial (never reused): the first look at another
// learns them from its places. A test that writes a place of a mapper whose
// marks are known calls `posted`, or `forget`.
#pragma once

#include <cstdint>

#include "kernel/structures.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::rename {

// The places of a slot that the arbitration looks at, numbered in the order
// it takes them: by unit kind, then unit, the GPR table's first.
constexpr int kUnitKinds = 3;
constexpr int kUnits = 4;
constexpr int kPlaces = kUnitKinds * kUnits * 2;
constexpr int kRequestSlots = 16;
static_assert(kPlaces <= 32);

struct Place {
  int kind, unit;
  bool gpr;
};
constexpr Place place_of(int p) { return {p / (2 * kUnits), p / 2 % kUnits, p % 2 == 0}; }
constexpr int place_number(int kind, int unit, bool gpr) { return (kind * kUnits + unit) * 2 + (gpr ? 0 : 1); }

inline const Gpr_sar_bypass_req_tag& request_at(const mapper& m, int p, std::int64_t slot) {
  const Place place = place_of(p);
  return (place.gpr ? m.gpr_sar_bypass_req : m.fpr_sar_bypass_req)[place.kind][place.unit][slot];
}

class SarDueMarks {
 public:
  // After a write of the xtime of m's place (kind, unit, gpr) in `slot` to a
  // cycle from now on.
  static void posted(const mapper& m, std::int64_t kind, std::int64_t unit, bool gpr, std::int64_t slot) {
    if (kept_.serial != serial_of(&m) || kind >= kUnitKinds || unit >= kUnits) return;
    kept_.slots[slot] |= std::uint32_t{1} << place_number(static_cast<int>(kind), static_cast<int>(unit), gpr);
  }

  // The marks of m's slot, learnt from its places when m's are not known.
  static std::uint32_t& of(const mapper& m, std::int64_t slot, std::int64_t now) {
    if (kept_.serial != serial_of(&m)) learn(m, now);
    return kept_.slots[slot];
  }

  // No mapper's marks are known until the next look learns them.
  static void forget() { kept_.serial = 0; }

 private:
  static void learn(const mapper& m, std::int64_t now) {
    kept_.serial = serial_of(&m);
    for (int s = 0; s < kRequestSlots; ++s) {
      kept_.slots[s] = 0;
      for (int p = 0; p < kPlaces; ++p)
        kept_.slots[s] |= static_cast<std::uint32_t>(request_at(m, p, s).xtime >= now) << p;
    }
  }

  struct alignas(64) Kept {
    std::int32_t serial;  // serials start at 1
    std::uint32_t slots[kRequestSlots];
  };
  inline static constinit Kept kept_{0, {}};
};

}  // namespace model::rename
