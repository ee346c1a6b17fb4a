// The issue gate of a prefetch operation: one operation of a stream at a time
// holds the stream's gate, and one prefetch issues per cycle. An operation
// that waits for the cycle's issue while another of its stream queues at the
// gate gives way and ends. No method starts it.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/lsu_prefetch/prefetch_end.hpp"

namespace model {
namespace {

using namespace kernel;

enum : int { kIssueTaken = 31, kGaveWay = 48 };

Task<> test_prefetch_issue(Ctx c) {
  fx_unit& unit = *c.self<fx_unit>();
  L1Dcache& l1 = dcache_of(unit);
  stat_& st = stat_of(unit);
  inst& op = *c.data<inst>();
  if (!prefetch::is_stream(op.stream)) co_await fail(15, here());
  PS_tag& gate = l1.PS[op.stream];
  while (gate.issue != 0) {
    ++gate.issue;  // one more waiting at the gate
    co_await wait_for(1);
  }
  gate.issue = 1;
  while (l1.prefetches_this_cycle == prefetch::now()) {
    ++st.DCP[kIssueTaken].count;
    co_await wait_for(1);
    if (gate.issue > 1) {
      gate.issue = 0;
      ++st.DCP[kGaveWay].count;
      if (!lsu::leave_machine(l1, op)) co_await fail(15, here());
      co_await end_agent();
    }
  }
  l1.prefetches_this_cycle = prefetch::now();
  co_await wait_for(1);
  gate.issue = 0;
}

const bool defined = define_method<&test_prefetch_issue>(methods::fx_unit::test_prefetch_issue_inst);

}  // namespace
}  // namespace model
