// The release of an FX/LS op's issue-queue places: after issue (the entry and
// the position at once, the occupancy counts two cycles later), at a flush
// (everything at once, with the LRQ/SRQ accounting), of its rq slot, and the
// move of an op from the queue into the rq.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/fx_queue.hpp"
#include "model/mapper/issue/fx_taken.hpp"
#include "model/mapper/issue/issue_words.hpp"
#include "model/mapper/issue/lsq_grants/thread_grants.hpp"
#include "model/mapper/issue/uniq_release.hpp"
#include "model/mapper/waiting/ntf_hold_release.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace issue;
namespace ids = methods::mapper;

constexpr std::int64_t kSentToNest = 20;  // rq: the load went to the nest and holds no rq slot
constexpr std::int64_t kRingIndex = 10000;  // lrq_used and srq_used from here on: a ring index + 10000
constexpr std::int64_t kRqSlots = 24;
constexpr std::int64_t kTransferDelay = 6;

int w(std::int64_t v) { return static_cast<int>(v); }

[[noreturn]] void stop() { java_exit(pass_time()); }

// Rule A: the op's rq slot, by id and rq tag.
Rq_slot_tag* rq_slot_of(mapper& m, const inst& op) {
  for (Rq_slot_tag& slot : m.rq_slot)
    if (slot.iid == op.id && slot.rqq_tag == op.rq_tag) return &slot;
  return nullptr;
}

// Where the entry an op's release seeks most likely lies: an issued op's
// near the top, where the oldest are, a flushed one's just below the last
// flushed op's (FxTaken::flushed_at).
enum class Near { kTop, kLastFlushed };

// The lowest entry of half z from the queue's floor on that `holds` takes
// (which needs the entry's id to be `id`); kFxPositions when none does. An
// entry with an id other than 0 is on a taken position; an id of 0 also
// names every free entry, from position 0 on. Where at most one entry holds
// the id, the first found with it from where N names is the only
// candidate: from the top down, or from the last flushed op's entry down and
// then from it up (each position once).
template <Near N, class Holds>
int find_entry(mapper& m, int z, std::int64_t id, Holds holds) {
  if (id == 0) {
    const int p = first_fx_position(m, z, holds);
    return p >= 0 ? p : kFxPositions;
  }
  FxTaken& taken = fx_taken(m);
  const auto half = fx_half(m, z);
  const int floor = queue_floor(m);
  if (taken.sole_holder(z, id)) {
    const auto has_id = [&](int p) { return half[p].iid == id; };
    int p;
    if constexpr (N == Near::kTop) {
      p = last_found(taken.half[z], floor, kFxPositions, has_id);
    } else {
      const int last = taken.flushed_at[z];
      p = last_found(taken.half[z], floor, last, has_id);
      if (p == kFxPositions) p = first_found(taken.half[z], std::max(floor, last), has_id);
    }
    return p != kFxPositions && holds(half[p]) ? p : kFxPositions;
  }
  return first_found(taken.half[z], floor, [&](int p) { return holds(half[p]); });
}

// Rule B: releases the op's fx_slot entry, reusable `delay` cycles from now;
// false when the op holds none.
template <Near N>
bool release_entry(mapper& m, inst& op, std::int64_t delay) {
  const int z = static_cast<int>(op.fxu);
  const int p = find_entry<N>(m, z, op.id, [&op](const Fx_slot_tag& x) {
    return x.iid == op.id && x.trace_iss == op.trace && x.sub_iid == op.sub_id;
  });
  if (p == kFxPositions) return false;
  Fx_slot_tag& e = fx_entry(m, z, p);
  FxTaken& taken = fx_taken(m);
  if constexpr (N == Near::kLastFlushed) taken.flushed_at[z] = p;
  if (op.id == 0) taken.written(z);  // the entry found was free
  taken.holder_out(z, e.iid);
  op.x = p;
  fetch_stats::set_fx_slot_iid(e, kReleased);
  e.ready_time = issue::now() + delay;
  op.y = e.ready_time;
  return true;
}

std::int64_t release_delay(const inst& op) {
  if (op.access == 1 || op.fx_on_lsu != 0) return 4;
  if ((op.etype & 0x20) == 0) return 3;
  return !kFourThreads || (op.etype & 0x10) != 0 ? 1 : 4;
}

// Rule C (uniq_release.cpp): the op's share of its unified-queue position.

