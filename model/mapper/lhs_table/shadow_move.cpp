// The shadow move: a load whose data an older store still in flight holds is
// satisfied as a register move. The agent runs on a copy of the load: it
// waits for the store's data register, publishes the load's target, rechecks
// the source two cycles later and then marks the load finished in its GCT
// entry, or withdraws the target and waits again. A flush covering the load
// ends it at any check. Nothing in the model starts it.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/operand_records.hpp"

namespace model::lhs_table {
namespace {

using namespace kernel;
using namespace operands;

constexpr std::int64_t kNoWriter = 123456789;  // the wid printed for an empty entry
constexpr std::int64_t kDoneMilestone = 0x2a;
constexpr std::int64_t kMoveSlots = 16;

std::int64_t wid_of(const FatPtr& p) {
  const Rename_entry_tag* e = entry_of(p);
  return e != nullptr ? e->wid : kNoWriter;
}

void line(const mapper& map, const inst& op, const char* what) {
  const stat_& st = stat_of(map);
  if (shows(st, st.shl_debug != 0))
    std::fprintf(stderr, "Shadow move: %sid %d trace %d at %f\n", what, as_int(op.id), as_int(op.trace), time_now());
}

// The store's data register becomes the move's source, the load's target its
// target.
void set_up(mapper& map, inst& op) {
  const std::int64_t slot = ring_index(op.id, kMoveSlots);
  const Read_tag& from = map.move_read[op.trace][slot];
  const Read_tag& to = map.move_write[op.trace][slot];
  ptr_assign(&op.read[0].rename, header_of(&op), from.rename.addr, from.rename.hdr);
  op.read[0].inst_wid = from.inst_wid;
  ptr_assign(&op.write[0].rename, header_of(&op), to.rename.addr, to.rename.hdr);
  const stat_& st = stat_of(map);
  if (shows(st, st.shl_debug != 0))
    std::fprintf(stderr, "Shadow move: id %d trace %d readA wid %d writeA wid %d at %f\n", as_int(op.id),
                 as_int(op.trace), as_int(wid_of(op.read[0].rename)), as_int(wid_of(op.write[0].rename)), time_now());
}

Task<> shadow_move(Ctx c) {
  auto* map = c.self<mapper>();
  auto* op = c.data<inst>();
  auto flushed = [map, op] { return flush_covers(map->flush[op->trace], op->id); };
  set_up(*map, *op);
  for (;;) {
    for (;;) {
      if (flushed()) co_return;
      if (co_await test(methods::mapper::get_sources_inst, c.object)) break;
      co_await wait_for(1);
    }
    line(*map, *op, "issue ");
    op->u = 0;  // the move is no load: its target's load-dependence list is its source's
    co_await call(methods::mapper::set_dep_load_write_inst, c.object);
    co_await call(methods::mapper::set_targets_inst, c.object);
    op->x = 1;
    co_await wait_for(1);
    if (flushed()) co_return;
    op->x = 0;
    co_await wait_for(1);
    if (flushed()) co_return;
    if (co_await test(methods::mapper::recheck_sources_inst, c.object)) break;
    line(*map, *op, "reject ");
    co_await call(methods::mapper::unset_targets_inst, c.object);
    co_await wait_for(1);
  }
  co_await wait_for(1);
  if (flushed()) co_return;
  line(*map, *op, "done ");
  op_milestone(kDoneMilestone, *op);
  finish_member(*map, *op, static_cast<std::int64_t>(cycle()));
}

const bool defined = define_method<&shadow_move>(methods::mapper::shadow_move_inst);

}  // namespace
}  // namespace model::lhs_table
