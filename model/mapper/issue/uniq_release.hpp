// The release of an operation's share of its unified-queue position, common
// to the FX/LS and the FP/VSX queue releases.
#pragma once

#include "model/common/common.hpp"

namespace model::issue {

// The position of a store's second part placed after its first part had
// given their position back, where no buffer place was left for a position
// of its own: the part holds no share of any position.
inline constexpr std::int64_t kNoShare = -1;

// Whether position p is held by the operation or by the other part of its
// pair (the id before or after it) of its thread.
inline bool holds_share(const Uniq_pos_tag& p, const inst& op) {
  return (p.iid == op.id || p.iid == op.id - 1 || p.iid == op.id + 1) && p.ttrace == op.trace;
}

// Gives back the operation's share of position `myqpos` from the release
// cycle `y` on (the position's ready time never goes down; the last holder
// frees it); false when another operation holds the position. A store's two
// parts share one position, named by either; a part that holds no share
// (kNoShare) gives nothing back.
bool release_position(mapper& m, const inst& op);

// Stops the run on a position held by another operation (release rule `rule`).
[[noreturn]] void foreign_position(const mapper& m, const inst& op, int rule);

}  // namespace model::issue
