// Entries that stand for one form written once per class of a field: the
// conditional branches once per BO class, the one-field CR moves once per
// field of FXM.
#pragma once

#include <cstdint>
#include <vector>

#include "decode/tables/gen/map_source.hpp"

namespace mapgen {

struct Variant {
  std::uint32_t match, mask;
  std::vector<EntrySpec> entries;
};

// The lines to write for a rule's entries at one pattern: one variant per BO
// class where an item is `bo_cr` or `bo_ctr`, one per FXM field where an item
// is `fxm=<cr item>`, else the pattern and entries as they are.
std::vector<Variant> variants_of(std::uint32_t match, std::uint32_t mask, const std::vector<EntrySpec>& entries);

}  // namespace mapgen
