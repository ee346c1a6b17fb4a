// The choice of the store that drains this cycle: each thread's core store
// queue offers its head; syncs go first by least recent drain, then the
// heads with room in their L1.5 store-queue interleave in a rotation from
// the favoured thread (the four-thread build: turns between threads 0-1 and
// 2-3). Also the removal of a store from its queue and the plain-store test.
#include <cstdint>
#include <limits>

#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/nest_words.hpp"
#include "model/nest/store_drain/drain_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace drain;

constexpr std::int64_t kHeldBySync = nest::kNever;  // ready_t of a thread whose heavyweight sync is out
constexpr std::int64_t kNotSelected = 62;
constexpr std::int64_t kWaitRows = 50;  // store_write_t rows by wait; row 50 takes the longer ones
constexpr std::int64_t kWaitCount = 51, kWaitTotal = 52;
constexpr std::int64_t kWaitBias = 10;

// The ready queue that passes `wanted` with the least recent drain, ties to
// the higher thread, among queues [from, to); -1 when none. A queue's drain
// is the cycle it was, so the bound starts above every cycle: queues that
// drained past cycle 2^32 - 1 are chosen too.
template <class Wanted>
std::int64_t least_recent(const L1Dcache& dc, std::int64_t from, std::int64_t to, Wanted wanted) {
  std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
  std::int64_t chosen = -1;
  for (std::int64_t t = from; t < to; ++t) {
    const Core_store_q_tag& q = dc.core_store_q[t];
    if (!head_ready(q) || !wanted(q) || static_cast<std::uint64_t>(q.win_t) > best) continue;
    best = static_cast<std::uint64_t>(q.win_t);
    chosen = t;
  }
  return chosen;
}

bool sync_head(const Core_store_q_tag& q) { return (q.ety & kEtypeSync) != 0; }

void identify_contestants(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  const gps& nest = *deref<gps>(dc.newgps);
  stat_& st = stat_of(dc);
  inst& op = *c.data<inst>();
  st.tempx = st.the_real_number_of_traces;
  op.x = 0;
  do {
    Core_store_q_tag& q = dc.core_store_q[op.x];
    if (q.request_num != 0) {
      q.ready_t = q.request[0].xt;
      const Hwsync_in_prog_tag& h = dc.hwsync_in_prog[op.x];
      if (!kFourThreads && h.iid != 0 && h.xt != 0) q.ready_t = kHeldBySync;
      q.ety = q.request[0].ety;
      op.a = q.request[0].addrs;
      op.b = (op.a >> 7) & 1;
      const std::int64_t room =
          kFourThreads ? nest.L1_5_store_q_avail : (op.b == 1 ? nest.L1_5_store_q_avail_o : nest.L1_5_store_q_avail_e);
      q.bank_ready = room != 0 ? 1 : 0;
    }
    ++op.x;
  } while (op.x < st.tempx && op.x < kQueues);
}

bool cosk_srq_drain_select(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  stat_& st = stat_of(dc);
  inst& op = *c.data<inst>();
  st.tempx = st.the_real_number_of_traces;
  if constexpr (kFourThreads) return true;
  const std::int64_t threads = st.tempx < 1 ? 1 : st.tempx;
  for (op.x = 0, op.y = dc.favored_thread; op.x < threads; ++op.x, op.y = (op.y + 1) % threads) {
    const Core_store_q_tag& q = dc.core_store_q[op.y];
    if (head_ready(q) && q.bank_ready != 0) {
      choose(dc, 0, op.y);
      return true;
    }
  }
  return false;
}

Task<bool> select_winner(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  inst& op = *c.data<inst>();
  dc.last_store_winner_cnt = 0;
  if (const std::int64_t t = least_recent(dc, 0, kQueues, sync_head); t >= 0) {
    op.x = t;
    choose(dc, 0, t);
    co_return true;
  }
  if constexpr (kFourThreads) {
    const std::int64_t t = least_recent(dc, 0, kQueues, [](const Core_store_q_tag& q) { return q.bank_ready != 0; });
    if (t < 0) co_return false;
    choose(dc, 0, t);
    co_return true;
  }
  if (co_await test(methods::L1Dcache::cosk_srq_drain_select_inst, c.object)) co_return true;
  for (const Core_store_q_tag& q : dc.core_store_q) {
    if (!head_ready(q)) continue;
    stat_& st = stat_of(dc);
    ++st.rej[kNotSelected].count;
    drain_milestone(st, op, 413);
    break;
  }
  co_return false;
}

