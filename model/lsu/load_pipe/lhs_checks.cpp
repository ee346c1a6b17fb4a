// The load-hit-store check of a load about to read the L1: it takes the
// load's LRQ entry and compares the load with the older stores of its thread
// in the SRQ (a dcbz of its line, a store-conditional, a store tested in this
// cycle, a store whose bytes it reads). The verdict lets the load go on,
// forwards it from the store, rejects it, or flushes it with its group. With
// the search for an older dcbz and the statistics of rejected load-hit-stores.
#include <cstdio>

#include "model/common/address_form.hpp"
#include "model/front/flush/flush.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/fx_pipes/srq_search.hpp"
#include "model/lsu/load_pipe/load_pipe.hpp"
#include "model/lsu/load_pipe/store_hazards.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::load_pipe {
namespace {

using namespace kernel;
using lsu::older_of_thread;
using lsu::same_group;

// Verdicts handed back to the load pipe.
constexpr std::int64_t kHold = 0, kStwcxReject = 1, kReject = 2, kGoOn = 3, kSameGroupReject = 7;
constexpr std::int64_t kLwarxReject = 5;
constexpr std::int64_t kForward = -2, kNone = -1;  // inner verdicts: hand over to forwarding; no hazard found
// Load states.
constexpr std::int64_t kForwardedState = 0, kFlushedState = 4, kRejectedState = 6;
constexpr int kSameGroupForwardColumn = 3, kOtherGroupForwardColumn = 5;
constexpr std::int64_t kNoForwardOpcode = 56;
constexpr int kForwardStall = 92;
constexpr std::int64_t kStoreForwardSource = 7;  // data source of the completion trace
constexpr std::uint64_t kLow20 = 0xfffff;
constexpr auto kLoadStates = static_cast<std::int64_t>(std::extent_v<decltype(stat_::LOAD_STATE)>);

using U = std::uint64_t;
U u(std::int64_t v) { return static_cast<U>(v); }

void note(const View& v, const char* what) {
  if (v.st->issue_debug != 0 && in_print_window(*v.st))
    std::fprintf(stderr, "id %d trace %d load_checks %s at %f\n", as_int(v.op->id), as_int(v.op->trace), what,
                 pass_time());
}

void move_state(View& v, std::int64_t column, std::int64_t to) {
  inst& op = *v.op;
  if (op.state >= 0 && op.state < kLoadStates) ++v.st->LOAD_STATE[op.state][column].count;
  op.state = to;
}

LRQ_tag& store_of(const View& v) { return v.l1->SRQ[v.op->j]; }

void hold(View& v, FatPtr& slot, LRQ_tag* entry) {
  ptr_assign(&slot, header_of(v.op), entry, entry != nullptr ? v.unit->dcache.hdr : nullptr);
}

void free_lrq_entry(const inst& op) {
  if (auto* e = static_cast<LRQ_tag*>(op.cmp_slot_held.addr)) e->iid = 0;
}

// The youngest older store of the thread that passes the test (the later index
// wins a tie): its index, or -1.
template <class Test>
std::int64_t youngest(const View& v, Test&& passes) {
  return lsu::youngest_store(*v.l1, [&](const LRQ_tag& s) { return older_of_thread(s, *v.op) && passes(s); });
}

// The store found by a scan becomes the load's hit.
void take_hit(View& v, std::int64_t j) {
  v.op->j = j;
  ++v.st->POWER_LHS_EA;
  LRQ_tag& s = store_of(v);
  hold(v, v.op->cmp_slot_hit, &s);
  ++s.ld_hit_st;
}

// The LRQ entry of the load, filled from the load.
void take_lrq_entry(View& v) {
  inst& op = *v.op;
  LRQ_tag* e = nullptr;
  for (LRQ_tag& k : v.l1->LRQ)
    if (k.iid == 0) {
      e = &k;
      break;
    }
  hold(v, op.cmp_slot_held, e);
  if (e == nullptr) {
    std::fprintf(stderr, " no LRQs id %d tr %d t %f \n", as_int(op.id), as_int(op.trace), pass_time());
    java_exit(pass_time());
  }
  const std::int64_t end = ea_end(op), form = address_form(op).form;
  e->gtag = op.gtag;
  e->iid = op.id;
  e->start = op.addr;
  e->end = op.addr_end;
  e->ea_start = op.xaddr_a;
  e->ea_end = end;
  e->tag2 = op.addr_b;
  e->cache_index = (u(op.xaddr_a) >> 7) & 0x3f;
  e->cmpl_slot = op.cmpl_index;
  e->lwarx_pending = op.lwarx;
  e->trace_cpr = op.trace;
  e->iaddr = op.iaddr;
  e->iaddr_d = op.iaddr_d;
  e->expand_ttype = op.expand_type;
  e->issue_time = v.now() - op.stage;
  e->type = (reg_class(op.reg_write_A) == 1 || reg_class(op.reg_write_B) == 1 || reg_class(op.reg_write_C) == 1);
  e->store_ok_id = (op.issue_flag & (1 << 18)) != 0 ? op.follow_store_id - 1 : 0;
  e->form = form;
  e->RA = (op.image >> 16) & 31;
  e->RB = form == 1 ? (op.image >> 11) & 31 : 0;
  e->displacement = form == 1 ? 0 : form == 0 ? op.image & 0xffff : op.image & 0xfffc;
  e->start0 = op.addr & kLow20;
  e->end0 = op.addr_end & kLow20;
  e->start1 = op.addr & 0xfff;
  e->end1 = op.addr_end & 0xfff;
  e->ea_start0 = op.xaddr_a & kLow20;
  e->ea_end0 = end & kLow20;
  e->ea_start1 = op.xaddr_a & 0xfff;
  e->ea_end1 = end & 0xfff;
  op.cycle_lrq = v.now();
}

// The flush of the load's group: the counters, the flush point in z, the
// calls, one cycle, the close of the flush (fetch restarted by then) and the
// end of the load. Without the close the flush stayed open, and every
// operation the thread fetched again was taken for flushed. A debug line the
// caller chose (`then`, or none) follows the flush line.
Task<> flush_group(Ctx c, bool milestone, const char* why, const char* then) {
  View v(c);
  inst& op = *v.op;
  move_state(v, kFlushedState, kFlushedState);
  ++v.st->DC[op.prefetch][6].count;
  free_lrq_entry(op);
  flush::count_flush(*v.st, static_cast<int>(op.trace), 2);
  ++v.st->POWER_GTAG_FLUSH;
  v.map->flush[op.trace].br_gtag = op.gtag;
  if ((v.st->flush_debug & 4) != 0)
    std::fprintf(stderr, "FLUSH -- LOAD flush, %s - id %d trace %d flush id %d at %f\n", why, as_int(op.id),
                 as_int(op.trace), as_int(op.z), pass_time());
  if (then != nullptr) std::fprintf(stderr, then, as_int(op.id), as_int(op.trace), pass_time());
  op.cmp_slot_match = 0;
  co_await call(methods::ifetch_unit::handle_flush_inst, v.unit->traces[op.trace].ifu);
  co_await call(methods::mapper::flush_renames_and_cmpl_inst, v.unit->cmpl);
  co_await call(methods::mapper::flush_fx_issue_inst, v.unit->cmpl);
  if (milestone) op_milestone(301, op);
  co_await wait_for(1);
  co_await call(methods::ifetch_unit::reset_flush_inst, v.unit->traces[op.trace].ifu);
  co_await transfer(methods::mapper::clear_and_die_inst, v.unit->cmpl);
}

std::int64_t group_flush_point(View& v) {
  const Cmpl_tag* e = gct_entry(*v.map, *v.op);
  return (e != nullptr ? e->iid : 0) - 1;
}

// Step P: the load is flushed with its group unless the store is in its post-pipe.
Task<std::int64_t> flush_unless_post_pipe(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (store_of(v).post_pipe != 0) {
    note(v, "LHS SAME SDQ not ready hit POST_PIPE");
    ++v.st->LHS[23].count;
    co_return kGoOn;
  }
  ++v.st->LHS[6].count;
  op.z = op.expand_type == 1 ? op.id - op.expand_seq : group_flush_point(v);
  const bool line = (v.st->issue_debug != 0 || v.st->gct_debug > 1) && in_print_window(*v.st);
  co_await kernel::call<&flush_group>(c.object, true, "load hit store same group",
                                      line ? "id %d trace %d load_checks LHS SAME GRUP CONTAINTED SDQ READY, FLUSH at %f\n"
                                           : nullptr);
  co_return kGoOn;
}

// A reject after the statistics of the hit, with the reject kind in x.
Task<> log_reject(Ctx c, std::int64_t kind) {
  inst& op = *c.data<inst>();
  op.x = kind;
  co_await call(methods::fx_unit::log_LHS_inst, c.object);
}

// Step Q: a same-group store that does not forward.
Task<std::int64_t> same_group_no_forward(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (kShortPipe || store_of(v).gtag == op.gtag) co_return co_await kernel::call<&flush_unless_post_pipe>(c.object);
  op.a = store_of(v).gtag;
  move_state(v, kRejectedState, kRejectedState);
  op_milestone(141, op);
  note(v, "LHS SAME GRUP CONTAINTED SDQ NOT READY, REJECT");
  co_await kernel::call<&log_reject>(c.object, 0);
  ++v.st->REJECT_STATS[kLsuStats][31].count;
  co_return kSameGroupReject;
}

// The load is about to take its data from the store: the bookkeeping before
// the hand-over.
Task<> forward(Ctx c, std::int64_t milestone, int column, const char* what) {
  View v(c);
  inst& op = *v.op;
  if (v.st->write_cmpl_trace_mode != 0 && op.id < kFirstWrongPathId) {
    auto& src = v.st->cmpl_trace_info[op.trace][u(op.arch_id) % 600].d_data_src;
    if (src == 0) src = kStoreForwardSource;
  }
  op_milestone(milestone, op);
  if (store_of(v).post_pipe != 0) ++v.st->LHS[24].count;
  ++v.st->LHS[column == kSameGroupForwardColumn ? 4 : 10].count;
  note(v, what);
  op.load_L1_miss = 2;
  co_await call(methods::mapper::unset_targets_inst, v.unit->cmpl);
  add_stall(*v.map, op, kForwardStall);
  move_state(v, column, kForwardedState);
  op.x = 0;
  ++v.st->LHS[26].count;
}

bool contains(const inst& op, const LRQ_tag& s) {
  return u(op.addr) >= u(s.start) && u(op.addr_end) <= u(s.end) && op.addr_b == s.tag2;
}

// Step I: the store is in the load's group.
Task<std::int64_t> same_group_hit(Ctx c) {
  View v(c);
  inst& op = *v.op;
  const LRQ_tag& s = store_of(v);
  ++v.st->LHS[1].count;
  if (!contains(op, s)) {
    ++v.st->LHS[5].count;
    co_return co_await kernel::call<&same_group_no_forward>(c.object);
  }
  ++v.st->POWER_LHS_EA_FULL;
  ++v.st->LHS[2].count;
  note(v, "LHS SAME GRUP CONTAINTED");
  const bool ready = s.in_sdq != 0 && s.tstamp < v.now();
  if (ready) {
    op.z = op.opcode != kNoForwardOpcode ? 1 : 0;
    if (op.z == 0) co_return co_await kernel::call<&same_group_no_forward>(c.object);
    co_await kernel::call<&forward>(c.object, 150, kSameGroupForwardColumn,
                                    "LHS SAME GRUP CONTAINTED SDQ READY, FWD");
    co_return kForward;
  }
  if (kShortPipe || v.map->cur_ntc_plz_gtag != 0) co_return co_await kernel::call<&same_group_no_forward>(c.object);
  if (s.post_pipe != 0) {
    note(v, "LHS SAME CONTAINTED SDQ not ready hit POST_PIPE");
    ++v.st->LHS[23].count;
    co_return kGoOn;
  }
  note(v, "LHS SAME GRUP CONTAINTED SDQ NOT READY, REJECT");
  move_state(v, kRejectedState, kRejectedState);
  op_milestone(141, op);
  co_await kernel::call<&log_reject>(c.object, 0);
  ++v.st->REJECT_STATS[kLsuStats][32].count;
  co_return kSameGroupReject;
}

// Step J: the store is in another group.
Task<std::int64_t> other_group_hit(Ctx c) {
  View v(c);
  inst& op = *v.op;
  const LRQ_tag& s = store_of(v);
  ++v.st->LHS[7].count;
  if (!contains(op, s)) {
    note(v, "LHS DIFF GRUP NOT CONTAINTED, REJECT");
    move_state(v, kRejectedState, kRejectedState);
    op_milestone(110, op);
    co_await kernel::call<&log_reject>(c.object, 10);
    op.x = 0;
    ++v.st->REJECT_STATS[kLsuStats][31].count;
    co_return kReject;
  }
  ++v.st->POWER_LHS_EA_FULL;
  ++v.st->LHS[8].count;
  note(v, "LHS DIFF GRUP CONTAINTED");
  const bool ready = (s.in_sdq == 1 || s.in_sdq == 2) && s.tstamp < v.now();
  if (ready) op.z = op.opcode != kNoForwardOpcode ? 1 : 0;
  if (ready && op.z != 0) {
    co_await kernel::call<&forward>(c.object, 151, kOtherGroupForwardColumn,
                                    "LHS DIFF GRUP CONTAINTED SDQ READY, FWD");
    co_return kForward;
  }
  if (s.post_pipe != 0) {
    note(v, "LHS SAME CONTAINTED SDQ not ready hit POST_PIPE");
    ++v.st->LHS[23].count;
    co_return kGoOn;
  }
  note(v, "LHS DIFF GRUP CONTAINTED SDQ NOT READY, REJECT");
  move_state(v, kRejectedState, kRejectedState);
  co_await kernel::call<&log_reject>(c.object, 0);
  op.x = op.opcode == kNoForwardOpcode ? 0 : 1;
  op_milestone(109, op);
  ++v.st->REJECT_STATS[kLsuStats][32].count;
  co_return kReject;
}

// Step K: no store overlaps by real address; store j, the youngest, by
// effective address.
Task<std::int64_t> effective_only(Ctx c, std::int64_t j) {
  View v(c);
  inst& op = *v.op;
  take_hit(v, j);
  const LRQ_tag& s = store_of(v);
  if (!same_group(*v.map, op, s.gtag)) {
    ++v.st->LHS[22].count;
    note(v, "EA LHS DIFF GRUP REJECT");
    move_state(v, kRejectedState, kRejectedState);
    op_milestone(110, op);
    op.x = 1;
    co_return kReject;
  }
  if (kShortPipe || s.gtag == op.gtag) {
    ++v.st->LHS[21].count;
    op.z = group_flush_point(v);
    const bool line = v.st->issue_debug != 0 && v.st->gct_debug > 1 && in_print_window(*v.st);
    co_await kernel::call<&flush_group>(c.object, true, "load hit store same group EA",
                                        line ? "id %d trace %d load_checks EA LHS SAME GRUP FLUSH at %f\n" : nullptr);
  }
  op.a = s.gtag;
  note(v, "EA LHS SAME GRUP REJECT");
  move_state(v, kRejectedState, kRejectedState);
  op_milestone(141, op);
  op.x = 0;
  co_return kSameGroupReject;
}

// Step C: an older dcbz of the load's line, entry j: a reject when it is of
// another group, else the flush of the load's group (kNone after it).
Task<std::int64_t> dcbz_hit(Ctx c) {
  View v(c);
  inst& op = *v.op;
  hold(v, op.cmp_slot_hit, &store_of(v));
  if (!same_group(*v.map, op, store_of(v).gtag)) {
    note(v, "LOAD HIT DCBZ DIFF GRUP REJECT");
    move_state(v, kRejectedState, kRejectedState);
    op_milestone(105, op);
    co_return kHold;
  }
  op_milestone(300, op);
  note(v, "LOAD HIT DCBZ SAME GRUP FLUSH flush");
  ++v.st->LHS[6].count;
  op.z = group_flush_point(v);
  co_await kernel::call<&flush_group>(c.object, false, "load hit dbcz", nullptr);
  co_return kNone;
}

// Step D: an older store-conditional, entry i, whose bytes the load overlaps.
std::int64_t stwcx_reject(View& v, std::int64_t i) {
  inst& op = *v.op;
  op.j = i;
  op.x = 0;
  op_milestone(107, op);
  note(v, "LOAD HIT STWCX REJECT");
  return kStwcxReject;
}

// Step F: the first store of the load's line class tested in this cycle
// rejects the load when their bytes meet within the line.
bool meets_in_line(const inst& op, const LRQ_tag& s) {
  return (u(s.start) & 0x7f) <= (u(op.addr_end) & 0x7f) && (u(op.addr) & 0x7f) <= (u(s.end) & 0x7f);
}

std::int64_t same_cycle_reject(View& v) {
  inst& op = *v.op;
  move_state(v, kRejectedState, kRejectedState);
  v.st->tempx = 0;
  op_milestone(132, op);
  op.x = 2;
  note(v, "SAME CYCLE PART MATCH REJECT");
  ++v.st->REJECT_STATS[kLsuStats][33].count;
  return kReject;
}

// Steps G to J: store j, the youngest older store the load overlaps by real
// address.
Task<std::int64_t> real_address_hit(Ctx c, std::int64_t j) {
  View v(c);
  inst& op = *v.op;
  take_hit(v, j);
  const LRQ_tag& s = store_of(v);
  if (u(s.ea_start0) > (u(ea_end(op)) & kLow20) || (u(op.xaddr_a) & kLow20) > u(s.ea_end0)) {
    note(v, "RA BUT BO EA FLUSH");
    ++v.st->LHS[20].count;
    co_return co_await kernel::call<&flush_unless_post_pipe>(c.object);
  }
  if (same_group(*v.map, op, s.gtag)) co_return co_await kernel::call<&same_group_hit>(c.object);
  co_return co_await kernel::call<&other_group_hit>(c.object);
}

// A touch of kind 4 or 5 waits behind an older barrier store of its thread.
bool behind_barrier(View& v) {
  inst& op = *v.op;
  if (op.dcbt != 4 && op.dcbt != 5) return false;
  for (std::int64_t i = 0; i < lsu::kSrqEntries; ++i)
    if (v.l1->SRQ[i].barrier == 2 && older_of_thread(v.l1->SRQ[i], op)) {
      op.j = i;
      return true;
    }
  return false;
}

// A real load takes an LRQ entry and is checked against the older stores of
// its thread: every search of the checks runs in one walk of the SRQ before
// the first step, and only a hazard's step is a call.
Task<std::int64_t> load_checks_load_hit_x(Ctx c) {
  View v(c);
  inst& op = *v.op;
  v.st->tempx = 0;
  if (op.not_really_a_load != 0 || op.prefetch != 0 || op.dcbt != 0) {
    if (op.not_really_a_load == 0 && op.prefetch == 0 && behind_barrier(v)) co_return kHold;
    hold(v, op.cmp_slot_held, &v.l1->dummy_LRQ);
    co_return kGoOn;
  }
  take_lrq_entry(v);
  StoreHazards h = store_hazards(*v.l1, op, v.now());
  if (h.dcbz >= 0) {
    op.j = h.dcbz;
    if (co_await kernel::call<&dcbz_hit>(c.object) == kHold) co_return kHold;
    h = store_hazards(*v.l1, op, v.now());  // after the flush's cycle
  }
  if (h.stwcx >= 0) co_return stwcx_reject(v, h.stwcx);
  if (op.lwarx == 4 || op.lwarx == 2) {
    const std::int64_t r = co_await call(methods::fx_unit::lwarx_checks_load_lwarx_inst, c.object);
    if (r == kLwarxReject) op_milestone(108, op);
    co_return r;
  }
  op.j = 0;
  ++v.st->LHS[0].count;
  if (h.same_cycle >= 0) {
    op.j = h.same_cycle;
    if (meets_in_line(op, store_of(v))) {
      if (kShortPipe && same_group(*v.map, op, store_of(v).gtag)) {
        hold(v, op.cmp_slot_hit, &store_of(v));
        co_return co_await kernel::call<&flush_unless_post_pipe>(c.object);
      }
      co_return same_cycle_reject(v);
    }
  }
  if (h.real >= 0) {
    const std::int64_t r = co_await kernel::call<&real_address_hit>(c.object, h.real);
    if (r == kForward) co_await transfer(methods::fx_unit::load_store_forward_inst, c.object);
    co_return r;
  }
  if (h.effective >= 0) co_return co_await kernel::call<&effective_only>(c.object, h.effective);
  co_return kGoOn;
}

bool load_test_hit_dcbz(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (op.prefetch != 0) return false;
  const std::int64_t j = youngest(v, [&](const LRQ_tag& s) { return dcbz_of_line(s, op); });
  if (j < 0) return false;
  op.j = j;
  return true;
}

// The class of a rejected load-hit-store, from the load's instruction image
// against the store's entry.
std::int64_t image_class(const inst& op, const LRQ_tag& s) {
  const AddressForm a = address_form(op);
  if ((a.form & 1) != (s.form & 1)) return 7;
  if (a.form == AddressForm::kX) {
    const int same = (a.ra == s.RA) + (a.rb == s.RB);
    return same == 2 ? 4 : same == 1 ? 5 : 6;
  }
  if (a.ra != s.RA) return 3;
  if (a.displacement == s.displacement) return a.ra == 1 ? 9 : 1;
  return a.ra == 1 ? 10 : 2;
}

bool log_LHS(Ctx c) {
  View v(c);
  inst& op = *v.op;
  auto& rows = v.st->LHS_STATS;
  const std::int64_t t = op.trace, all = all_threads_row();
  ++rows[t][0].count;
  ++rows[all][0].count;
  ++rows[t][8 + op.x].count;
  ++rows[all][8 + op.x].count;
  op.z = address_form(op).form;
  if (const auto* s = static_cast<const LRQ_tag*>(op.cmp_slot_hit.addr)) {
    const std::int64_t k = image_class(op, *s) + op.x;
    ++rows[t][k].count;
    ++rows[all][k].count;
  }
  return true;
}

const bool defined = define_method<&load_checks_load_hit_x>(methods::fx_unit::load_checks_load_hit_x_inst) &&
                     define_method<&load_test_hit_dcbz>(methods::fx_unit::load_test_hit_dcbz_inst) &&
                     define_method<&log_LHS>(methods::fx_unit::log_LHS_inst);

}  // namespace
}  // namespace model::load_pipe
