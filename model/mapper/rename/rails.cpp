/*
 * Turns a cut, a record number and a pool size into inclusive index bounds, which cut_rails writes
 * into the rails and cut_rails_marking_quads uses to number the entries.
 */
#include "model/mapper/rename/rails.hpp"

namespace model::rename {

RailRange rail_range(Cut cut, int q, int records, std::int64_t n) {
  switch (cut) {
    case Cut::Thirds: {
      // With n = 100, q = 5 gives k = 2 and {66, 99, 98}: end takes in the remainder, cut_end does
      // not.
      const std::int64_t k = q % 3;
      const std::int64_t cut_end = (k + 1) * (n / 3) - 1;
      return {k * n / 3, k == 2 ? n - 1 : cut_end, cut_end};
    }
    case Cut::Quarters: {
      const std::int64_t size = n / 4;
      return {q * size, q * size + size - 1, q * size + size - 1};
    }
    case Cut::PairHalves:
    case Cut::ParityHalves: {
      const bool upper = cut == Cut::PairHalves ? q >= 2 : (q & 1) != 0;
      const RailRange lower{0, n / 2 - 1, n / 2 - 1};
      return upper ? RailRange{n / 2, n - 1, n - 1} : lower;
    }
    case Cut::SingleEntry: {
      // End -1 below begin 0 makes an empty range.
      const std::int64_t end = q == records - 1 ? 0 : -1;
      return {0, end, end};
    }
  }
  return {0, -1, -1};
}

}  // namespace model::rename
