// The dispatch-bypass log shared by the claim, the arbitration and the test:
// per half of the core and target cycle mod 8 one place per op number of a
// dispatch group. An op claims its place in its dispatch cycle for the third
// cycle after it; in that cycle the arbitration ranks and marks the claims and
// the op tests its mark.
#pragma once

#include <cstdint>
#include <iterator>

#include "model/common/common.hpp"

namespace model::issue::bypass {

constexpr std::int64_t kNone = 999;  // an order field not claimed; a candidate or choice that does not exist
constexpr std::int64_t kDelay = 3;   // the bypass cycle, after the dispatch cycle
constexpr int kRows = std::extent_v<decltype(mapper::dsp_bypass_master)>;
constexpr int kPlaces = std::extent_v<decltype(mapper::dsp_bypass_log), 2>;

// The unit an arbitration mark names.
enum SelectedType : std::int64_t { kLoadStorePipe = 0, kFxu = 1, kFpu = 2 };

inline int w(std::int64_t v) { return static_cast<int>(v); }

// An op whose op number has no place in the log takes no part in the bypass.
inline bool has_place(const inst& op) { return op.op_number >= 0 && op.op_number < kPlaces; }

// The op's place for target cycle t.
inline Dsp_bypass_log_tag& place_of(mapper& m, const inst& op, std::int64_t t) {
  return m.dsp_bypass_log[op.myside / 2][t % kRows][op.op_number];
}

}  // namespace model::issue::bypass
