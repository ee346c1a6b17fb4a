// The debug printers of the L1.5 on standard error: its RC machines with the
// request chosen for dispatch, the counts of the core queues it selects
// from, and the ways of one directory set.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l15/l15.hpp"
#include "model/nest/printers/printers.hpp"

namespace model::nest_printers {
namespace {

using namespace kernel;

// Every RC machine, busy or not, then the dispatch record.
void look_at_L1_5_rcs(Ctx c) {
  const gps& g = *c.self<gps>();
  std::fprintf(stderr, " L1.5 rc used %d list t %f \n", w(g.L1_5_rcq_num), pass_time());
  for (int i = 0; i < l15::kRcMachines; ++i) {
    const Request_tag& r = g.rc_L1_5[i];
    std::fprintf(stderr, " num %d cmd %d state %d request_id %8d addr %8x %8x ready %d lmqid %d iid %d ", i, w(r.cmd),
                 w(r.state), w(r.request_id), hex(r.addr), hex(r.Haddr), w(r.ready_time), w(r.lmqid), w(r.iid));
    std::fprintf(stderr, " op_count %d co %d co_addr %8x co_addrh %8x partial_hit %d clone %d \n", w(r.op_count),
                 w(r.cast_out), hex(r.co_addr), hex(r.co_Haddr), w(r.partial_hit), w(r.clone));
  }
  const Request_tag& r = g.dispatch_L1_5[0];
  std::fprintf(stderr, " dispatch_L1_5 \n");
  std::fprintf(stderr, " num %d cmd %d state %d request_id %8d addr %8x ready %d lmqid %d iid %d \n", 0, w(r.cmd),
               w(r.state), w(r.request_id), hex(r.addr), w(r.ready_time), w(r.lmqid), w(r.iid));
}

// The request counts of the core queues the dispatch selection scans.
void look_at_L1_5_queues(Ctx c) {
  const gps& g = *c.self<gps>();
  std::fprintf(stderr, " L1_5 queues t %f \n", pass_time());
  for (int q = l15::kFirstScannedQueue; q < l15::kCoreQueues; ++q)
    std::fprintf(stderr, " L1_5 queue %d request_num %d \n", q, w(g.core_queue[q].request_num));
}

// The ways of the directory set of address `a`.
void look_at_L1_5_cg(Ctx c) {
  const gps& g = *c.self<gps>();
  const std::int64_t a = c.data<gpsctrlx>()->a;
  const int set = l15::set_of(a);
  std::fprintf(stderr, " L1 addr %8x cg %8x t %f \n", hex(a), hex(set), pass_time());
  for (int way = 0; way < l15::kWays; ++way) {
    const L1_5_dir_tag& e = g.L1_5_dir[set][way];
    std::fprintf(stderr, " slot %d addr %8x Haddr %8x ts %9d  cmdx %d valid %d modified %d  sel %d \n", way,
                 hex(e.addrx), hex(e.Haddrx), w(e.tstamp), w(e.cmdx), w(e.valid), w(e.modified), w(e.selected));
  }
}

const bool defined = define_method<&look_at_L1_5_rcs>(methods::gps::look_at_L1_5_rcs_gpsctrlx) &&
                     define_method<&look_at_L1_5_queues>(methods::gps::look_at_L1_5_queues_gpsctrlx) &&
                     define_method<&look_at_L1_5_cg>(methods::gps::look_at_L1_5_cg_gpsctrlx);

}  // namespace
}  // namespace model::nest_printers