// A floating-point store's address op (etype bit 0x10) leaves itself out of
// its quad while its data op holds their shared position. When the data op
// issues from the fixed-point half, the address op counts from the release
// cycle on, as after a release from the floating-point queue, so the position
// it still holds stays in the counts that dispatch tests.
void hand_count_to_address(mapper& m, const inst& op) {
  if (op.access != 2 || op.fxu != 1) return;
  const int p = find_entry<Near::kTop>(
      m, 0, op.id - 1, [&op](const Fx_slot_tag& x) { return x.iid == op.id - 1 && x.trace_iss == op.trace; });
  if (p == kFxPositions) return;
  Fx_slot_tag& partner = fx_entry(m, 0, p);
  if ((partner.etype & 0x10) == 0) return;
  partner.force_count = op.y;
  fx_taken(m).written(0);  // found by id 0 when the op's id is 1: a free entry
}

// The next-to-finish holds of the op, released by an agent on a small record
// holding its id and thread, the only fields the agent reads.
void start_ntf_hold_release(Ctx c) {
  const inst& op = *c.data<inst>();
  Header* data = kernel::new_agent_data(type_id::bb);
  bb& r = *static_cast<bb*>(user_part(data));
  r.id = op.id;
  r.trace = op.trace;
  kernel::start_on<&waiting::clear_ntf_issue_hold<bb>>(data, c.object);
}

// The holds a release gives back: the special-register write count through an
// agent on a copy of the op, the string score board and the next-to-finish
// holds.
void release_holds(Ctx c, const inst& op) {
  if (op.spr_usage == 2) spawn_on_copy(ids::clear_spr_write_inst, c.agent_data, c.object);
  if (op.xform_string_usage == 2) --c.self<mapper>()->xform_string_score_board;
  start_ntf_hold_release(c);
}

Task<> clear_rq_issue(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& op = *c.data<inst>();
  if (op.prefetch == 0) release_holds(c, op);
  if (op.rq == kSentToNest) co_return;
  Rq_slot_tag* slot = rq_slot_of(m, op);
  if (!slot) {
    std::fprintf(stderr, " clear id %d tr %d rq %d tag %8d but no slot t %f \n", w(op.id), w(op.trace), w(op.rq),
                 w(op.rq_tag), pass_time());
    co_await call(ids::look_at_rq_ops_inst, c.object);
    stop();
  }
  op.x = slot - m.rq_slot;
  slot->iid = 0;
}

Task<> clear_fx_issue(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& op = *c.data<inst>();
  if (op.rq != 0) {
    co_await call(ids::clear_rq_issue_inst, c.object);
    co_return;
  }
  release_holds(c, op);
  if (op.fxu != 0 && op.fxu != 1) co_await unhandled_value();
  if (!release_entry<Near::kTop>(m, op, release_delay(op))) {
    std::fprintf(stderr, "1 fx issue slot disappeared id %d trace %d arch %d prefetch %d time %f\n", w(op.id),
                 w(op.trace), w(op.arch_id), w(op.prefetch), pass_time());
    stop();
  }
  if (!kFourThreads) {
    if (!release_position(m, op)) foreign_position(m, op, 8);
    hand_count_to_address(m, op);
  }
  if (issue_gate(stat_of(m)))
    std::fprintf(stderr, "id %d trace %d drop uniq, ready_time %d at %f\n", w(op.id), w(op.trace), w(op.y),
                 pass_time());
  fx_entry(m, op.fxu, op.x).bcp8i = 0;
  co_await wait_for(2);
  m.fx_issue_q -= op.want_issue_q;
  m.flush[op.trace].fx_issue_q -= op.want_issue_q;
  if (op.fxu == 1) {
    --m.fx_issue_fxu;
    --m.dispatch[op.trace].fx_issue_fxu;
  } else {
    --m.fx_issue_lsu;
    --m.dispatch[op.trace].fx_issue_lsu;
  }
}

// The LRQ or the SRQ, as a flush gives back an op's place in it.
struct LoadStoreQueue {
  const char* name;  // "lrq" or "srq"
  std::int64_t real_entries;
  Lrq_alloc_queue_tag* ring;
  std::int64_t ring_size;
  std::int64_t tail;
};

