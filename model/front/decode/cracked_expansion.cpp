// The further operations of a cracked instruction (ifetch_unit::
// correct_path_cracked_ctrl and wrong_path_cracked_ctrl). The decode agent
// decodes the first operation and sets k := its expand_max and m := its id;
// operations 1 to k - 1 stand in the following ring slots and all join the
// group being formed, in the same cycle.
#include "kernel/method.hpp"
#include "model/front/decode/expansion.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace decode;

// Group flags of a further operation; false for an spr_group outside the
// three counts.
bool mark_member(ifetch_unit& u, mapper& map, const Inst_tag& r) {
  if (!count_spr_reader(u, r)) return false;
  if (r.lwarx == 5) u.end_group_on_stwcx = 1;
  if (r.lwarx == 2 || r.lwarx == 4) u.end_group_on_lwarx = 1;
  take_decode_slot(u, map, r, true);
  return true;
}

void count_unit_class(ifetch_unit& u, const Inst_tag& r) {
  switch (unit_class(r.etype)) {
    case 2: u.fpus_per_grup += 1; break;
    case 4: u.fxus_per_grup += 1; break;
    case 8: u.lsus_per_grup += 1; break;
    case 0: if (r.br_type <= 1) u.vmxs_per_grup += 1; break;
    default: break;
  }
}

void correct_path_cracked(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  auto* map = deref<mapper>(u->mapper);
  trace_read& tr = ring_of(*u);
  for (u->i = 1; u->i < u->k; u->i += 1) {
    u->n = ring_index(u->i + u->m, ring::kSlots);
    Inst_tag& r = tr.I[u->n];
    point(d->inst_2, *d, r, ring_header(*u));
    if (kRules.counts_register_reads) {
      run_now<methods::ifetch_unit::reg_read_count_ctrl>(c.object);
      if (kernel::failed()) return;
    }
    r.gtag = u->bb_count;
    if (r.id != 0) u->actual_number_in_group += 1;
    start_operation(*u, r);
    open_group_record(c);
    if (kernel::failed()) return;
    if (!mark_member(*u, *map, r)) return fail_unhandled();
    count_unit_class(*u, r);
    if (map->fuse_any != 0) {
      point(d->inst_2, *d, r, ring_header(*u));
      run_now<methods::ifetch_unit::log_depend_regs_ctrl>(c.object);
      if (kernel::failed()) return;
    }
  }
}

// Wrong-path operations are taken from the wrong-path ring, made there from
// the trace ring first when the wrong path replays the trace (send_wg_inst
// 2), and numbered on from the first operation's id.
void wrong_path_cracked(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  auto* map = deref<mapper>(u->mapper);
  const std::int64_t mode = deref<stat_>(u->stat_)->send_wg_inst2;
  trace_read& tr = ring_of(*u);
  for (u->i = 1; u->i < u->k; u->i += 1) {
    u->n = ring_index(u->i + u->m, ring::kSlots);
    if (mode < 1 || mode > 3) return fail_unhandled();
    Inst_tag& source = mode == 2 ? tr.I[u->n] : tr.Iw[u->n];  // the record the bookkeeping reads
    Inst_tag& r = tr.Iw[u->n];
    point(d->inst_2, *d, source, ring_header(*u));
    if (kRules.counts_register_reads) {
      run_now<methods::ifetch_unit::reg_read_count_ctrl>(c.object);
      if (kernel::failed()) return;
    }
    if (mode == 2) r = source;
    r.gtag = u->bb_count;
    if (r.id != 0) u->actual_number_in_group += 1;
    r.id = u->m + u->i;
    start_operation(*u, r);
    open_group_record(c);
    if (kernel::failed()) return;
    if (!mark_member(*u, *map, r)) return fail_unhandled();
    if (map->fuse_any != 0) {
      point(d->inst_2, *d, source, ring_header(*u));
      run_now<methods::ifetch_unit::log_depend_regs_ctrl>(c.object);
      if (kernel::failed()) return;
    }
  }
}

const bool defined = define_method<&correct_path_cracked>(methods::ifetch_unit::correct_path_cracked_ctrl) &&
                     define_method<&wrong_path_cracked>(methods::ifetch_unit::wrong_path_cracked_ctrl);

}  // namespace
}  // namespace model
