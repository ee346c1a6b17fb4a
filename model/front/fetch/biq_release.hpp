// Releasing the branch information queue (BIQ) back to a restart point. The
// queue is allocated at alloc_btag (entry alloc_btag mod the queue size) by
// branch prediction; a restart releases it from the youngest entry back.
#pragma once

#include "model/meta/vocabulary.hpp"

namespace model::fetch {

// After a flush: takes the entry before alloc_btag while its id is after the
// flush id, releasing the used ones (the unit's branch counts fall at once).
// False when an entry's used word is neither 0 nor 1.
bool release_after_flush(ifetch_unit& ifu, br_unit& bru, std::int64_t flush_id);

// After a misprediction: releases the entries younger than resolve_btag
// (none when the branch is the youngest), counting the released counted
// branches in d.ctr and branch-and-links in d.link, and allocates next behind
// the branch. False when an entry's used word is neither 0 nor 1.
bool release_younger_branches(ifetch_unit& ifu, br_unit& bru, ctrl& d);

}  // namespace model::fetch
