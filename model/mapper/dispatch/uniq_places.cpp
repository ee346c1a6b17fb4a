#include "model/mapper/dispatch/uniq_places.hpp"

#include <iterator>

#include "model/mapper/brcr_queue/brcr.hpp"
#include "model/mapper/dispatch/handoff.hpp"
#include "model/inventory/methods.hpp"

namespace model::dispatch {
namespace {

bool data_part_of_store(const inst& op) {
  const std::int64_t u = unit_class(op);
  return (u == 2 || u == 0) && op.access == 2 && !has(op.issue_flag, 0x40);
}

// The member one place earlier in the triple of group slot s that uses the
// unified queue in the same half; -1 when there is none.
std::int64_t earlier_in_triple(const Grup_tag& g, std::int64_t s, std::int64_t half) {
  for (std::int64_t k = 0; k < static_cast<std::int64_t>(std::size(g.op)); ++k) {
    const Op_tag& m = g.op[k];
    if (m.iid != 0 && m.use_uniq != 0 && m.my_side / 2 == half && m.slot % 3 == (s + 2) % 3) return k;
  }
  return -1;
}

bool filled(const Uniq_buffer_tag& place) { return place.index != kEmptyPlace; }

}  // namespace

bool paired_store(const inst& op) {
  if (op.access != 2 || has(op.issue_flag, 0x4) || !(has(op.issue_flag, 0x200) || unit_class(op) == 4)) return false;
  // The fourth op of a store-quadword expansion takes a position of its own.
  return kFourThreads || !(op.opcode == 62 && op.opcode_ext == 2 && op.expand_seq == 3);
}

bool paired(const inst& op) { return paired_store(op) || (!kFourThreads && data_part_of_store(op)); }

bool takes_own_position(const inst& op) {
  if (kFourThreads || paired(op)) return false;
  const HandOff h = hand_off(op);
  if (h.fault != HandOff::none) return false;
  const std::int32_t route = h.route.index;
  if (route == methods::mapper::route_fx_ops_inst.index || route == methods::mapper::route_fp_ops_inst.index)
    return true;
  // The CR queue places its move-from forms in the unified queue too.
  return !brcr::branch_kind(op) && brcr::spr_read_form(op);
}

PlaceChoice choose_place(const Grup_tag& g, std::int64_t groop_slot, std::int64_t half,
                         const Uniq_buffer_tag (&places)[kPlaces]) {
  PlaceChoice c;
  switch (groop_slot % 3) {
    case 1:
      c.earlier = earlier_in_triple(g, groop_slot, half);
      c.place = c.earlier < 0 ? 0 : 1;
      // The place after the earlier member's. Where that member took place 0
      // in an earlier cycle whose refill found no free position, the downward
      // compaction has moved the place after it to place 0.
      if (c.place == 1 && !filled(places[1]) && filled(places[0])) c.place = 0;
      if (!filled(places[c.place])) {
        c.miss = c.earlier < 0 ? PlaceChoice::first_alone : PlaceChoice::second;
        c.place = -1;
      }
      return c;
    case 2:
      for (int p = kPlaces - 1; p >= 0; --p)
        if (filled(places[p])) {
          c.place = p;
          return c;
        }
      c.miss = PlaceChoice::any;
      return c;
    default:
      if (filled(places[0]))
        c.place = 0;
      else
        c.miss = PlaceChoice::first;
      return c;
  }
}

}  // namespace model::dispatch
