// The words of a rename entry that publish its value to the source tests of
// its readers: set by the producer when its result is ready, and copied into
// every other entry that holds the same value.
#pragma once

#include <cstdint>

#include "model/common/common.hpp"

namespace model::operands {

struct ResultStamps {
  std::int64_t issued;   // the producer's issue cycle (kept when already set)
  std::int64_t written;  // the cycle from which the result can be taken
  std::int64_t side;
  std::int64_t fx_on_lsu;
};

inline void stamp_result(Rename_entry_tag& t, const ResultStamps& s) {
  if (t.uq_issued == 0) t.uq_issued = s.issued;
  t.written = s.written;
  t.side = s.side;
  t.delay5 = 0;
  t.fxonls = s.fx_on_lsu;
}

inline ResultStamps stamps_of(const Rename_entry_tag& t) { return {t.uq_issued, t.written, t.side, t.fxonls}; }

}  // namespace model::operands
