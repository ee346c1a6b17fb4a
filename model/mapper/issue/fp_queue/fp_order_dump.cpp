// A dump of the FP/VSX queue on standard error, in every build and without a
// gate: the op, thread, issue mark and dispatch cycle of each place.
#include <cstdio>
#include <string>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fp_queue/fp_queue.hpp"

namespace model::issue {
namespace {

using namespace kernel;

int w(std::int64_t v) { return static_cast<int>(v); }

bool print_order(Ctx c) {
  const mapper& m = *c.self<mapper>();
  static const std::string rule(108, '-');
  std::fprintf(stderr, " fp issue time %f %s\n", pass_time(), rule.c_str());
  for (int p = 0; p < kFpPlaces; ++p) {
    const Fp_slot_tag& f = m.fp_slot[p];
    std::fprintf(stderr, "| [0][%2d] id %-6d tr %-1d go %-1d tstamp %-6d\n", p, w(f.iid), w(f.trace_iss), w(f.exec),
                 w(f.tstamp));
  }
  return true;
}

const bool defined = define_method<&print_order>(methods::mapper::print_order_inst);

}  // namespace
}  // namespace model::issue
