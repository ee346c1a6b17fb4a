// The agents of an icbi and a dcbi the nest returns: each takes the line's
// address from the core interface record, invalidates the line in the L1
// instruction or data cache and ends.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l1d_receive/receive.hpp"

namespace model {
namespace {

using namespace kernel;

// The line to invalidate in the words the invalidations read: `g` and `e`
// its address, `f` the high word, `c` the instruction id, `b` the valid
// instruction id.
template <class Back>
void name_line(gpsctrlx& d, const Back& back, std::int64_t addr, std::int64_t haddr) {
  d.g = d.e = addr;
  d.f = haddr;
  d.c = back.iid;
  d.b = back.valid_iid;
}

Task<> icbi_request(Ctx c) {
  const L1Dcache& dc = *c.self<L1Dcache>();
  const Inst_back_tag& back = deref<core>(dc.gps)->inst_back;
  name_line(*c.data<gpsctrlx>(), back, back.icbi_addr, back.icbi_Haddr);
  co_await call(methods::ifetch_unit::invalidate_IL1_gpsctrlx, dc.traces[0].ifu);
}

Task<> dcbi_request(Ctx c) {
  const Datu_back_tag& back = deref<core>(c.self<L1Dcache>()->gps)->datu_back;
  name_line(*c.data<gpsctrlx>(), back, back.dcbi_addr, back.dcbi_Haddr);
  co_await call(methods::L1Dcache::invalidate_DL1_gpsctrlx, c.object);
}

const bool defined = define_method<&icbi_request>(methods::L1Dcache::icbi_req_gpsctrlx) &&
                     define_method<&dcbi_request>(methods::L1Dcache::dcbi_req_gpsctrlx);

}  // namespace
}  // namespace model
