// The dumps of the issue-tag tables: one thread group's row of one class,
// and every row of both classes.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/issue_rtags.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace issue_rtags;
namespace ids = methods::mapper;

// The row of the calling agent's group of the class, with its held entries.
template <int K>
void look_at_issue_rtag(Ctx c) {
  const RtagClass& k = kRtagClasses[K];
  const mapper& m = *c.self<mapper>();
  const int g = rtag_row(c.data<inst>()->*k.group);
  std::fprintf(stderr, "+---- %s[%d] at %f\n", k.name, g, pass_time());
  for (int i = 0; i < kRtagEntries; ++i) {
    const Gpr_issue_rtag_tag& e = (m.*k.table)[g][i];
    if (e.iid != 0)
      std::fprintf(stderr, "| %s[%d][%d] iid %d trace %d ntf %d\n", k.name, g, i, as_int(e.iid), as_int(e.ttrace),
                   as_int(e.ntf));
  }
  std::fprintf(stderr, "+------------\n");
}

// Both tables, group by group; the calling agent's group fields are the loop
// indexes and end at 0.
void print_issue_rtag_all(Ctx c) {
  inst& op = *c.data<inst>();
  for (op.trace_grup = 0; op.trace_grup < kRtagRows; ++op.trace_grup)
    run_now<ids::look_at_gpr_issue_rtag_inst>(c.object);
  for (op.trace_grup_vsx = 0; op.trace_grup_vsx < kRtagRows; ++op.trace_grup_vsx)
    run_now<ids::look_at_fpr_issue_rtag_inst>(c.object);
  op.trace_grup = op.trace_grup_vsx = 0;
}

const bool defined = define_method<&look_at_issue_rtag<0>>(ids::look_at_gpr_issue_rtag_inst) &&
                     define_method<&look_at_issue_rtag<1>>(ids::look_at_fpr_issue_rtag_inst) &&
                     define_method<&print_issue_rtag_all>(ids::print_issue_rtag_all_inst);

}  // namespace
}  // namespace model
