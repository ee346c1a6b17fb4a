// The flush tests of an operation in the decode pipe: one in a stage, one in
// the setup stage and one past the pipe. Each does nothing for an op that is
// not flushed, so the pipe calls them only for a flushed one. A flushed op leaves no stage mark
// behind and ends; a flushed group leader past the pipe takes its thread
// group's dispatch resources and ends through the end of a dispatch, which
// frees them.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/front/decode_pipe/pipe.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/dispatch.hpp"
#include "model/mapper/dispatch/serializer.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace decode_pipe;
using dispatch::w;

Task<> test_flush_pipe(Ctx c) {
  Pipe p(c.object, c.agent_data);
  inst& op = *p.op;
  if (!p.flushed()) co_return;
  if (p.tracing())
    std::fprintf(stderr, "id %d trace %d FLUSHED in decode pipe [%d] %f\n", w(op.id), w(op.trace), w(op.x),
                 pass_time());
  ++p.st()->decode_flush[op.x].count;
  p.drop_group_mark();
  p.mark(op.x, 0);
  if (op.id != 0) co_await wait_for(1);
  co_await end_agent();
}

Task<> test_flush_pipe_last(Ctx c) {
  Pipe p(c.object, c.agent_data);
  if (!p.flushed()) co_return;
  p.drop_group_mark();
  if (kPipe.setup_flush_wait != 0) co_await wait_for(kPipe.setup_flush_wait);
  p.mark(p.op->last_decode_stage, 0);
  co_await end_agent();
}

Task<> test_flush_pipe_setup(Ctx c) {
  Pipe p(c.object, c.agent_data);
  inst& op = *p.op;
  mapper& map = *p.map();
  if (!p.flushed()) co_return;
  p.drop_group_mark();
  if (op.op_number != 0 || map.serializer[p.column()].taken != 0) co_await end_agent();
  if (p.tracing())
    std::fprintf(stderr, "clean_DSP  - id %d trace %d gtag %d at %f\n", w(op.id), w(op.trace), w(op.gtag),
                 pass_time());
  dispatch::take(map.serializer, p.column(), op);
  dispatch::take(map.dispatcher_busy, p.column(), op);
  co_await transfer(methods::mapper::clean_up_dispatch_inst, p.ifu->cmpl);
}

const bool defined = define_method<&test_flush_pipe>(methods::ifetch_unit::test_flush_pipe_inst) &&
                     define_method<&test_flush_pipe_last>(methods::ifetch_unit::test_flush_pipe_last_inst) &&
                     define_method<&test_flush_pipe_setup>(methods::ifetch_unit::test_flush_pipe_setup_inst);

}  // namespace
}  // namespace model
