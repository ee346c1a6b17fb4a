// Clears of the instruction-miss side that no agent of the running model
// reaches: the whole request table, and the load misses a branch flush makes
// obsolete in the nest's core queues.
#include <unistd.h>

#include <cstdio>

#include "kernel/method.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/inventory/steps.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;

// The core queues that hold the load misses of the data side.
constexpr std::int64_t kLoadMissQueues[] = {7, 9};
constexpr std::int64_t kLoadCmds[] = {3, 6};

void clear_gps_requests(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  deref<L1Icache>(ifu.icache)->kill_chain_prefetch_time = fetch::now();
  for (Gps_req_tag& e : ifu.gps_req) {
    e.valid = e.demandx = e.used = 0;
    for (Status_tag& s : e.sector) s.status = 0;
  }
}

// A queued load miss of the flushing thread, younger than the flush and not
// a prefetch.
bool obsolete(const Request_tag& q, const L1Dcache& l1, const inst& op) {
  if (q.cmd != kLoadCmds[0] && q.cmd != kLoadCmds[1]) return false;
  if (q.lmqid < 0 || q.lmqid >= std::ssize(l1.LMQ)) return false;
  const LMQ_tag& m = l1.LMQ[q.lmqid];
  return m.trace_lmq == op.trace && m.inst_id > op.id && m.prefetched == 0;
}

Task<> clear_lmq_on_br_flush(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  inst& op = *c.data<inst>();
  L1Dcache& l1 = *deref<L1Dcache>(ifu.dcache);
  gps& nest = *deref<gps>(ifu.newgps);
  for (const std::int64_t queue : kLoadMissQueues) {
    Core_queue_tag& cq = nest.core_queue[queue];
    for (std::int64_t x = 0; x < cq.request_num;) {
      if (!obsolete(cq.request[x], l1, op)) {
        ++x;
        continue;
      }
      LMQ_tag& m = l1.LMQ[cq.request[x].lmqid];
      m.using_ = 0;
      m.dealloc_time = fetch::now() + 1;
      l1.dir[m.cache_index][m.repl_slot_lmq].pending = 0;
      Update_dir_tag& u = l1.update_dir[m.cache_index];
      if (u.update_set == 0) {
        std::fprintf(stderr, " set1 %8x about to go negative id %d tr %d t %f \n",
                     static_cast<unsigned>(m.cache_index), static_cast<int>(op.id), static_cast<int>(op.trace),
                     pass_time());
        java_exit(pass_time());
      }
      --u.update_set;
      --u.tr[op.trace].num;
      op.a = queue;
      op.x = x;
      co_await call(methods::gps::delete_req_x_from_q_a_inst, ifu.newgps);  // the next entry moves into x
    }
  }
  std::fflush(stderr);
  fsync(STDERR_FILENO);
}

const bool defined = define_method<&clear_gps_requests>(methods::ifetch_unit::clear_gps_requests_ctrl) &&
                     define_method<&clear_lmq_on_br_flush>(methods::ifetch_unit::clear_lmq_on_br_flush_inst);

}  // namespace
}  // namespace model
