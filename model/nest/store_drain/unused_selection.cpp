// Pieces of a drain of two stores a cycle, of a preference for the last
// winner and of store gathering, with their debug prints. The drain in use
// takes one store a cycle and calls none of them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/store_drain/drain_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace drain;

constexpr std::int64_t kRing = 10;
constexpr std::int64_t kSector = 32;

// A second winner from another thread: a ready plain head with room that
// may share the cycle with the first winner's head.
Task<bool> select_2nd_winner(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  inst& op = *c.data<inst>();
  dc.store_selectx[1] = {};
  if (dc.store_selectx[0].iid == 0) co_return true;
  const std::int64_t first = dc.store_selectx[0].trx;
  if (dc.core_store_q[first].request[0].ncu != 0) co_return true;
  for (std::int64_t t = 0; t < kQueues; ++t) {
    const Core_store_q_tag& q = dc.core_store_q[t];
    if (t == first || !head_ready(q) || q.bank_ready == 0 || q.request[0].ncu != 0) continue;
    op.a = dc.core_store_q[first].request[0].addrs;
    op.b = dc.core_store_q[first].request[0].addrs_end;
    op.x = q.request[0].addrs;
    op.y = q.request[0].addrs_end;
    if (co_await test(methods::L1Dcache::check_dual_store_inst, c.object)) {
      choose(dc, 1, t);
      break;
    }
  }
  co_return true;
}

// Stores [a, b] and [x, y] may drain together: other interleaves and bytes
// of their 64-byte blocks that do not overlap.
bool check_dual_store(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  const inst& op = *c.data<inst>();
  if (((op.a ^ op.x) & 0x80) == 0) return false;
  dc.bk0 = op.a & 63;
  dc.bk1 = op.b & 63;
  dc.bk2 = op.x & 63;
  dc.bk3 = op.y & 63;
  return !l1d::ranges_meet(dc.bk0, dc.bk1, dc.bk2, dc.bk3);
}

// The last winner's thread drains again while its head is ready.
bool check_last_winner(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  if (dc.last_store_winner_cnt == 0) return false;
  const std::int64_t t = dc.last_store_winner;
  if (t < 0 || t >= kQueues) {
    kernel::fail_body(15, __LINE__);
    return false;
  }
  if (!kFourThreads && dc.hwsync_in_prog[t].iid != 0) return false;
  if (!head_ready(dc.core_store_q[t])) return false;
  choose(dc, 0, t);
  return true;
}

// A store of one 32-byte sector of the last winner's block joins the last
// winner's array write of the next cycle and leaves its queue.
Task<bool> check_store_gather(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  inst& op = *c.data<inst>();
  const bool same_block = ((op.addr ^ dc.last_store_winner_addr) & 0xffffffff & ~(kSector - 1)) == 0 &&
                          op.addr_b == dc.last_store_winner_addr_b;
  if (!in_one_block(op, kSector) || !same_block) co_return false;
  op.x = queued_at(dc, op);
  co_await call(methods::L1Dcache::delete_x_from_q_inst, c.object);
  const std::int64_t t = now() + 1;
  Dbankw_tag& write = dc.dbankw[t % kRing];
  if (write.bbusy_time != t || write.type != 1) co_return true;
  if (((write.addr ^ op.addr) & 0xffffffff & ~(kSector - 1)) != 0)
    stop(" id %d tr %d not same sector addr %8x current %8x id %d t %f \n", w(op.id), w(op.trace), hex(op.addr),
         hex(write.addr), w(write.iid), pass_time());
  write.addr = std::min(write.addr, op.addr);
  write.addr_end = std::max(write.addr_end, op.addr_end);
  co_return true;
}

// The bank record that rejected the access: the write ring (`b` 0) or read
// ring (`b` 1) of port or side `a`, at slot `c` (the four-thread build: slot
// `c` of its write ring).
bool look_at_collission(Ctx c) {
  const L1Dcache& dc = *c.self<L1Dcache>();
  const inst& op = *c.data<inst>();
  if (op.c < 0 || op.c >= kRing) {
    kernel::fail_body(15, __LINE__);
    return false;
  }
  if constexpr (kFourThreads) {
    const Dbankw_tag& r = dc.dbankw[op.c];
    std::fprintf(stderr, " id %d addr %8x addre %8x by id %d addr %8x addre %8x t %f \n", w(op.id), hex(op.addr),
                 hex(op.addr_end), w(r.iid), hex(r.addr), hex(r.addr_end), pass_time());
    return true;
  }
  const std::int64_t ports =
      op.b == 0 ? std::extent_v<decltype(L1Dcache::dbankwx)> : std::extent_v<decltype(L1Dcache::dbankrx)>;
  if ((op.b != 0 && op.b != 1) || op.a < 0 || op.a >= ports) {
    kernel::fail_body(15, __LINE__);
    return false;
  }
  std::fprintf(stderr, " reject: access %d id %d tr %d side %d addr %8x addre %8x w0r1 %d \n", w(op.access), w(op.id),
               w(op.trace), w(op.myside), hex(op.addr), hex(op.addr_end), w(op.b));
  auto by = [&](const auto& r) {
    std::fprintf(stderr, " by id %d tr %d type %d index %d addr %8x addre %8x t %f \n", w(r.iid), w(r.tr), w(r.type),
                 w(op.c), hex(r.addr), hex(r.addr_end), pass_time());
  };
  if (op.b == 0)
    by(dc.dbankwx[op.a][op.c]);
  else
    by(dc.dbankrx[op.a][op.c]);
  return true;
}

bool look_at_core_store_q(Ctx c) {
  const L1Dcache& dc = *c.self<L1Dcache>();
  const gps& nest = *deref<gps>(dc.newgps);
  const inst& op = *c.data<inst>();
  std::fprintf(stderr, "core q id %d tr %d q_avail %d q_avail_e %d q_avail_o %d t %f \n", w(op.id), w(op.trace),
               w(nest.L1_5_store_q_avail), w(nest.L1_5_store_q_avail_e), w(nest.L1_5_store_q_avail_o), pass_time());
  const std::int64_t threads = std::min(stat_of(dc).the_real_number_of_traces, kQueues);
  for (std::int64_t t = 0; t < threads; ++t) {
    const Core_store_q_tag& q = dc.core_store_q[t];
    std::fprintf(stderr, " core %d addr0 %8x request_num %d win_t %d ready_t %d id0 %d \n", w(t),
                 hex(q.request[0].addrs), w(q.request_num), w(q.win_t), w(q.ready_t), w(q.request[0].iid));
  }
  std::fprintf(stderr, " win id %d tr %d t %f \n", w(dc.store_selectx[0].iid), w(dc.store_selectx[0].trx), pass_time());
  std::fflush(stderr);
  return true;
}

const bool defined = define_method<&select_2nd_winner>(methods::L1Dcache::select_2nd_winner_inst) &&
                     define_method<&check_dual_store>(methods::L1Dcache::check_dual_store_inst) &&
                     define_method<&check_last_winner>(methods::L1Dcache::check_last_winner_inst) &&
                     define_method<&check_store_gather>(methods::L1Dcache::check_store_gather_inst) &&
                     define_method<&look_at_collission>(methods::L1Dcache::look_at_collission_inst) &&
                     define_method<&look_at_core_store_q>(methods::L1Dcache::look_at_core_store_q_inst);

}  // namespace
}  // namespace model
