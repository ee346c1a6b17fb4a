/*
 * Scans a group's slots in order until a branch settles whether fetch left the path.
 */
#include "support/fetch_groups/previous_group.hpp"

#include "support/wrong_path/fetch_group_layout.hpp"

bool previous_group_left_path(const model::Decode_buf_save0_tag& previous, int first, int last) {
  for (int i = first; i <= last; ++i) {
    const model::Inst_tag& r = previous.inst[i];
    if (r.id == 0) break;
    if (!fetch_group::is_branch(r)) continue;
    const bool predicted_here = previous.guess_taken == 1 && previous.br_addr == r.iaddr;
    // A taken branch ends the scan either way, so later slots never count.
    if (r.actually_taken != 0) return !predicted_here;
    if (predicted_here) return true;
  }
  return false;
}
