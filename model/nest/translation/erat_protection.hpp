// The first-level data-ERAT entries of a cache known unprotected: the TLB
// arbiter sets it when its look finds no protection, and a protecting write
// drops it, so that the arbiter's cycles in between read no entry.
#pragma once

#include "model/common/empty_mark.hpp"

namespace model::translation {

struct EratProtections;
using NoEratProtection = EmptyMark<EratProtections>;

}  // namespace model::translation
