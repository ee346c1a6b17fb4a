// The drain of one completed store, in the store's own agent: the store data
// path, its thread's core store queue, one attempt a cycle at the single
// drain slot (selection, bank check, invalidation window, holdoff, room in
// the L1.5 store queue), the send to the nest or the L1-only write, and the
// finish: the L1 statistics, the store's invalidation of a missing line and
// the final SRQ processing. Syncs and store-conditionals leave for their
// pipes in the fetch unit.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/store_pipe/store_pipe.hpp"
#include "model/nest/store_drain/drain_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace drain;

constexpr std::int64_t kDataPath = kFourThreads ? 8 : 9;    // cycles on the store data path
constexpr std::int64_t kBlock = kFourThreads ? 32 : 64;     // a store drains one block of this size at a time
constexpr std::int64_t kRotation = 8;                       // drains between moves of the favoured thread
constexpr std::int64_t kLwsyncDelay = 2;                    // cycles a lightweight sync's pipe waits
constexpr std::int64_t kStoreTag = 2, kStoreHitTag = 3;     // lsqa_ls_tag of a store
constexpr std::int64_t kMergeLine = 16, kCompleteLine = 2;  // lsqa_debug bits
constexpr std::int64_t kNotSelected = 60, kInvalidateWindow = 61, kHeld = 62;  // rej rows
constexpr std::int64_t kRing = 10, kAnnounceRing = 30;
constexpr std::int64_t kMergeFreeDelay = 2;  // cycles from a merge entry's close to its free

// Where a store goes after its checks.
enum class Route {
  Send,       // to the nest
  L1Only,     // out of the queue, then as after an early removal
  PipeDelay,  // a sync or store-conditional with a fixed pipe delay: the same
  NoNest,     // out of the queue, straight to the finish
  NoAck,      // wins the drain without a send
};

Route route(const Drain& d, const inst& op) {
  if (d.st.store_goes_to_gps == 0 && !is_sync(op)) return Route::L1Only;
  if ((is_heavyweight_sync(op) && d.st.sync_completion_delay != 0) ||
      (is_stwcx(op) && d.st.stwcx_completion_delay != 0))
    return Route::PipeDelay;
  if (op.opcode_ext == kNoNestExt) return Route::NoNest;
  if ((op.etype & kEtypeNoAck) != 0) return Route::NoAck;
  return Route::Send;
}

// The store's entry in this cycle's winners (0 or 1), or -1.
std::int64_t selected_entry(const L1Dcache& dc, const inst& op) {
  for (std::int64_t k = 0; k < 2; ++k)
    if (dc.store_selectx[k].trx == op.trace && dc.store_selectx[k].iid == op.id) return k;
  return -1;
}

void held(const Drain& d, const inst& op, std::int64_t row) {
  ++d.st.rej[row].count;
  drain_milestone(d.st, op, 413);
}

// The store-merge entry of a store going to the nest is closed: the stores
// merged into it may finish.
void signal_merged_stores(Drain& d, const inst& op) {
  d.nest.store_to_nest_id = op.id;
  if (Lsqa_store_merge_tag* e = merge_entry(d.dc, op)) e->signal = now();
  if (merge_lines(d.dc, kMergeLine))
    std::fprintf(stderr, " store id %d tr %d signals to any merged stores t %f \n", w(op.id), w(op.trace), pass_time());
}

// A store kept from the nest closes its store-merge entry as it leaves its
// queue and frees it two cycles later, as a store sent to the nest has its
// request agent free it: the stores merged into the entry, which look for the
// close once a cycle, have all seen it by then. Left open, the entry would
// hold its merged stores for ever and, held, fill the queue to its limit.
Task<> free_merge_entry_later(Ctx c) {
  Drain d(c);
  co_await wait_for(kMergeFreeDelay);
  Lsqa_store_merge_tag* e = merge_entry(d.dc, *c.data<inst>());
  if (e != nullptr) e->iid = 0;
}

