// Debug prints of the SRQ on standard error: the occupancy with every
// entry's id and stamp (the FX/LS manager's window print), and every entry's
// addresses and times (a dump of the hang watchdog).
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/store_drain/drain_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace drain;

bool print_srqs(Ctx c) {
  const L1Dcache& dc = *c.self<L1Dcache>();
  std::fprintf(stderr, " srq used %3d  by tr0 %d  by tr1 %d t %f \n", w(dc.store_q_used), w(dc.complete[0].srq_used),
               w(dc.complete[1].srq_used), pass_time());
  int k = 0;
  for (const LRQ_tag& e : dc.SRQ)
    std::fprintf(stderr, " srq %2d  iid %8d  tr %d tstamp %9d  in_sdq %d  t %f \n", k++, w(e.iid), w(e.trace_cpr),
                 w(e.tstamp), w(e.in_sdq), pass_time());
  return true;
}

void look_at_SRQs(Ctx c) {
  const L1Dcache& dc = *c.self<L1Dcache>();
  int k = 0;
  for (const LRQ_tag& e : dc.SRQ)
    std::fprintf(stderr, " SRQ %3d iid %8d in_sdq %d sdq_t %8d tstamp %8d start %8x end %8x ttime %8d t %f \n", k++,
                 w(e.iid), w(e.in_sdq), w(e.in_sdq_t), w(e.tstamp), hex(e.start), hex(e.end), w(e.load_test_time),
                 pass_time());
}

const bool defined = define_method<&print_srqs>(methods::L1Dcache::print_srqs_inst) &&
                     define_method<&look_at_SRQs>(methods::L1Dcache::look_at_SRQs_inst);

}  // namespace
}  // namespace model
