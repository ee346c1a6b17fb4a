/*
 * Picks the point in the thread's GCT entries from which younger work must be fetched again, then
 * has the fetch unit and the mapper flush from there. The request travels in the operation's own
 * scratch fields and the thread's flush record, so these are filled before either call.
 */
#include "model/front/brexec/cr_refetch.hpp"

#include "model/inventory/steps.hpp"
#include "model/mapper/brcr_queue/brcr.hpp"

namespace model::brexec {
namespace {

constexpr std::int64_t kRefetchFlushKind = 51;
constexpr std::int64_t kRefetchMark = 302;

// The thread's GCT entry with the smallest first id above the operation's
// (the later index on a tie); -1 when there is none.
int oldest_younger_group(const mapper& map, const inst& op) {
  int found = -1;
  std::uint64_t best = 4294967295u;
  for (int i = 0; i < brcr::kGctEntries; ++i) {
    const Cmpl_tag& e = map.cmpl[i];
    if (e.valid == 0 || e.trace_cmp != op.trace || e.iid <= op.id) continue;
    if (static_cast<std::uint64_t>(e.iid) > best) continue;
    best = static_cast<std::uint64_t>(e.iid);
    found = i;
  }
  return found;
}

}  // namespace

bool refetching_kind(const inst& op) {
  if (op.opcode == 19) return op.opcode_ext == 18 || op.opcode_ext == 50;
  return op.opcode == 17 && (op.image & 3) != 1;
}

kernel::Task<> refetch_younger_groups(kernel::Ctx c) {
  auto& bru = *c.self<br_unit>();
  auto& map = *deref<mapper>(bru.cmpl);
  auto& op = *c.data<inst>();
  const int i = oldest_younger_group(map, op);
  if (i < 0) {
    op.flushed_last_cycle = 0;
    co_return;
  }
  const Cmpl_tag& e = map.cmpl[i];
  Flush_tag& flush = map.flush[op.trace];
  op.u = i;
  flush.context_switch = 0;
  op.y = e.gid;
  // The last id to survive. For kind 1, id 40 with `expand_seq` 1 and `expand_max` 3 gives 42,
  // which keeps the rest of the expansion; otherwise a group starting at id 44 gives 43.
  op.z = op.expand_type == 1 ? op.expand_max + op.id - op.expand_seq : e.iid - 1;
  flush.br_gtag = e.gid;
  op.cmp_slot_match = kRefetchFlushKind;
  co_await call(methods::ifetch_unit::handle_flush_inst, bru.traces[op.trace].ifu);
  co_await call(methods::mapper::flush_renames_and_cmpl_inst, bru.cmpl);
  op.flushed_last_cycle = op.z;
  op_milestone(kRefetchMark, op);
}

}  // namespace model::brexec
