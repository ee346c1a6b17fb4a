// The check of the L15_reload_opt table at the first booking of an L1.5 hit:
// each row must carry every part of the line on its beats. A row that leaves
// a part undelivered leaves the L1 line incomplete, and the loads that wait
// for that part wait for ever (the thread hangs after its first such hit).
#include "model/nest/l15/l15.hpp"

namespace model::l15 {

// A sector outside 0 to 3, or a row whose carried positions (every
// kHitBusWidth-th) leave a half of the line (a sector, with one sector a
// beat) undelivered, stops the run.
void check_reload_order(const gps& g) {
  const auto& table = g.L15_reload_opt;
  for (int row = 0; row < 4; ++row) {
    unsigned delivered = 0;
    for (int j = 0; j < 4; ++j) {
      const std::int64_t sector = table[row][j].num;
      if (sector < 0 || sector > 3)
        nest::stop("ERROR: L15_reload_opt[%d][%d].num is %lld; a sector position holds 0 to 3\n", row, j,
                   static_cast<long long>(sector));
      if (j % kHitBusWidth == 0) delivered |= 1u << (sector / kHitBusWidth);
    }
    constexpr unsigned kWhole = (1u << (4 / kHitBusWidth)) - 1;
    if (delivered == kWhole) continue;
    int missing = 0;
    while ((delivered & (1u << missing)) != 0) ++missing;
    nest::stop("ERROR: L15_reload_opt row %d (%lld %lld %lld %lld) leaves %s %d of the line undelivered\n", row,
               static_cast<long long>(table[row][0].num), static_cast<long long>(table[row][1].num),
               static_cast<long long>(table[row][2].num), static_cast<long long>(table[row][3].num),
               kHitBusWidth == 2 ? "half" : "sector", missing);
  }
}

}  // namespace model::l15
