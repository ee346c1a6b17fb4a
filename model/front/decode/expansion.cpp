/*
 * Books the operations of an expanded instruction into the group being formed. The group's record
 * is opened at the mapper at most once per group, guarded by assigned_next_grup. Reader counts
 * gather in the unit, decode slots in the shared mapper as well, and an operation leaves decode as
 * an agent built from its record.
 */
#include "model/front/decode/expansion.hpp"

#include "model/inventory/steps.hpp"
#include "model/meta/structure_catalog.hpp"

namespace model::decode {

using namespace kernel;

void open_group_record(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  if (u->assigned_next_grup != 0) return;
  c.data<ctrl>()->dummy = u->trace_if;
  const std::int64_t opened = run_now<methods::mapper::assign_next_grup_ctrl>(u->mapper);
  if (kernel::failed()) return;
  if (opened != 1) return fail_unhandled();
  // Lets eligible() refuse another thread of the same thread group in this cycle; written only
  // once the mapper has accepted the group.
  deref<stat_>(u->stat_)->decoder[u->trace_if].formed_grup_time = static_cast<std::int64_t>(cycle());
  u->assigned_next_grup = 1;
}

bool count_spr_reader(ifetch_unit& u, const Inst_tag& r) {
  if (r.spr_usage != 1) return true;
  if (r.spr_group < 0 || r.spr_group > 2) return false;
  u.spr_reader_in_group[r.spr_group].count += 1;
  return true;
}

void take_decode_slot(ifetch_unit& u, mapper& map, const Inst_tag& r, bool issue_flag_frees) {
  if (bit(r.etype, 5) || (issue_flag_frees && bit(r.issue_flag, 21))) return;
  u.decodes_this_cycle += 1;
  map.decodes_this_cycle += 1;
}

void spawn_dispatch(kernel::Target mapper, const Inst_tag& r, std::int64_t seq_mark_shift) {
  Header* op = new_inst_from_record(current_context().agent_data, r);
  if (seq_mark_shift != 0) static_cast<inst*>(user_part(op))->seq_mark_shift = seq_mark_shift;
  start_slot_agent(op, method_slots[methods::mapper::in_inst.index], mapper);
}

void start_operation(ifetch_unit& u, const Inst_tag& r) {
  spawn_dispatch(u.mapper, r);
  u.formed_grup_this_t = static_cast<std::int64_t>(cycle());
}

}  // namespace model::decode
