/*
 * Tells whether fetch has left the traced path: an address mismatch settles it at once, otherwise
 * the previous group's branches decide, if there is such a group.
 */
#include "kernel/parms/run_parameters.hpp"
#include "support/fetch_groups/fetch_groups.hpp"
#include "support/fetch_groups/previous_group.hpp"
#include "support/wrong_path/fetch_group_layout.hpp"

int check_inst(model::Inst_tag* f, model::trace_read* reader) {
  if (fetch_group::current(*reader).fetch_addr != f->iaddr) return 1;
  if (reader->pdb == 0) return 0;
  const auto& previous = *reinterpret_cast<const model::Decode_buf_save0_tag*>(reader->pdb);
  const int g = kernel::run_parameters.insts_per_fetch_group;
  const int first = fetch_group::word_slot(g, previous.fetch_addr);
  // The previous group's last slot, with its second half for a double fetch.
  int last = g - 1;
  if (previous.duble == 1) last = 2 * g - 1;
  // With g = 8 and first = 3 this gives 10, while duble 1 gives 15 and duble 3 gives 11.
  if (previous.duble == 2) last = g - 1 + first;
  if (previous.duble == 3) last = g - 1 + g / 2;
  return previous_group_left_path(previous, first, last) ? 1 : 0;
}
