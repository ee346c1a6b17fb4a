// The release of an operation's share of its unified-queue position, common
// to the FX/LS and the FP/VSX queue releases.
#pragma once

#include "model/common/common.hpp"

namespace model::issue {

// Gives back the operation's share of position `myqpos` from the release
// cycle `y` on (the position's ready time never goes down; the last holder
// frees it); false when another operation holds the position. A store's two
// parts share one position, named by either.
bool release_position(mapper& m, const inst& op);

// Stops the run on a position held by another operation (release rule `rule`).
[[noreturn]] void foreign_position(const mapper& m, const inst& op, int rule);

}  // namespace model::issue
