// The check of the L15_reload_opt table at the first booking of an L1.5 hit:
// each row must carry every part of the line on its beats. A row that leaves
// a part undelivered leaves the L1 line incomplete, and the loads (or the
// fetch) that wait for that part wait for ever (the thread hangs after its
// first such hit).
#include "model/nest/l15/l15.hpp"

namespace model::l15 {
namespace {

long long at(const auto& row, int j) { return static_cast<long long>(row[j].num); }

}  // namespace

// A carried position (every kHitBusWidth-th) naming a sector outside 0 to
// 3, or a row whose carried positions leave a half of the line (a sector,
// with one sector a beat) undelivered, stops the run; the positions between
// them are never read. With two-sector beats an instruction
// return's two beats come back to back: the first writes its sector and the
// one two away, the second the other two of its own, so its sector must be
// the first's one two away, or two sectors are written twice and two never.
void check_reload_order(const gps& g) {
  const auto& table = g.L15_reload_opt;
  for (int row = 0; row < 4; ++row) {
    const auto& r = table[row];
    unsigned delivered = 0;
    for (int j = 0; j < 4; j += kHitBusWidth) {
      const std::int64_t sector = r[j].num;
      if (sector < 0 || sector > 3)
        nest::stop("ERROR: L15_reload_opt[%d][%d].num is %lld; a sector position holds 0 to 3\n", row, j,
                   static_cast<long long>(sector));
      delivered |= 1u << (sector / kHitBusWidth);
    }
    constexpr unsigned kWhole = (1u << (4 / kHitBusWidth)) - 1;
    if (delivered != kWhole) {
      int missing = 0;
      while ((delivered & (1u << missing)) != 0) ++missing;
      nest::stop("ERROR: L15_reload_opt row %d (%lld %lld %lld %lld) leaves %s %d of the line undelivered\n", row,
                 at(r, 0), at(r, 1), at(r, 2), at(r, 3), kHitBusWidth == 2 ? "half" : "sector", missing);
    }
    if (kHitBusWidth == 2 && r[2].num != (r[0].num ^ 2)) {
      const long long lower = (r[0].num ^ 1) & 1;
      nest::stop("ERROR: L15_reload_opt row %d (%lld %lld %lld %lld) leaves sectors %lld and %lld of a back-to-back "
                 "instruction return unwritten\n",
                 row, at(r, 0), at(r, 1), at(r, 2), at(r, 3), lower, lower + 2);
    }
  }
}

}  // namespace model::l15
