// The SRQ release signals: a drained store posts its release into a ring of
// ten time slots per thread, and once a cycle the signals that fall due lower
// the SRQ counters.
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/srq_counts.hpp"
#include "model/inventory/steps.hpp"
#include "support/threads/thread_groups.hpp"

namespace model {
namespace {

using namespace kernel;

Task<> receive_srq_signals(Ctx c) {
  const mapper& m = *c.self<mapper>();
  L1Dcache& l1 = *deref<L1Dcache>(m.dcache);
  stat_& st = *deref<stat_>(m.stat_);
  const inst& op = *c.data<inst>();
  const auto t = static_cast<std::int64_t>(cycle());
  auto& slot = l1.srq_signal[t % 10];
  const std::int64_t threads = m.the_real_number_of_traces < static_cast<std::int64_t>(std::size(slot))
                                   ? m.the_real_number_of_traces
                                   : static_cast<std::int64_t>(std::size(slot));
  for (std::int64_t x = 0; x < threads; ++x) {
    Srq_signal_tag& signal = slot[x];
    if (signal.xt != t) continue;
    const std::int64_t group = calc_trace_grup(static_cast<std::uint64_t>(x));
    const std::int64_t n = signal.num;
    lower_srq_counts(l1, x, group, n);
    if (op.srq_alloc_time != 0) {
      st.PMU_SRQ_num += n;
      st.PMU_SRQ_tot += t - op.srq_alloc_time;
    }
    signal = {};
  }
  co_return;
}

const bool defined = define_method<&receive_srq_signals>(methods::mapper::receive_srq_signals_inst);

}  // namespace
}  // namespace model