// Withdraws the op's place in the allocation ring (`used` holds its index).
void withdraw_from_ring(mapper& m, inst& op, const LoadStoreQueue& q, std::int64_t used) {
  op.u = used % kRingIndex;
  Lrq_alloc_queue_tag none{};
  Lrq_alloc_queue_tag& e = op.u < q.ring_size ? q.ring[op.u] : none;
  if (e.iid != op.id || e.ttrace != op.trace || op.u >= q.ring_size) {
    std::fprintf(stderr,
                 "ERROR %s_alloc_queue[%d] not me! (flush) - id %d trace %d %s_alloc_tail %d found iid %d ttrace %d "
                 "go %d at %f\n",
                 q.name, w(op.u), w(op.id), w(op.trace), q.name, w(q.tail), w(e.iid), w(e.ttrace), w(e.go),
                 pass_time());
    stop();
  }
  if (in_print_window(stat_of(m)) && stat_of(m).ltag_debug != 0)
    std::fprintf(stderr, " %s id %d trace %d %s_used %8d got FLUSHED at %f \n", q.name[0] == 'l' ? "LRQ" : "SRQ",
                 w(op.id), w(op.trace), q.name, w(used), pass_time());
  e.iid = e.ttrace = e.go = 0;
}

// True when `used` is a real entry, whose counts the caller gives back; a
// ring index gives back its ring place, anything else between stops the run
// (four threads have no rings: a larger number gives back nothing more).
bool holds_real_entry(mapper& m, inst& op, const LoadStoreQueue& q, std::int64_t used) {
  if (used <= q.real_entries) return true;
  if (kFourThreads) return false;
  if (used < kRingIndex) {
    std::fprintf(stderr, "ERROR no index into %s_alloc_queue (flush) - id %d trace %d %s_used %d at %f\n", q.name,
                 w(op.id), w(op.trace), q.name, w(used), pass_time());
    stop();
  }
  withdraw_from_ring(m, op, q, used);
  return false;
}

void give_back_load(mapper& m, inst& op) {
  L1Dcache& l1 = dcache_of(m);
  const std::int64_t n = op.lrq_merged == 0 ? 1 : 0;
  l1.load_q_used -= n;
  m.flush[op.trace].lrq_used -= n;
  m.flush[op.trace_grup].lrq_used_trg -= n;
  const LoadStoreQueue lrq{"lrq", kRealLrqs, m.lrq_alloc_queue, std::ssize(m.lrq_alloc_queue), m.lrq_alloc_tail};
  if (!holds_real_entry(m, op, lrq, op.lrq_used)) return;
  m.flush[op.trace].r_lrq_used -= n;
  m.flush[op.trace_grup].r_lrq_used_trg -= n;
  l1.r_load_q_used -= n;
}

void give_back_store(mapper& m, inst& op) {
  L1Dcache& l1 = dcache_of(m);
  const auto* held_entry = static_cast<const LRQ_tag*>(op.cmp_slot_held.addr);
  if (held_entry >= std::begin(l1.SRQ) && held_entry < std::end(l1.SRQ))
    l1.SRQ[held_entry - std::begin(l1.SRQ)].iid = 0;
  --l1.store_q_used;
  --l1.complete[op.trace].srq_used;
  --l1.complete[op.trace_grup].srq_used_trg;
  const LoadStoreQueue srq{"srq", kRealSrqs, m.srq_alloc_queue, std::ssize(m.srq_alloc_queue), m.srq_alloc_tail};
  if (!holds_real_entry(m, op, srq, op.srq_used)) return;
  --l1.complete[op.trace].r_srq_used;
  --l1.complete[op.trace_grup].r_srq_used_trg;
  --l1.r_store_q_used;
  if (in_print_window(stat_of(m)) && stat_of(m).ltag_debug != 0)
    std::fprintf(stderr, "drop srq id %d trace %d at %f\n", w(op.id), w(op.trace), pass_time());
}

