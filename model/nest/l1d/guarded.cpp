// Whether an instruction's data page is the guarded page; a match stamps the
// page's entry.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l1d/l1d_words.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr std::int64_t kNoGuardedState = 0x20;  // an `etype` bit that keeps the operation's state

void identify_guarded(Ctx c) {
  Guarded_addr_tag& page = c.self<L1Dcache>()->guarded_addr[0];
  inst& op = *c.data<inst>();
  op.x = (op.xaddr_a >> 12) & 0xFFFF;
  if (page.tag != op.x || page.segment != op.xaddr_b || page.segment2 != op.xaddr_c || page.tstamp == 0) {
    op.guarded = 0;
    return;
  }
  op.repl_slot = 0;
  page.tstamp = l1d::now();
  op.guarded = 1;
  if ((op.etype & kNoGuardedState) == 0) op.state = 15;
}

const bool defined = define_method<&identify_guarded>(methods::L1Dcache::identify_guarded_inst);

}  // namespace
}  // namespace model
