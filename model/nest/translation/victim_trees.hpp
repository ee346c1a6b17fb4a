// The start-up check of the data-ERAT victim rule's node trees.
#pragma once

#include "model/meta/vocabulary.hpp"

namespace model::translation {

// Ends the run with a message naming erat_sets and erat_assoc when the
// four-thread core's victim rule 3 (kesk_erat_replacement_alg) keeps a row's
// entries in a node tree that lacks a leaf for some of them: it makes every
// chosen entry the most recent in the tree of class 0, so that class must
// exist and hold a leaf per entry of a row.
void refuse_small_victim_trees(const L1Dcache& dc);

}  // namespace model::translation
