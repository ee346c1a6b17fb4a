// Dumps of flush-related state that nothing in the model starts: the
// completion table, one line per entry, and the threads' fetch-control
// records, from a control agent or from an operation's agent.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;

std::int64_t outstanding(const Cmpl_tag& e) {
  std::int64_t n = 0;
  for (const Count_tag& k : e.count) n += k.count;
  return n;
}

void who(Ctx c) {
  const mapper& map = *c.self<mapper>();
  for (std::int64_t e = 0; e < kGctEntries; ++e) {
    const Cmpl_tag& g = map.cmpl[e];
    std::printf(" num %2d , gid %d , iid %d , count %d , valid %d , number_in_group %d , dispatch_time %d ,\n",
                as_int(e), as_int(g.gid), as_int(g.iid), as_int(outstanding(g)), as_int(g.valid),
                as_int(g.grp_number[0].number_in_group), as_int(g.dispatch_time));
  }
}

// The fetch-control records of the run's threads; the second line of each
// shows the record's xt where `with_xt` says so.
void dump_control_ifetchers(const mapper& map, bool with_xt) {
  const std::int64_t n = std::clamp<std::int64_t>(map.the_real_number_of_traces, 0, std::size(map.control_ifetcher));
  for (std::int64_t t = 0; t < n; ++t) {
    const Control_ifetcher_tag& r = map.control_ifetcher[t];
    std::fprintf(stderr, " num %d go %d clbs %d iid %9d by_iid %9d by_tra %d ", as_int(t), as_int(r.go),
                 as_int(r.clbs), as_int(r.iid), as_int(r.by_iid), as_int(r.by_tra));
    std::fprintf(stderr, " pipe %9d addr %8x num %d ", as_int(r.in_pipe), static_cast<unsigned>(r.addr),
                 as_int(r.number));
    if (with_xt) std::fprintf(stderr, "xt %d ", as_int(r.xt));
    std::fputc('\n', stderr);
  }
}

void look_at_control_ifetch_if(Ctx c) {
  std::fprintf(stderr, "\n control_ifetch at t %f \n", pass_time());
  dump_control_ifetchers(*c.self<mapper>(), true);
}

void look_at_control_ifetch(Ctx c) {
  const inst& op = *c.data<inst>();
  std::fprintf(stderr, " id %d tr %d control_ifetch at t %f \n", as_int(op.id), as_int(op.trace), pass_time());
  dump_control_ifetchers(*c.self<mapper>(), false);
}

const bool defined = define_method<&who>(methods::mapper::who_inst) &&
                     define_method<&look_at_control_ifetch_if>(methods::mapper::look_at_control_ifetch_if_ctrl) &&
                     define_method<&look_at_control_ifetch>(methods::mapper::look_at_control_ifetch_inst);

}  // namespace
}  // namespace model