// The close and the later free of a plain store's entry at its queue
// removal; a store-conditional kept from the nest frees its entry, opened
// closed, on its way to its pipe.
void close_l1_only_merge_entry(Ctx c, Drain& d, const inst& op) {
  if (d.dc.lsqa_store_merge_q == 0 || is_stwcx(op) || merge_entry(d.dc, op) == nullptr) return;
  signal_merged_stores(d, op);
  kernel::spawn_on_copy<&free_merge_entry_later>(c.agent_data, c.object);
}

// A sync or store-conditional frees its store-merge entry, which opened
// closed and holds no merged store. Left in use, the entries of every such
// operation would fill the queue to its limit, and each completed store
// would then wait for a free one for ever.
void free_merge_entry(Drain& d, const inst& op) {
  if (d.dc.lsqa_store_merge_q == 0) return;
  Lsqa_store_merge_tag* e = merge_entry(d.dc, op);
  if (e != nullptr) e->iid = 0;
  if (merge_lines(d.dc, kMergeLine))
    std::fprintf(stderr, " store id %d tr %d TO NEST .. removes store merge entry %d t %f \n", w(op.id), w(op.trace),
                 e != nullptr ? w(e - d.dc.lsqa_store_merge) : -1, pass_time());
}

// The interleave's room (`x`: 0 even, 1 odd, 2 both for a sync), then the
// claim of the entries; false when there is no room.
bool claim_store_queue(Drain& d, inst& op) {
  gps& g = d.nest;
  op.x = is_sync(op) ? 2 : (op.addr >> 7) & 1;
  if constexpr (kFourThreads) {
    op.y = g.L1_5_store_q_avail != 0 ? 1 : 0;
  } else {
    const bool even = g.L1_5_store_q_avail_e != 0, odd = g.L1_5_store_q_avail_o != 0;
    op.y = (op.x == 0 ? even : op.x == 1 ? odd : even && odd) ? 1 : 0;
  }
  if (op.y == 0) return false;
  --g.L1_5_store_q_avail;
  if (op.x != 0) --g.L1_5_store_q_avail_o;
  if (op.x != 1) --g.L1_5_store_q_avail_e;
  if (!kFourThreads && op.x == 2) {
    if (g.L1_5_store_q_avail == 0) stop(" sync uses 2 fail id %d tr %d t %f \n", w(op.id), w(op.trace), pass_time());
    --g.L1_5_store_q_avail;
    ++g.L1_5_store_q_num;
  }
  ++g.L1_5_store_q_num;
  return true;
}

// The write of a store that hits the L1 into the arrays in the next cycle.
void write_l1_arrays(Drain& d, inst& op) {
  const std::int64_t t = now() + 1;
  op.a = clipped_end(op, kBlock);
  if constexpr (kFourThreads) {
    d.dc.dbankw[t % kRing] = {.bbusy_time = t, .addr = op.addr, .addr_end = op.a, .type = 1, .iid = op.id};
  } else {
    d.dc.dbankwx[d.dc.store_num][t % kRing] = {
        .bbusy_time = t, .addr = op.addr, .addr_end = op.a, .type = 1, .iid = op.id, .tr = op.trace};
  }
}

enum class Sent { NoRoom, Whole, Piece };

// The send of the store's current block: the L1.5 store-queue claim, the
// announcement, the L1 write of a hit, the request agent on a copy of the
// store with its port as myside, and the drain's own counts.
Sent send_to_nest(Ctx c, Drain& d, inst& op) {
  L1Dcache& dc = d.dc;
  if (!claim_store_queue(d, op)) {
    held(d, op, kHeld);
    return Sent::NoRoom;
  }
  d.nest.store_q_core[(now() + 2) % kAnnounceRing] = {.took = op.id, .xt = now() + 2};
  if (op.trace < d.st.the_real_number_of_traces && store_way(dc, op) >= 0) {
    drain_milestone(d.st, op, 420);
    write_l1_arrays(d, op);
  }
  op.z = op.myside;
  op.myside = dc.store_num;
  if (LRQ_tag* e = srq_entry(op)) e->in_cache_time = now();
  if (is_stwcx(op) && d.nest.speculative_stwcx_off != 0) op.lwarx_dispatch_time = 0;
  spawn_on_copy(methods::L1Dcache::store_to_L2_request_inst, c.agent_data, c.object);
  if (dc.lsqa_store_merge_q != 0) signal_merged_stores(d, op);
  ++dc.total_drains;
  if (!kFourThreads && dc.total_drains % kRotation == 0 && d.st.the_real_number_of_traces > 0)
    dc.favored_thread = (dc.favored_thread + 1) % d.st.the_real_number_of_traces;
  if (dc.hwsync_in_prog[op.trace].iid == op.id) dc.hwsync_in_prog[op.trace].xt = now();
  op.myside = op.z;
  if (in_one_block(op, kBlock)) return Sent::Whole;
  ++d.st.DC[3][2].count;
  op.addr = (op.addr_end & 0xffffffff) & ~(kBlock - 1);
  return Sent::Piece;
}