// The four-thread rule: the least recently drained ready head of threads 0-1
// and of the others; with both, the groups take turns by the last winner.
[[maybe_unused]] void select_by_groups(L1Dcache& dc, inst& op) {
  constexpr std::int64_t kFirstOfSecondGroup = 2;
  dc.last_store_winner_cnt = 0;
  auto any = [](const Core_store_q_tag&) { return true; };
  op.x = least_recent(dc, 0, kFirstOfSecondGroup, any);
  op.y = least_recent(dc, kFirstOfSecondGroup, kQueues, any);
  if (op.x >= 0 && op.y >= 0)
    choose(dc, 0, dc.last_store_winner < kFirstOfSecondGroup ? op.y : op.x);
  else if (op.x >= 0 || op.y >= 0)
    choose(dc, 0, op.x >= 0 ? op.x : op.y);
}

Task<> select_store(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  inst& op = *c.data<inst>();
  if constexpr (kFourThreads) {
    for (op.x = 0; op.x < kQueues; ++op.x) dc.core_store_q[op.x].number = op.x;
    dc.store_selectx[0].iid = 0;
    co_await call(methods::L1Dcache::identify_contestants_inst, c.object);
    select_by_groups(dc, op);
    co_return;
  }
  dc.store_selectx[0].iid = dc.store_selectx[1].iid = 0;
  co_await call(methods::L1Dcache::identify_contestants_inst, c.object);
  co_await test(methods::L1Dcache::select_winner_inst, c.object);
}

bool check_store_type(Ctx c) {
  const inst& op = *c.data<inst>();
  return !is_sync(op) && !is_stwcx(op) && !is_quad_store(op) && op.dcbz == 0;
}

// Entry x of the thread's queue leaves it: its wait is counted, a sync clears
// the thread's sync mark, the later entries close the gap and x is the new
// count.
void delete_x_from_q(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  stat_& st = stat_of(dc);
  inst& op = *c.data<inst>();
  if (op.trace < 0 || op.trace >= kQueues) {
    kernel::fail_body(15, __LINE__);
    return;
  }
  Core_store_q_tag& q = dc.core_store_q[op.trace];
  if (op.x < 0 || op.x >= q.request_num) {
    kernel::fail_body(15, __LINE__);
    return;
  }
  Request9_tag& leaving = q.request[op.x];
  leaving.iid = 0;
  op.y = static_cast<std::int64_t>(cycle() + kWaitBias - static_cast<std::uint64_t>(leaving.xt));
  ++st.store_write_t[static_cast<std::uint64_t>(op.y) < static_cast<std::uint64_t>(kWaitRows) ? op.y : kWaitRows].count;
  ++st.store_write_t[kWaitCount].count;
  st.store_write_t[kWaitTotal].count += op.y;
  op.a = leaving.ety;
  leaving.ety = 0;
  if ((op.a & kEtypeSync) != 0 && q.sync_t != 0) q.sync_t = 0;
  for (std::int64_t k = op.x; k + 1 < q.request_num; ++k) q.request[k] = q.request[k + 1];
  --q.request_num;
  q.request[q.request_num] = {};  // the place left over holds no store
  op.x = q.request_num;
}

const bool defined = define_method<&select_store>(methods::L1Dcache::select_store_inst) &&
                     define_method<&identify_contestants>(methods::L1Dcache::identify_contestants_inst) &&
                     define_method<&select_winner>(methods::L1Dcache::select_winner_inst) &&
                     define_method<&cosk_srq_drain_select>(methods::L1Dcache::cosk_srq_drain_select_inst) &&
                     define_method<&check_store_type>(methods::L1Dcache::check_store_type_inst) &&
                     define_method<&delete_x_from_q>(methods::L1Dcache::delete_x_from_q_inst);

}  // namespace
}  // namespace model
