// Dumps of the dispatch-group records, printed before a stop that found an
// operation's record not to be its own.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/dispatch.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace dispatch;

// The operation's thread's 100 records; the scratch words carry the values.
void look_at_grups(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  inst& op = *d.op;
  const auto& ring = d.map->grup[d.t()];
  for (std::int64_t k = 0; k < static_cast<std::int64_t>(std::size(ring)); ++k) {
    const Grup_tag& g = ring[k];
    op.z = k;
    op.a = g.iid;
    op.b = g.ttrace;
    op.c = g.ggtag;
    op.x = g.tstamp;
    op.y = g.number;
    std::fprintf(stderr, " num %4d iid %8d tr %d gtag %8d tstamp %8d tot %d t %f \n", w(op.z), w(op.a),
                 w(op.b), w(op.c), w(op.x), w(op.y), pass_time());
  }
}

// The operation's own record, member by member (at least one line).
void look_at_my_grup(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  if (!has_group_record(d)) return;
  const inst& op = *d.op;
  const Grup_tag& g = *d.group();
  std::fprintf(stderr, "look_at_my_grup: id %8d tr %d number %d gtag %d tstamp %d t %f \n", w(op.id),
               w(op.trace), w(g.number), w(op.gtag), w(g.tstamp), pass_time());
  const std::int64_t members = static_cast<std::int64_t>(std::size(g.op));
  for (std::int64_t k = 0; k == 0 || (k < g.number && k < members); ++k) {
    const Op_tag& m = g.op[k];
    std::fprintf(stderr, "num %d id %8d tr %d slot %2d acc %d ety %8x \n", w(k), w(m.iid), w(m.trace_op),
                 w(m.slot), w(m.access), static_cast<unsigned>(m.etype));
  }
}

const bool defined = define_method<&look_at_grups>(methods::mapper::look_at_grups_inst) &&
                     define_method<&look_at_my_grup>(methods::mapper::look_at_my_grup_inst);

}  // namespace
}  // namespace model