// The store leaves its thread's queue.
Task<> leave_queue(Ctx c) {
  inst& op = *c.data<inst>();
  op.x = queued_at(*c.self<L1Dcache>(), op);
  co_await call(methods::L1Dcache::delete_x_from_q_inst, c.object);
}

// The store won the drain: the thread's last drain, the last winner, then
// the store leaves its queue.
Task<> win(Ctx c) {
  Drain d(c);
  inst& op = *c.data<inst>();
  d.dc.core_store_q[op.trace].win_t = now();
  d.dc.last_store_winner = op.trace;
  ++d.dc.last_store_winner_cnt;
  const bool plain = co_await test(methods::L1Dcache::check_store_type_inst, c.object);
  d.dc.last_store_winner_id = plain ? op.id : 0;
  d.dc.last_store_winner_addr = op.addr;
  d.dc.last_store_winner_addr_b = op.addr_b;
  co_await kernel::call<&leave_queue>(c.object);
  if (d.dc.lsqa_store_merge_q != 0) {
    d.nest.store_to_nest_trace = op.trace;
    signal_merged_stores(d, op);
  }
}

// What follows the attempts: the pipe of a sync or store-conditional taken
// out early, or the finish.
enum class Leave : std::int64_t { Early, Finish };

// Attempts once a cycle until the store has left its queue.
Task<Leave> drain_attempts(Ctx c) {
  Drain d(c);
  L1Dcache& dc = d.dc;
  inst& op = *c.data<inst>();
  for (;;) {
    op.x = 1;
    op.y = 1;
    co_await test(methods::mapper::wat_store_data_path_delay_inst, dc.cmpl);
    if (dc.store_selected != now()) {
      dc.store_selected = now();
      co_await call(methods::L1Dcache::select_store_inst, c.object);
    }
    const std::int64_t k = selected_entry(dc, op);
    if (k < 0) {
      ++d.st.rej[kNotSelected].count;
      drain_milestone(d.st, op, 411);
      continue;
    }
    dc.store_num = k;
    if (k == 1 && in_print_window(d.st))
      std::fprintf(stderr, " select store_num %d id %8d tr %d t %f \n", 1, w(op.id), w(op.trace), pass_time());
    if (!co_await test(methods::L1Dcache::check_block_store_inst, c.object)) continue;
    if (now() == dc.dcbi_block_store_t || now() == dc.icbi_block_store_t) {
      held(d, op, kInvalidateWindow);
      continue;
    }
    if (is_plain(op)) ++d.st.store_checks_L1[op.trace].count;
    const Route r = route(d, op);
    if (r != Route::L1Only) {
      if (d.io.dstore_holdoff != 0 && d.io.dstore_holdoff != 1) co_await unhandled_value();
      if (d.io.dstore_holdoff == 1) {
        held(d, op, kHeld);
        continue;
      }
    }
    switch (r) {
      case Route::L1Only:
      case Route::PipeDelay:
        co_await kernel::call<&leave_queue>(c.object);
        if (r == Route::L1Only) close_l1_only_merge_entry(c, d, op);
        co_return Leave::Early;
      case Route::NoNest:
        co_await kernel::call<&leave_queue>(c.object);
        co_return Leave::Finish;
      case Route::NoAck:
        break;
      case Route::Send:
        if (send_to_nest(c, d, op) != Sent::Whole) continue;
        break;
    }
    co_await kernel::call<&win>(c.object);
    co_return Leave::Finish;
  }
}

