/*
 * Derives the whole record of taken positions from a mapper's entries in one sweep over both
 * halves. The flags start true and an entry that contradicts one clears it, so nothing of the
 * mapper described before carries over.
 */
#include "model/mapper/issue/fx_taken.hpp"

#include <cstring>

#include "model/mapper/issue/fx_entry.hpp"

namespace model::issue {

void rebuild_fx_taken(const mapper& m) {
  FxTaken& t = fx_taken_positions;
  t.serial = header_of(const_cast<mapper*>(&m))->serial;
  t.alt_sources_unset = true;
  t.pointers_in_mapper = true;
  t.ignored = {};
  t.exact_from = kFxPositions;
  for (int p = 0; p < kFxPositions; ++p)
    if (fx_entry(m, 0, p).ignore_count != 0) t.ignored.add(p);
  for (int z = 0; z < 2; ++z) {
    t.half[z] = {};
    t.untouched[z] = true;
    t.holders[z].fill(0);
    t.flushed_at[z] = kFxPositions;
    for (int p = 0; p < kFxPositions; ++p) {
      const Fx_slot_tag& e = fx_entry(m, z, p);
      if (present(e)) t.half[z].add(p);
      t.holder_in(z, e.iid);
      // Position 0 of the same half is the reference, so a single free entry with differing bytes
      // clears the flag.
      if (present(e) || std::memcmp(&fx_entry(m, z, 0), &e, sizeof e) != 0) t.untouched[z] = false;
      for (const Read_tag& r : e.read_alt)
        if (r.rename.hdr != nullptr) t.alt_sources_unset = false;
      for (int k = 0; k < 5; ++k)
        if (!points_into(m, e.read[k].rename) || !points_into(m, e.read_alt[k].rename)) t.pointers_in_mapper = false;
      if (!points_into(m, e.issue_srq_held)) t.pointers_in_mapper = false;
      // Both halves are compared with entry 0 of half 0, since this flag spans them.
      if (std::memcmp(fx_entry(m, 0, 0).read_alt, e.read_alt, sizeof e.read_alt) != 0) t.alt_sources_unset = false;
    }
  }
}

}  // namespace model::issue
