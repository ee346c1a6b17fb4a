// The TLB's two flushes and the print of its arbitration slots. Invalidating
// every entry keeps the stamps (the entries are replaced in their old order
// and never warm-filled again); clearing every stamp keeps the valid marks
// (the entries no longer hit and are filled again first).
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/translation/tlb_words.hpp"

namespace model::tlb {
namespace {

using namespace kernel;

constexpr std::int64_t kPrintedSlots = 24;

bool flush_all_tlb(Ctx c) {
  inst& op = *c.data<inst>();
  L2cache& t = *c.self<L2cache>();
  for (op.x = 0; op.x < kClasses; ++op.x)
    for (op.y = 0; op.y < kWays; ++op.y) t.tlb[op.x][op.y].valid = 0;
  return true;
}

// An agent of its own: it ends once the stamps are cleared.
void flush_tlb(Ctx c) {
  inst& op = *c.data<inst>();
  L2cache& t = *c.self<L2cache>();
  for (op.x = 0; op.x < kClasses; ++op.x)
    for (Tlb_tag& e : t.tlb[op.x]) e.tstamp = 0;
}

bool look_at_tlb_req(Ctx c) {
  ref& r = *c.data<ref>();
  const L2cache& t = *c.self<L2cache>();
  std::fprintf(stderr, "TLB_ARB_REQ at 10%f ---------\n", pass_time());
  for (r.a = 0; r.a < kPrintedSlots; ++r.a) {
    const Tlb_arb_req_tag& s = t.tlb_arb_req[r.a];
    std::fprintf(stderr, "slot %2d - valid %d id %d trace %d type %d side %d priority %d go %d tstamp %8d\n",
                 as_int(r.a), as_int(s.valid), as_int(s.iid), as_int(s.ttrace), as_int(s.type), as_int(s.sside),
                 as_int(s.priority), as_int(s.go), as_int(s.tstamp));
  }
  std::fprintf(stderr, "--------------------------------\n");
  return true;
}

const bool defined = define_method<&flush_all_tlb>(methods::L2cache::flush_all_tlb_inst) &&
                     define_method<&flush_tlb>(methods::L2cache::flush_tlb_inst) &&
                     define_method<&look_at_tlb_req>(methods::L2cache::look_at_tlb_req_ref);

}  // namespace
}  // namespace model::tlb
