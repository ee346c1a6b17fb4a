// Training the store-hit-load table: a store-hits-load flush (and a
// load-hit-store event, which nothing reports yet) installs the tag of its
// instruction into a free entry or the replacement choice, or confirms the
// entry that holds it, counting a false hit when the entry was written by
// another instruction of the same block.
#include "model/front/fetch_stats/rare_rows.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/shl_table/shl_table.hpp"

namespace model::shl {
namespace {

using namespace kernel;
using U = std::uint64_t;

enum class Event { StoreHitLoad, LoadHitStore };

// What an event writes: the instruction tagged and, where known apart, the
// store, and the id distance of the load back to the store.
struct Sides {
  std::int64_t iaddr, iaddr_d;         // the tagged instruction
  std::int64_t siaddr, siaddr_d;       // the store
  std::int64_t load_id, store_id;
  bool has_store;
};

bool traced(std::int64_t id) { return U(id) <= U(kLastTracedId); }

// The free entry with the lowest index, or the replacement choice (which
// also sets x to the table size).
Task<> choose_entry(Ctx c) {
  inst& op = *c.data<inst>();
  const L1Dcache& l1 = dcache_of(*c.self<fx_unit>());
  op.z = find(l1, [](const SHL_TABLE_tag& e) { return e.valid == 0; });
  if (op.z != kNone) co_return;
  co_await call(methods::L1Dcache::get_shl_binlru_inst, c.self<fx_unit>()->dcache);
  if (op.z < 0 || op.z >= kEntries) co_await fail(15, here());
}

void print(const stat_& st, const inst& op, bool flush_line, const char* format) {
  if (!(flush_line ? flush_lines(st) : table_lines(st))) return;
  std::fprintf(stderr, format, as_int(op.id), as_int(op.trace), as_int(op.z), as_int(op.y), as_int(op.x),
               as_int(op.reg_read_A), as_int(op.a), pass_time());
}
void print_install(const stat_& st, const inst& op, const char* format) {
  if (!table_lines(st)) return;
  std::fprintf(stderr, format, as_int(op.id), as_int(op.trace), as_int(op.z), as_int(op.y), as_int(op.reg_read_A),
               as_int(op.a), pass_time());
}

Task<> install_or_confirm(Ctx c, Event ev, Sides s) {
  inst& op = *c.data<inst>();
  L1Dcache& l1 = dcache_of(*c.self<fx_unit>());
  stat_& st = stat_of(*c.self<fx_unit>());
  const bool shl = ev == Event::StoreHitLoad;
  const std::int64_t distance = s.load_id - s.store_id;
  op.y = tag_of(s.iaddr);
  op.z = find(l1, [&](const SHL_TABLE_tag& e) { return e.valid != 0 && e.shl_tagg == op.y; });
  if (op.z == kNone) {
    co_await kernel::call<&choose_entry>(c.object);
    SHL_TABLE_tag& e = l1.SHL_TABLE[op.z];
    ++st.write_shl_table[op.z].count;
    fetch_stats::mark_rare_rows();
    count(st, op.trace, kInstalled);
    e.shl_tagg = op.y;
    e.valid = 1;
    e.confirmed = 0;
    e.ttype = shl ? 0 : 1;
    e.reg_read_a = op.reg_read_A;
    e.full_tag_a = s.iaddr;
    e.full_tag_b = s.iaddr_d;
    if (s.has_store) {
      e.full_stag_a = s.siaddr;
      e.full_stag_b = s.siaddr_d;
    }
    if (!shl) e.delta_stag = 0;
    else if (!kFourThreads) e.delta_stag = 1;
    e.tstamp = static_cast<std::int64_t>(cycle());
    if (shl)
      print(st, op, true, "FLUSH -- SHL Table install - id %d trace %d index %d tag %d delta is %d reg_read_A %d a %d at %f\n");
    print_install(st, op, shl ? "SHL install id %d trace %d index %d tag %d reg_read_A %d a %d at %f\n"
                              : "LHS install id %d trace %d index %d tag %d reg_read_A %d a %d at %f\n");
    if (kFourThreads) {
      count(st, op.trace, kConfirmed);
      e.confirmed = 1;
      e.delta_stag = distance;
    }
  } else {
    SHL_TABLE_tag& e = l1.SHL_TABLE[op.z];
    count(st, op.trace, kConfirmed);
    if (e.confirmed != kKeepsConfirmation) e.confirmed = 1;
    e.tstamp = static_cast<std::int64_t>(cycle());
    if (shl && !kFourThreads)
      e.delta_stag = 1;
    else
      e.delta_stag = traced(s.load_id) && traced(s.store_id) ? distance : 0;
    if (shl)
      print(st, op, true, "FLUSH -- SHL Table hit - id %d trace %d index %d tag %d delta is %d reg_read_A %d a %d at %f\n");
    print(st, op, false, shl ? "SHL hit confirmed     id %d trace %d index %d tag %d delta is %d reg_read_A %d a %d at %f\n"
                             : "LHS hit confirmed     id %d trace %d index %d tag %d delta is %d reg_read_A %d a %d at %f\n");
    if (e.full_tag_a != s.iaddr || e.full_tag_b != s.iaddr_d) count(st, op.trace, kFalseHit);
  }
  if (shl && op.a != op.reg_read_A) count(st, op.trace, kBaseRegisterMismatch);
}

// A store that flushed a younger load (its LRQ index in j, the load's base
// register in a). The four-thread core keys the entry by the load.
Task<> check_shl_table_SHL(Ctx c) {
  inst& op = *c.data<inst>();
  const L1Dcache& l1 = dcache_of(*c.self<fx_unit>());
  Sides s{op.iaddr, op.iaddr_d, 0, 0, 0, 0, false};
  op.x = op.trace;
  if constexpr (kFourThreads) {
    if (U(op.j) >= std::size(l1.LRQ)) co_await fail(15, here());
    const LRQ_tag& load = l1.LRQ[op.j];
    s = {load.iaddr, load.iaddr_d, op.iaddr, op.iaddr_d, load.iid, op.id, true};
    op.x = load.trace_cpr;
  }
  co_await kernel::call<&install_or_confirm>(c.object, Event::StoreHitLoad, s);
}

// A load that hit the older store its cmp_slot_hit names.
Task<> check_shl_table_LHS(Ctx c) {
  inst& op = *c.data<inst>();
  const auto* store = static_cast<const LRQ_tag*>(op.cmp_slot_hit.addr);
  if (store == nullptr) co_await fail(15, here());
  op.x = op.trace;
  const Sides s{op.iaddr, op.iaddr_d, store->iaddr, store->iaddr_d, op.id, store->iid, true};
  co_await kernel::call<&install_or_confirm>(c.object, Event::LoadHitStore, s);
}

const bool defined = define_method<&check_shl_table_SHL>(methods::fx_unit::check_shl_table_SHL_inst) &&
                     define_method<&check_shl_table_LHS>(methods::fx_unit::check_shl_table_LHS_inst);

}  // namespace
}  // namespace model::shl