Task<> flush_fx_issue(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& op = *c.data<inst>();
  stat_& st = stat_of(m);
  if (op.rq == 0) {
    m.fx_issue_q -= op.want_issue_q;
    m.flush[op.trace].fx_issue_q -= op.want_issue_q;
  } else if (op.rq != kSentToNest) {
    Rq_slot_tag* slot = rq_slot_of(m, op);
    if (!slot) {
      std::fprintf(stderr, " flush id %d tr %d rq %d tag %d side %d pref %d but no slot t %f \n", w(op.id),
                   w(op.trace), w(op.rq), w(op.rq_tag), w(op.myside), w(op.prefetch), pass_time());
      co_await call(ids::look_at_rq_ops_inst, c.object);
      stop();
    }
    op.x = slot - m.rq_slot;
    slot->iid = 0;
  }
  if (op.fxu == 1) {
    --m.fx_issue_fxu;
    --m.dispatch[op.trace].fx_issue_fxu;
  } else if (op.fxu == 0) {
    if (op.rq == 0) {
      --m.fx_issue_lsu;
      --m.dispatch[op.trace].fx_issue_lsu;
    }
  } else {
    co_await unhandled_value();
  }
  if (op.access == 1)
    give_back_load(m, op);
  else if (op.access != 0 && op.access != 2)
    co_await unhandled_value();
  if (op.spr_usage == 2) spawn_on_copy(ids::clear_spr_write_inst, c.agent_data, c.object);
  if (op.xform_string_usage == 2) --m.xform_string_score_board;
  if (op.uses_a_srq == 1) give_back_store(m, op);
  const std::int64_t t = issue::now();
  if (op.srq_alloc_time != 0) {
    ++st.PMU_SRQ_num;
    st.PMU_SRQ_tot += t - op.srq_alloc_time;
  }
  if (op.lrq_alloc_time != 0) {
    ++st.PMU_LRQ_num;
    st.PMU_LRQ_tot += t - op.lrq_alloc_time;
  }
  start_ntf_hold_release(c);
  if (op.serialize != 0) --m.serializer_count;
  if (op.rq == 0 && (op.issue_flag & 0x80000) == 0) {
    if (!release_entry<Near::kLastFlushed>(m, op, release_delay(op))) {
      std::fprintf(stderr, "2 fx issue slot disappeared %d arch %d time %f\n", w(op.id), w(op.arch_id), pass_time());
      stop();
    }
    if (!kFourThreads && !release_position(m, op)) foreign_position(m, op, 9);
    fx_entry(m, op.fxu, op.x).bcp8i = 0;
  }
}

Task<> check_transfer_to_rq(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& op = *c.data<inst>();
  constexpr std::int64_t kThreads = kOneThread ? 2 : CORVANE_THREADS;
  if (op.id == 0) {
    std::fprintf(stderr, " id %d tr %d rq %d zero id  t %f \n", w(op.id), w(op.trace), w(op.rq), pass_time());
    stop();
  }
  if (m.rq_num >= kRqSlots) co_return;
  if (op.prefetch == 0 && op.lrq_used >= kRealLrqs + 1) co_return;
  const bool bypass = op.reject_reason == 20 && m.rq_to_nest[op.trace].cnt == 0;
  if (!bypass && m.rq_num >= kRqSlots - kThreads) {
    op.y = 0;
    for (std::int64_t t = 0; t < kThreads; ++t) op.y += m.rq_to_nest[t].cnt == 0;
    if (m.rq_num >= kRqSlots - op.y) co_return;
  }
  op.rq = op.reject_reason != 0 ? op.reject_reason : 100;
  if (op.prefetch == 0) {
    co_await call(ids::set_uq_dealloc_inst, c.object);
    if (op.fxu != 0 && op.fxu != 1) co_await unhandled_value();
    if (!release_entry<Near::kTop>(m, op, kTransferDelay)) {
      std::fprintf(stderr, "rq fx issue slot disappeared %d arch %d time %f\n", w(op.id), w(op.arch_id), pass_time());
      stop();
    }
    fx_entry(m, op.fxu, op.x).bcp8i = 0;
    m.fx_issue_q -= op.want_issue_q;
    m.flush[op.trace].fx_issue_q -= op.want_issue_q;
    --m.fx_issue_lsu;
    --m.dispatch[op.trace].fx_issue_lsu;
  }
  Rq_slot_tag& slot = m.rq_slot[m.rq_num];
  copy_pointer(slot.exec, c.object, op.mailbox);
  slot.iid = op.id;
  slot.sub_iid = op.sub_id;
  slot.trace_iss = op.trace;
  slot.side = op.myside;
  slot.slot = op.myslot;
  slot.gtag = op.gtag;
  slot.cmpl_index = op.cmpl_index;
  slot.in_lmq = op.rq == kSentToNest ? 1 : 0;
  slot.pref = op.prefetch;
  slot.rqq_tag = op.rq_tag = m.rq_request_num++;
  ++m.rq_num;
  garbage_collection();
}

const bool defined = define_method<&clear_fx_issue>(ids::clear_fx_issue_inst) &&
                     define_method<&flush_fx_issue>(ids::flush_fx_issue_inst) &&
                     define_method<&clear_rq_issue>(ids::clear_rq_issue_inst) &&
                     define_method<&check_transfer_to_rq>(ids::check_transfer_to_rq_inst);

}  // namespace
}  // namespace model
