// A translated store against the younger loads of its thread that already
// executed: a dcbz whose line such a load read, and a store whose bytes one
// overlaps. A load of the store's own completion-table entry makes the store
// flush its whole entry and end; a load of a later entry is flushed from the
// oldest younger entry (or from the store's own entry by the group-shape
// rule) while the store goes on. Each store-hits-load trains the
// store-hit-load table.
#include <cstdio>
#include <iterator>

#include "model/common/address_form.hpp"
#include "model/common/block_walk.hpp"
#include "model/common/operation.hpp"
#include "model/front/flush/flush.hpp"
#include "model/lsu/fx_pipes/srq_threads.hpp"
#include "model/lsu/store_pipe/hazards.hpp"
#include "model/lsu/store_pipe/store_pipe.hpp"

namespace model::store {

using namespace kernel;

namespace {

using U = std::uint64_t;

constexpr std::int64_t kNoExtendedOpcode = 9999;
constexpr int kDcbzFlushColumn = 2, kStoreFlushColumn = 4;  // POWER_FLUSH
constexpr std::int64_t kOwnEntryFlush = 2, kLaterEntryFlush = 3;  // cmp_slot_match
constexpr std::int64_t kDcbzMilestone = 307, kOwnEntryMilestone = 308, kLaterEntryMilestone = 309;
constexpr std::int64_t kDcbzDebug = 4, kStoreDebug = 0x20;  // flush_debug bits
constexpr int kHazardFlushes = 2;                           // SHL_TABLE counter of every store-hits-load
constexpr auto kLoads = static_cast<std::int64_t>(std::extent_v<decltype(L1Dcache::LRQ)>);
constexpr std::int64_t kNone = -1;

enum DcbzHit : std::int64_t { kNoHit = 0, kOwnEntry = 1, kLaterEntry = 2 };

// The store's SRQ entry takes the hit load's id.
void mark_srq_entry(fx::View& v) {
  if (auto* e = static_cast<LRQ_tag*>(v.op->cmp_slot_held.addr)) {
    e->iid = v.l1->LRQ[v.op->j].iid;
    lsu::SrqThreads::filled(*v.l1, e);
  }
}

void count_shl(fx::View& v, int k) {
  ++v.st->SHL_TABLE[v.op->trace][k].count;
  ++v.st->SHL_TABLE[all_threads_row()][k].count;
}

// The first entry of the thread's valid completion-table entries younger
// than the store (and, when `other_arch`, of another instruction) with the
// smallest first id; kNone when there is none.
std::int64_t next_entry(const fx::View& v, bool other_arch) {
  const inst& op = *v.op;
  std::int64_t best = kNone;
  for (std::int64_t k = 0; k < static_cast<std::int64_t>(std::size(v.map->cmpl)); ++k) {
    const Cmpl_tag& e = v.map->cmpl[k];
    if (e.trace_cmp != op.trace || e.valid == 0 || U(e.iid) <= U(op.id)) continue;
    if (other_arch && e.arch_iid == op.arch_id) continue;
    if (best == kNone || U(e.iid) < U(v.map->cmpl[best].iid)) best = k;
  }
  return best;
}

std::int64_t own_entry_flush_point(const fx::View& v) {
  const Cmpl_tag* e = gct_entry(*v.map, *v.op);
  return (e != nullptr ? e->iid : 0) - 1;
}

void print_flush(const fx::View& v, std::int64_t bit, const char* what) {
  const inst& op = *v.op;
  if ((v.st->flush_debug & bit) != 0)
    std::fprintf(stderr, "FLUSH -- %s - id %d trace %d flush id %d at %f\n", what, as_int(op.id), as_int(op.trace),
                 as_int(op.z), pass_time());
}

// Statistics of a hazard that flushes: the flushed row of the store's stage,
// the data-cache and load-hit-store counts, and the flush counts.
void count_own_entry_hit(fx::View& v, int flush_column) {
  count_last_stage(v, kFlushed);
  ++v.st->DC[0][7].count;
  ++v.st->LHS[14].count;
  count_flush(v, flush_column);
}

Task<> dcbz_hazard(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  const std::int64_t hit = co_await call(methods::fx_unit::dcbz_test_hit_load_inst, c.object);
  if (hit == kOwnEntry) {
    count_own_entry_hit(v, kDcbzFlushColumn);
    op.z = own_entry_flush_point(v);
    v.map->flush[op.trace].br_gtag = op.gtag;
    print_flush(v, kDcbzDebug, "LOAD flush, dbcz hit load same grp");
    mark_srq_entry(v);
    op.cmp_slot_match = kOwnEntryFlush;
    co_await kernel::call<&request_flush>(c.object);
    op_milestone(kDcbzMilestone, op);
    co_await call(methods::mapper::flush_fx_issue_inst, v.unit->cmpl);
    co_await kernel::call<&end_after_flush>(c.object);
  }
  if (hit == kLaterEntry) {
    const std::int64_t k = next_entry(v, false);
    if (k == kNone) co_return;
    count_flush(v, kDcbzFlushColumn);
    v.map->flush[op.trace].br_gtag = v.map->cmpl[k].gid;
    op.z = v.map->cmpl[k].iid - 1;
    print_flush(v, kDcbzDebug, "LOAD flush, dbcz hit load diff grp");
    op.x = 0;
    op.cmp_slot_match = kLaterEntryFlush;
    co_await kernel::call<&request_flush>(c.object);
    op.flushed_last_cycle = op.z;
    op_milestone(kDcbzMilestone, op);
    co_return;
  }
  if (hit != kNoHit) co_await fail(15, here());
}

// A younger executed load of the thread that overlaps the store's bytes. A
// load that dispatch let follow this store (the store's id in its
// store_ok_id) counts only `even_if_allowed`.
bool overlaps(const inst& op, const LRQ_tag& e, bool even_if_allowed = false) {
  return e.iid != 0 && U(op.id) < U(e.iid) && U(e.end) >= U(op.addr) && U(op.addr_end) >= U(e.start) &&
         e.tag2 == op.addr_b && e.trace_cpr == op.trace && (even_if_allowed || e.store_ok_id != op.id);
}

// The first overlapping load (by LRQ index) of the store's own GCT entry and
// the oldest overlapping load, found in one walk; kNone for none.
struct Overlapping {
  std::int64_t own = kNone;
  std::int64_t oldest = kNone;
};

Overlapping overlapping_loads(const fx::View& v) {
  const inst& op = *v.op;
  const LRQ_tag* lrq = v.l1->LRQ;
  Overlapping found;
  visit_busy_blocks<8>(v.l1->LRQ, &LRQ_tag::iid, [&](const LRQ_tag& e) {
    if (!overlaps(op, e)) return;
    const std::int64_t j = &e - lrq;
    if (found.own == kNone && e.cmpl_slot == op.cmpl_index) found.own = j;
    if (found.oldest == kNone || U(e.iid) < U(lrq[found.oldest].iid)) found.oldest = j;
  });
  return found;
}

// The oldest (smallest iid) or, with `youngest`, the youngest overlapping load.
std::int64_t overlapping_load(const fx::View& v, bool youngest = false, bool even_if_allowed = false) {
  std::int64_t best = kNone;
  for (std::int64_t j = 0; j < kLoads; ++j) {
    const LRQ_tag& e = v.l1->LRQ[j];
    if (!overlaps(*v.op, e, even_if_allowed)) continue;
    const U mine = U(e.iid);
    if (best == kNone || (youngest ? mine > U(v.l1->LRQ[best].iid) : mine < U(v.l1->LRQ[best].iid))) best = j;
  }
  return best;
}

// The kind of a hit by the forms and address operands of the store and the
// load (statistics only).
int classify(const inst& op, const LRQ_tag& load) {
  const AddressForm a = address_form(op);
  if (a.form % 2 != load.form % 2) return 21;
  const bool same_ra = a.ra == load.RA;
  if (a.form == AddressForm::kX) {
    const bool same_rb = a.rb == load.RB;
    return same_ra ? (same_rb ? 18 : 19) : (same_rb ? 25 : 20);
  }
  if (!same_ra) return 17;
  return (a.displacement == load.displacement ? 15 : 16) + (a.ra == 1 ? 7 : 0);
}

// The hit trains the store-hit-load table with the load's base register in a.
Task<> train_table(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  count_shl(v, kHazardFlushes);
  count_shl(v, classify(op, v.l1->LRQ[op.j]));
  op.a = v.l1->LRQ[op.j].RA;
  if (co_await call(methods::fx_unit::check_shl_table_SHL_inst, c.object) != 1) co_await fail(15, here());
}

// A load of the store's own entry: the whole entry is flushed, the store too.
Task<> flush_own_entry(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  count_own_entry_hit(v, kStoreFlushColumn);
  co_await kernel::call<&train_table>(c.object);
  op.z = own_entry_flush_point(v);
  op.y = op.gtag;
  v.map->flush[op.trace].br_gtag = op.gtag;
  print_flush(v, kStoreDebug, "STORE flush, store hits load same grp");
  mark_srq_entry(v);
  op.cmp_slot_match = kOwnEntryFlush;
  co_await call(methods::ifetch_unit::handle_flush_inst, v.unit->traces[op.trace].ifu);
  if (v.st->gct_debug >= 2 && in_print_window(*v.st))
    std::fprintf(stderr, "FLUSHY id %d trace %d load_hit_store2 flush id %d gtag %d at %f\n", as_int(op.id),
                 as_int(op.trace), as_int(op.z), as_int(op.gtag), pass_time());
  co_await call(methods::mapper::flush_renames_and_cmpl_inst, v.unit->cmpl);
  co_await call(methods::mapper::flush_fx_issue_inst, v.unit->cmpl);
  op_milestone(kOwnEntryMilestone, op);
  co_await kernel::call<&end_after_flush>(c.object);
}

// Whether a load of a later entry is flushed from the store's own entry (1)
// or from the next entry (0): by the shape of the store's group.
std::int64_t flush_from_own_entry(const fx::View& v) {
  const inst& op = *v.op;
  if constexpr (kFourThreads) {
    return op.expand_type == 1 || op.groop_slot == 3 || op.single_member_grup != 0 || op.expand_max == 4 ? 0 : 1;
  }
  const Cmpl_tag* e = gct_entry(*v.map, op);
  const bool alone = e != nullptr && U(op.cmpl_sub_index) < std::size(e->grp_number) &&
                     e->grp_number[op.cmpl_sub_index].number_in_group_arch == 1 && e->no_merge != 0 &&
                     e->grup_cnt == 1;
  const bool second_of_two = e != nullptr && op.cmpl_sub_index == 1 && op.groop_slot == 2 && e->grup_cnt == 2;
  return op.expand_type == 1 || alone || op.groop_slot == 5 || second_of_two ? 0 : 1;
}

// The flush point of a later entry's load in y (group tag) and z; v := 0 when
// nothing is to be flushed.
void later_entry_flush_point(fx::View& v) {
  inst& op = *v.op;
  if constexpr (kFourThreads) {
    if (overlapping_load(v, true, true) == op.j && U(v.l1->LRQ[op.j].cmpl_slot) < U(kGctEntries)) {
      const Cmpl_tag& e = v.map->cmpl[v.l1->LRQ[op.j].cmpl_slot];
      op.x = 0;
      op.y = e.gid;
      op.z = e.iid - e.first_seq_num;
      return;
    }
  }
  op.x = flush_from_own_entry(v);
  if (op.x == 1) {
    op.y = op.gtag;
    op.z = own_entry_flush_point(v);
    return;
  }
  const std::int64_t k = next_entry(v, true);
  op.y = k == kNone ? 0 : v.map->cmpl[k].gid;
  op.z = k == kNone ? 0 : v.map->cmpl[k].iid - 1;
  if (k == kNone) op.v = 0;
}

// A load of a later entry: flushed unless an older flush of the thread is
// pending; the store ends with it only when its own entry is flushed.
Task<> flush_later_entry(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  ++v.st->LHS[15].count;
  ++v.st->DC[0][8].count;
  op.cmp_slot_match = kLaterEntryFlush;
  op.v = 1;
  co_await kernel::call<&train_table>(c.object);
  later_entry_flush_point(v);
  const Flush_tag& pending = v.map->flush[op.trace];
  if (op.v != 1 || (pending.on != 0 && U(op.z) >= U(pending.id))) co_return;
  count_flush(v, kStoreFlushColumn);
  v.map->flush[op.trace].br_gtag = op.y;
  op_milestone(kLaterEntryMilestone, op);
  print_flush(v, kStoreDebug, "STORE flush, store hits load diff grp");
  if (op.x == 1) {
    count_last_stage(v, kFlushed);
    co_await kernel::call<&request_flush>(c.object);
    co_await call(methods::mapper::flush_fx_issue_inst, v.unit->cmpl);
    co_await kernel::call<&end_after_flush>(c.object);
  }
  co_await kernel::call<&request_flush>(c.object);
  op.flushed_last_cycle = op.z;
  v.l1->LRQ[op.j].iid = 0;
}

Task<> store_hits_load(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  ++v.st->LHS[13].count;
  const Overlapping found = overlapping_loads(v);
  if (found.own != kNone) {
    op.j = found.own;
    co_await kernel::call<&flush_own_entry>(c.object);
  }
  // The own entry's flush may have changed the queue: then it is searched again.
  if (const std::int64_t j = found.own == kNone ? found.oldest : overlapping_load(v); j != kNone) {
    op.j = j;
    co_await kernel::call<&flush_later_entry>(c.object);
  }
}

}  // namespace

void count_flush(fx::View& v, int column) {
  flush::count_flush(*v.st, static_cast<int>(v.op->trace), column);
  ++v.st->POWER_GTAG_FLUSH;
}

Task<> request_flush(Ctx c) {
  fx::View v(c);
  co_await call(methods::ifetch_unit::handle_flush_inst, v.unit->traces[v.op->trace].ifu);
  co_await call(methods::mapper::flush_renames_and_cmpl_inst, v.unit->cmpl);
}

Task<> end_after_flush(Ctx c) {
  fx::View v(c);
  co_await wait_for(1);
  co_await call(methods::ifetch_unit::reset_flush_inst, v.unit->traces[v.op->trace].ifu);
  co_await transfer(methods::mapper::clear_and_die_inst, v.unit->cmpl);
}

Task<> check_load_hazards(Ctx c) {
  const inst& op = *c.data<inst>();
  if (op.dcbz == 1) co_await kernel::call<&dcbz_hazard>(c.object);
  else if ((op.etype & kEtypeStore) != 0 && op.opcode_ext != kNoExtendedOpcode)
    co_await kernel::call<&store_hits_load>(c.object);
}

}  // namespace model::store