// A store-conditional marks the first LMQ entry of its thread that misses its
// line: the entry's load sees the reservation lost.
void invalidate_reserved_line(Drain& d, const inst& op) {
  for (LMQ_tag& e : d.dc.LMQ) {
    if (e.trace_lmq != op.trace || e.using_ == 0 || !lmq_matches(e, op)) continue;
    e.store_invalidate = 1;
    drain_milestone(d.st, op, 415);
    return;
  }
}

// A plain store's L1 statistics: the lookup and the 4-byte words written.
// The ideal L1 holds every line, installed or not.
void count_l1_write(Drain& d, inst& op) {
  stat_& st = d.st;
  const std::int64_t way = store_way(d.dc, op);
  if (way < 0 && st.inf_DL1 == 0) {
    ++st.POWER_STORE_SEND[0].count;
    ++st.PMU_STORE_SEND[op.trace][0].count;
  } else {
    if (way >= 0) op.x = way;
    ++st.POWER_STORE_SEND[1].count;
    ++st.PMU_STORE_SEND[op.trace][1].count;
    const std::int64_t length = op.addr_end + 1 - op.addr;
    ++st.POWER_STORE_SEND[(length < 18 ? length : 18) + 10].count;
  }
  const std::int64_t e = (op.addr_end >> 2) & 0x3fffffff, s = (op.addr >> 2) & 0x3fffffff;
  st.POWER_ST_4B_ACCESS[unit_of_side(op.myside)].count += e == s ? 1 : (e > s ? e - s : s - e) + 1;
}

// The first LMQ entry (any thread) that misses the store's line is marked:
// its data will be stale.
void invalidate_missing_line(Drain& d, const inst& op) {
  for (LMQ_tag& e : d.dc.LMQ) {
    if (e.using_ == 0 || !lmq_matches(e, op)) continue;
    drain_milestone(d.st, op, 417);
    if (e.store_invalidate != 0) return;
    std::int64_t used = 0;
    for (std::int64_t t = 0; t < CORVANE_THREADS; ++t) used += d.dc.complete[t].r_srq_used;
    e.store_invalidate = 1;
    ++d.st.DC[3][7].count;
    d.st.DC[3][9].count += used;
    d.st.DC[3][10].count += now() - e.using_time;
    return;
  }
}

