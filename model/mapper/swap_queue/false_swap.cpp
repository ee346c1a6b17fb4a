// A phantom swap: an agent that, when something starts it, holds one place in
// its thread group's swap queue count from `a` cycles after its start until
// `b` cycles later (four threads: in the one shared count). Nothing in the
// model starts it.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/swap_queue/swap_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace swap_queue;
namespace mm = methods::mapper;

Task<> sar_false_swap(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  const stat_& st = rename::stat_of(&m);
  std::int64_t& used = queue_count(m, *op);
  for (op->stage = 0; op->stage < op->a; ++op->stage) co_await wait_for(1);
  ++used;
  print_gated(st, "FALSE COUNT IN swap queue count - id %d -trace %d trace_grup %d reg %d at %f\n", as_int(op->id),
              as_int(op->trace), as_int(op->trace_grup), as_int(op->reg));
  for (op->stage = 0; op->stage < op->b; ++op->stage) co_await wait_for(1);
  --used;
  print_gated(st, "FALSE COUNT OUT swap queue count - id %d -trace %d trace_grup %d reg %d at %f\n", as_int(op->id),
              as_int(op->trace), as_int(op->trace_grup), as_int(op->reg));
}

const bool defined = define_method<&sar_false_swap>(mm::sar_false_swap_inst);

}  // namespace
}  // namespace model
