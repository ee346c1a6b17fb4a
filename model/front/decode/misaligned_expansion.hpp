// The misaligned-access expansion of a millicoded instruction's record, run by
// the correct-path millicode expander in place of the record's plain spawn.
#pragma once

#include "model/front/decode/decode_support.hpp"

namespace model::decode {

// One pass of the expansion of record r under the unit's expand_misalligned
// kind: partial accesses of at most one line each into scratch registers and
// the operations that merge them into the instruction's targets, each started
// as a dispatch agent from r as it stands; r's own fields are given back
// afterwards. False when the pass must open a group of its own and the group
// already holds operations: nothing is started and r waits for the next group.
bool expand_misaligned(ifetch_unit& u, ctrl& d, Inst_tag& r);

}  // namespace model::decode
