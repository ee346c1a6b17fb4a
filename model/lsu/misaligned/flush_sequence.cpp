// What both misaligned flushes do: the marking of the instruction's ring
// record and the flush of its thread from the flush point before it.
#include <cstdio>
#include <type_traits>

#include "model/inventory/steps.hpp"
#include "model/lsu/misaligned/misaligned.hpp"

namespace model::misaligned {

using namespace kernel;

namespace {

constexpr std::int64_t kFlushKind = 7;  // cmp_slot_match of a misaligned flush
constexpr std::int64_t kFlushMilestone = 305;
constexpr std::int64_t kFlushDebugBit = 4;  // flush_debug: the load-store flush lines
constexpr std::int64_t kFlushColumn = 2;    // POWER_FLUSH, POWER_FLUSH_TOT
constexpr auto kColumns = static_cast<std::int64_t>(std::extent_v<decltype(stat_::MISALIGNED), 1>);
constexpr auto kRing = static_cast<std::uint64_t>(std::extent_v<decltype(trace_read::I)>);
constexpr auto kRecentFlushes = static_cast<std::uint64_t>(std::extent_v<decltype(stat_::any_flush)>);

bool issue_window(const stat_& st) { return st.issue_debug != 0 && in_print_window(st); }

const char* prefix(Access a) { return a == Access::Load ? "FLUSH_MISALIGNED_LOAD" : "FLUSH_MISALIGNED_STORE"; }

// The id of the last instruction that survives the flush: the operation
// before the first of its expansion, else the instruction before its group.
std::int64_t flush_point(View& v) {
  const inst& op = *v.op;
  if (op.expand_type == 1) return op.id - op.expand_seq;
  const Cmpl_tag* e = gct_entry(*v.map, op);
  return (e != nullptr ? e->iid : op.id) - 1;
}

void count_flush(View& v) {
  stat_& st = *v.st;
  const std::int64_t t = v.op->trace;
  ++st.POWER_FLUSH[t][kFlushColumn].count;
  ++st.POWER_FLUSH_TOT[kFlushColumn].count;
  ++st.isu_flush;
  ++st.POWER_GTAG_FLUSH;
  ++st.any_flush_tr[t].count;
  const auto now = static_cast<std::uint64_t>(v.now());
  st.any_flush[now % kRecentFlushes].tstamp = v.now();
}

}  // namespace

void count(View& v, std::int64_t column) {
  if (column < 0 || column >= kColumns) return;
  ++v.st->MISALIGNED[v.op->trace][column].count;
  ++v.st->MISALIGNED[all_threads_row()][column].count;
}

void print_flush(const View& v, const char* what) {
  if (!issue_window(*v.st)) return;
  const inst& op = *v.op;
  std::fprintf(stderr, "%s - id %d trace %d side %d addr %08x addr_end %08x at %f\n", what, as_int(op.id),
               as_int(op.trace), as_int(op.myside), static_cast<unsigned>(op.addr), static_cast<unsigned>(op.addr_end),
               pass_time());
}

Inst_tag& ring_record(View& v, std::int64_t id) {
  auto* ring = deref<trace_read>(v.map->traces[v.op->trace].trace_read);
  return ring->I[static_cast<std::uint64_t>(id) % kRing];
}

Inst_tag* marked_record(View& v, Access a) {
  inst& op = *v.op;
  const Cmpl_tag* e = gct_entry(*v.map, op);
  const Grp_number_tag* g = e != nullptr ? &e->grp_number[op.cmpl_sub_index] : nullptr;
  const bool alone = g != nullptr && g->number_in_group == 1;
  const bool marked =
      op.groop_slot == 0 || op.expand_type == 1 || alone || (op.expand_type == 2 && g != nullptr && g->number_in_group_arch == 1);
  if (!marked) return nullptr;
  op.x = alone ? first_operation_id(op) : instruction_record_id(op);
  if (issue_window(*v.st))
    std::fprintf(stderr, "%s - id %d trace %d MARKING %d expand_seq %d expand_type %d at %f\n", prefix(a),
                 as_int(op.id), as_int(op.trace), as_int(op.x), as_int(op.expand_seq), as_int(op.expand_type),
                 pass_time());
  op.x = static_cast<std::int64_t>(static_cast<std::uint64_t>(op.x) % kRing);
  return &ring_record(v, op.x);
}

Task<> flush_thread_and_end(Ctx c, Access a) {
  View v(c);
  inst& op = *v.op;
  op_milestone(kFlushMilestone, op);
  op.z = flush_point(v);
  // The earlier groups of a millicoded instruction may have completed: the
  // flush takes back none of them, and the refetch resumes inside the
  // expansion after the last completed operation.
  if (op.expand_type == 1) {
    co_await call(methods::mapper::find_last_id_cmpl_inst, v.unit->cmpl);
    if (op.y > op.z) op.z = op.y;
  }
  if ((v.st->flush_debug & kFlushDebugBit) != 0)
    std::fprintf(stderr, "FLUSH -- LOAD flush, misaligned %s - id %d trace %d flush id %d at %f\n",
                 a == Access::Load ? "load" : "store", as_int(op.id), as_int(op.trace), as_int(op.z), pass_time());
  count_flush(v);
  v.map->flush[op.trace].br_gtag = op.gtag;
  op.cmp_slot_match = kFlushKind;
  co_await call(methods::ifetch_unit::handle_flush_inst, v.unit->traces[op.trace].ifu);
  co_await call(methods::mapper::flush_renames_and_cmpl_inst, v.unit->cmpl);
  if (a == Access::Store) co_await call(methods::mapper::flush_fx_issue_inst, v.unit->cmpl);
  co_await wait_for(1);
  co_await call(methods::ifetch_unit::reset_flush_inst, v.unit->traces[op.trace].ifu);
  co_await transfer(methods::mapper::clear_and_die_inst, v.unit->cmpl);
}

}  // namespace model::misaligned
