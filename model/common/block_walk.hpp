// The walk of a table most of whose entries are idle, for a test that only
// an entry with a field not zero passes: the entries are taken in blocks, and
// a block whose union (bitwise or) of the field is zero is passed over, one
// load and one `or` an entry in place of the test of each.
#pragma once

#include <cstddef>
#include <cstdint>

namespace model {

// Calls visit(entry) for every entry of each block of `Block` entries in
// which `field` is not zero in some entry. The caller's visit must do
// nothing for an entry whose field is zero: then the walk gives what a visit
// of every entry gives.
template <std::size_t Block, class Entry, std::size_t N, class Visit>
void visit_busy_blocks(const Entry (&table)[N], std::int64_t Entry::*field, Visit visit) {
  static_assert(Block > 0 && N % Block == 0, "the blocks cover the table");
  for (std::size_t b = 0; b < N; b += Block) {
    std::int64_t bits = 0;
    for (std::size_t k = 0; k < Block; ++k) bits |= table[b + k].*field;
    if (bits == 0) continue;
    for (std::size_t k = 0; k < Block; ++k) visit(table[b + k]);
  }
}

}  // namespace model
