/*
 * Ends the run through nest::stop when the configured ERAT classes cannot serve the delayed-choice
 * rule, and otherwise returns with nothing changed.
 */
#include "model/nest/translation/victim_trees.hpp"

#include <cstdint>
#include <iterator>
#include <vector>

#include "kernel/parms/run_parameters.hpp"
#include "model/nest/translation/derat_words.hpp"
#include "support/replacement/lru_tree.hpp"

namespace model::translation {
namespace {

constexpr std::int64_t kDelayedChoice = 3;  // the victim rule that keeps the node trees

}  // namespace

void refuse_small_victim_trees(const L1Dcache& dc) {
  // The other builds and victim rules return here, before erat_classes() is called.
  if (!kFourThreads || stat_of(dc).kesk_erat_replacement_alg != kDelayedChoice) return;
  const std::vector<LruClass>& trees = erat_classes();
  // A leaf count equal to kEratEntries passes. An empty class list is tested first, since trees[0]
  // would not exist.
  if (!trees.empty() && std::ssize(trees[0].leaf) >= kEratEntries) return;
  nest::stop("ERROR: kesk_erat_replacement_alg 3 makes each of the %d entries of a data-ERAT row the most recent in "
             "the node tree of class 0, which erat_sets %d and erat_assoc %d do not give a leaf per entry; it needs "
             "erat_sets 1 and up and erat_assoc %d and up\n",
             nest::w(kEratEntries), kernel::run_parameters.erat_sets, kernel::run_parameters.erat_assoc,
             nest::w(kEratEntries));
}

}  // namespace model::translation
