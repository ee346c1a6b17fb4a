// One load-and-reserve in progress a thread: the thread's flush record keeps
// its id and the cycle it was recorded. A younger one is rejected until its
// group is being completed; an older one takes the place over and flushes
// everything of the thread behind itself.
#include "model/inventory/steps.hpp"
#include "model/lsu/load_pipe/load_pipe.hpp"
#include "model/mapper/waiting/issue_rules.hpp"

namespace model::load_pipe {
namespace {

using namespace kernel;

constexpr std::int64_t kGoOn = 4, kReject = 5;
constexpr std::int64_t kTakeoverFlush = 5;  // flush reason
constexpr std::int64_t kTimeColumns = 100;  // LWARX_TIMES: 0..99, then the count and the sum of the longer

void count_time(Count_tag (&row)[102], std::int64_t t) {
  if (static_cast<std::uint64_t>(t) < kTimeColumns) {
    ++row[t].count;
  } else {
    ++row[kTimeColumns].count;
    row[kTimeColumns + 1].count += t;
  }
}

void record(View& v) {
  inst& op = *v.op;
  Flush_tag& f = v.map->flush[op.trace];
  f.lwarx_in_progress_id = op.id;
  f.lwarx_in_progress_time = v.now();
  op.x = v.now() - op.lwarx_dispatch_time;
  count_time(v.st->LWARX_TIMES[0], op.x);
}

// The oldest valid GCT entry of the thread younger than the load (a later
// entry wins a tie): its index, or -1.
std::int64_t oldest_younger_entry(const mapper& map, const inst& op) {
  std::int64_t found = -1;
  for (std::int64_t i = 0; i < kGctEntries; ++i) {
    const Cmpl_tag& e = map.cmpl[i];
    if (e.valid != 0 && e.trace_cmp == op.trace && static_cast<std::uint64_t>(e.iid) > static_cast<std::uint64_t>(op.id) &&
        (found < 0 || static_cast<std::uint64_t>(e.iid) <= static_cast<std::uint64_t>(map.cmpl[found].iid)))
      found = i;
  }
  return found;
}

Task<std::int64_t> lwarx_checks_load_lwarx(Ctx c) {
  View v(c);
  inst& op = *v.op;
  Flush_tag& f = v.map->flush[op.trace];
  const auto held = static_cast<std::uint64_t>(f.lwarx_in_progress_id), id = static_cast<std::uint64_t>(op.id);
  if (held == 0 || held == id) {
    if (held == 0) record(v);
    co_return kGoOn;
  }
  if (held < id) {
    if (waiting::next_to_complete(*v.map, op)) {
      record(v);
      co_return kGoOn;
    }
    if (auto* e = static_cast<LRQ_tag*>(op.cmp_slot_held.addr)) e->iid = 0;
    ++v.st->LWARX[9].count;
    co_return kReject;
  }
  op.x = v.now() - f.lwarx_in_progress_time;
  count_time(v.st->LWARX_TIMES[1], op.x);
  record(v);
  ++v.st->LHS[15].count;
  ++v.st->DC[0][8].count;
  op.cmp_slot_match = kTakeoverFlush;
  op.z = op.id;
  if (f.on != 0 && static_cast<std::uint64_t>(f.id) <= static_cast<std::uint64_t>(op.z)) co_return kGoOn;
  const std::int64_t younger = oldest_younger_entry(*v.map, op);
  if (younger >= 0) op.x = younger;
  f.br_gtag = younger >= 0 ? v.map->cmpl[younger].gid : 0;
  op_milestone(304, op);
  co_await call(methods::ifetch_unit::handle_flush_inst, v.unit->traces[op.trace].ifu);
  co_await call(methods::mapper::flush_renames_and_cmpl_inst, v.unit->cmpl);
  op.flushed_last_cycle = op.z;
  co_return kGoOn;
}

const bool defined = define_method<&lwarx_checks_load_lwarx>(methods::fx_unit::lwarx_checks_load_lwarx_inst);

}  // namespace
}  // namespace model::load_pipe
