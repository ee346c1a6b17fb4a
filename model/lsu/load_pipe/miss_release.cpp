// What a missed load holds besides its wait: the release of a flushed
// load's LRQ counts, LMQ share and issue reservation, the four-thread
// announcement of its sector when the nest bypasses it, and the trailer that
// keeps the load's issue-queue position for four cycles after the miss.
#include "model/inventory/steps.hpp"
#include "model/lsu/load_pipe/miss.hpp"

namespace model::load_pipe {
namespace {

using namespace kernel;

constexpr std::int64_t kOwnMiss = 3;     // load_L1_miss of a load that sent its own miss
constexpr std::int64_t kShareGone = 1;   // x: the LMQ share was already released
constexpr std::int64_t kTrailerTail = 2; // cycles of the trailer's count-down

// x 0: the load still holds its LMQ share; 1: it released it.
Task<> load_wants_coming_flushed(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (op.lrq_merged == 0) {
    --v.l1->load_q_used;
    --v.l1->r_load_q_used;
    Flush_tag& own = v.map->flush[op.trace];
    --own.lrq_used;
    --own.r_lrq_used;
    Flush_tag& group = v.map->flush[op.trace_grup];
    --group.lrq_used_trg;
    --group.r_lrq_used_trg;
  }
  if (auto* lrq = static_cast<LRQ_tag*>(op.cmp_slot_held.addr)) lrq->iid = 0;
  if (op.x == kShareGone) co_return;
  if (auto* e = static_cast<LMQ_tag*>(op.lmq_slot_held.addr)) {
    miss::release_share(v, *e);
    Sector3_tag& s = e->sector[miss::sector_of(op.addr)];
    if (s.asked_for == 1) s.asked_for = 0;
  }
  if (op.rq != 0) co_await call(methods::mapper::clear_rq_issue_inst, v.unit->cmpl);
}

// Four threads: the load's sector counts as announced now when the nest
// bypasses the announcement.
void check_auto_generate(Ctx c) {
  if constexpr (!kShortPipe) return;
  View v(c);
  inst& op = *v.op;
  gps& g = *deref<gps>(v.unit->newgps);
  if (g.sent_coming_t == v.now()) return;
  const bool qualifies = op.load_L1_miss == kOwnMiss && (op.prefetch == 0 || op.dtag == 1);
  auto* e = static_cast<LMQ_tag*>(op.lmq_slot_held.addr);
  if (qualifies && e != nullptr && deref<core>(v.unit->gps)->core_auto_generate == 1) {
    g.pre_selected_bypass = v.now() + 1;
    e->sector[miss::sector_of(op.addr)].pre_valid = v.now();
  } else {
    g.pre_selected_bypass = 0;
  }
}

bool flushed(const View& v) { return v.op->prefetch == 0 && v.flushed(); }

// A group of the load's GCT entry has reached completion.
bool group_completing(const View& v) {
  const Cmpl_tag* e = gct_entry(*v.map, *v.op);
  if (e == nullptr) return false;
  const std::int64_t done = v.map->complete[v.op->trace].cur_gtag;
  for (const auto& s : e->sub_gid)
    if (s.gid != 0 && static_cast<std::uint64_t>(s.gid) <= static_cast<std::uint64_t>(done)) return true;
  return false;
}

// The trailer's end: the issue-queue position released or left as it is.
Task<> release_issue_position(Ctx c) {
  View v(c);
  co_await call(methods::mapper::set_uq_dealloc_inst, v.unit->cmpl);
  spawn_on_copy(methods::mapper::clear_fx_issue_inst, c.agent_data, v.unit->cmpl);
  co_await end_agent();
}

Task<> load_miss_trailer(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (flushed(v)) {
    if (op.rq != 0) co_await end_agent();
    co_await kernel::call<&release_issue_position>(c.object);
  }
  co_await wait_for(1);

  ++op.stage;
  if (flushed(v)) {
    if (op.rq != 0) co_await end_agent();
    co_await kernel::call<&release_issue_position>(c.object);
  }
  if (op.flushed_last_cycle != 0) {
    op.z = op.flushed_last_cycle;
    co_await call(methods::ifetch_unit::reset_flush_inst, v.unit->traces[op.trace].ifu);
    op.flushed_last_cycle = 0;
  }
  if (op.rq != 0) co_await end_agent();
  co_await wait_for(1);

  ++op.stage;
  if (flushed(v)) co_await kernel::call<&release_issue_position>(c.object);
  if (group_completing(v) && op.prefetch == 0) v.map->complete[op.trace].load_ntc_rejected = 0;
  op.x = kTrailerTail;
  do {
    co_await wait_for(1);
    ++op.stage;
    if (flushed(v)) co_await kernel::call<&release_issue_position>(c.object);
  } while (--op.x != 0);
  if (op.prefetch != 0) co_await end_agent();
  co_await kernel::call<&release_issue_position>(c.object);
}

const bool defined =
    define_method<&load_wants_coming_flushed>(methods::fx_unit::load_wants_coming_flushed_inst) &&
    define_method<&check_auto_generate>(methods::fx_unit::check_auto_generate_inst) &&
    define_method<&load_miss_trailer>(methods::fx_unit::load_miss_trailer_inst);

}  // namespace
}  // namespace model::load_pipe