Task<> store_data_to_L1_new(Ctx c) {
  Drain d(c);
  L1Dcache& dc = d.dc;
  stat_& st = d.st;
  inst& op = *c.data<inst>();
  if (op.trace < 0 || op.trace >= kQueues) co_await unhandled_value();
  if (kFourThreads && is_quad_store_pair(op)) {
    LRQ_tag* e = srq_entry(op);
    if (op.expand_seq == 1) {  // the pair drains as its other operation
      // It leaves here without a queue entry: in LSQA mode it gives back its
      // store entry now, as a store leaving its queue does.
      if (op.lsqa_ls_tag == kStoreTag) spawn_on_copy(methods::mapper::drop_lsqa_tag_inst, c.agent_data, dc.cmpl);
      drain_finished(st, op);
      if (e != nullptr) e->iid = 0;
      co_await end_agent();
    }
    if (e != nullptr && e->start > 8)
      for (std::int64_t* v : {&e->start, &e->start0, &e->start1, &e->ea_start, &e->ea_start0, &e->ea_start1}) *v -= 8;
  }
  if (op.trace < st.the_real_number_of_traces) ++st.OC_to_nest[op.trace][0][0].count;
  op.x = kDataPath;
  op.y = 0;
  co_await test(methods::mapper::wat_store_data_path_delay_inst, dc.cmpl);
  // A full queue holds the store at its end of the data path, one cycle at a
  // time, where a flush still ends it. With the early SRQ release in LSQA
  // mode a store whose line the L1 holds keeps neither its SRQ entry nor its
  // LSQA entry to its drain, so nothing else bounds a thread's queued stores.
  while (dc.core_store_q[op.trace].request_num >= kQueueLength) {
    op.x = 1;
    op.y = 0;
    co_await test(methods::mapper::wat_store_data_path_delay_inst, dc.cmpl);
  }

  Core_store_q_tag& q = dc.core_store_q[op.trace];
  const std::int64_t i = q.request_num;
  q.request[i] = {.ncu = is_sync(op) || is_stwcx(op) ? 1 : 0,
                  .iid = op.id,
                  .ety = op.etype,
                  .xt = now() + 1,
                  .addrs = op.addr,
                  .addrs_end = op.addr_end};
  q.request_num = i + 1;

  if (co_await kernel::call<&drain_attempts>(c.object) == Leave::Early) {
    // A sync or store-conditional with a fixed pipe delay leaves for its
    // pipe from here and never reaches the free below.
    if (is_stwcx(op) || is_sync(op)) free_merge_entry(d, op);
    if (is_heavyweight_sync(op)) op.x = (op.etype & kEtypeNoAck) != 0 ? 0 : st.sync_completion_delay;
    if (is_sync(op)) {
      co_await wait_for(1);
      ++st.DC[3][3].count;
      co_await transfer(methods::ifetch_unit::sync_spins_inst, dc.traces[op.trace].ifu);
    }
    if (is_stwcx(op)) {
      co_await wait_for(1);
      invalidate_reserved_line(d, op);
      op.x = st.stwcx_completion_delay;
      ++st.DC[3][4].count;
      co_await transfer(methods::ifetch_unit::stwcx_spins_inst, dc.traces[op.trace].ifu);
    }
  }

  co_await test(methods::mapper::check_srq_wakeup_inst, dc.cmpl);
  if (is_stwcx(op) || is_sync(op)) free_merge_entry(d, op);
  if (is_sync(op)) {
    if (is_heavyweight_sync(op)) d.io.gps_sync[op.trace].done = 0;
    if ((op.etype & kEtypeNoAck) != 0)
      op.x = 0;
    else if (is_lightweight_sync(op))
      op.x = kLwsyncDelay;
    ++st.DC[3][3].count;
    co_await transfer(methods::ifetch_unit::sync_spins_inst, dc.traces[op.trace].ifu);
  }
  if (is_stwcx(op)) {
    d.io.gps_stwcx[op.trace].done = 0;
    ++st.DC[3][4].count;
    co_await transfer(methods::ifetch_unit::stwcx_spins_inst, dc.traces[op.trace].ifu);
  }

  // `a` holds what the queue removal left (the store's etype) but where the
  // MISS line reads the mailbox word into it.
  switch (op.lsqa_ls_tag) {
    case 0:
      break;
    case kStoreTag:
      spawn_on_copy(methods::mapper::drop_lsqa_tag_inst, c.agent_data, dc.cmpl);
      if (merge_lines(dc, kCompleteLine)) {
        op.a = store::mailbox_go(op);
        std::fprintf(stderr, "store complete MISS/to L2 id %d trace %d side %d go %d at %f\n", w(op.id), w(op.trace),
                     w(op.myside), w(op.a), pass_time());
      }
      break;
    case kStoreHitTag:
      if (merge_lines(dc, kCompleteLine))
        std::fprintf(stderr, "store complete HIT/to L2 id %d trace %d side %d go %d at %f\n", w(op.id), w(op.trace),
                     w(op.myside), w(op.a), pass_time());
      drain_finished(st, op);
      co_await end_agent();
      break;
    default:
      stop(" No lsqa_ls_tag store !! id %d tr %d go %d tag %d t %f ", w(op.id), w(op.trace), w(op.a),
           w(op.lsqa_ls_tag), pass_time());
  }

  if (op.myside < 0 || op.myside >= static_cast<std::int64_t>(std::extent_v<decltype(stat_::POWER_ST_4B_ACCESS)>))
    co_await unhandled_value();
  count_l1_write(d, op);
  invalidate_missing_line(d, op);
  co_await wait_for(1);
  co_await call(methods::L1Dcache::final_srq_processing_inst, c.object);
  drain_finished(st, op);
  co_await end_agent();
}

const bool defined = define_method<&store_data_to_L1_new>(methods::L1Dcache::store_data_to_L1_new_inst);

}  // namespace
}  // namespace model
