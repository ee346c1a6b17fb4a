// Invalidations of the data ERATs: the first-level row of an operation's
// thread group (an ERAT-clearing operation, the SLB invalidate-all), and the
// partition flush, which empties every entry of both levels that belongs to
// partition 0.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/translation/derat_write.hpp"

namespace model::translation {
namespace {

using namespace kernel;

bool clear_derat(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  inst& op = *c.data<inst>();
  op.u = op.trace_grup;
  if (!in_range(op.u, kEratRows)) { fail_body(15, here().value); return false; }
  for (Erat_dir_tag& e : dc.erat_dir[op.u][0]) e.tstamp = 0;
  return true;
}

bool flush_all_derat(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  inst& op = *c.data<inst>();
  op.part_id = 0;
  for (op.x = 0; op.x < kEratRows; ++op.x)
    for (op.z = 0; op.z < kEratEntries; ++op.z) {
      Erat_dir_tag& e = dc.erat_dir[op.x][0][op.z];
      if (e.part_iid == op.part_id) e.tstamp = 0;
    }
  for (op.z = 0; op.z < kErat2Entries; ++op.z) {
    Erat2_dir_tag& e = dc.erat2_dir[0][0][op.z];
    if (e.part_iid == op.part_id) e.tstamp = 0;
  }
  return true;
}

const bool defined = define_method<&clear_derat>(methods::L1Dcache::clear_derat_inst) &&
                     define_method<&flush_all_derat>(methods::L1Dcache::flush_all_derat_inst);

}  // namespace
}  // namespace model::translation
