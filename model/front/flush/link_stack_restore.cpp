// A flush puts the thread's return-address stack back where it stood when the
// flushed operation was fetched: the top pointer saved with the operation,
// and with the linked stack the free pointer just above it. Four threads keep
// the seven-entry stack with its pending push, which a flush drops when the
// push is younger than the operation, and its top-of-stack register.
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/front/flush/flush.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr bool kFourThreads = CORVANE_THREADS == 4;

void flush_px_link_stack(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  const inst& op = *c.data<inst>();
  ifu.link_stack_index = op.px_ls_index;
  if constexpr (kFourThreads) {
    Temp_stack_ruvan_tag& pending = ifu.temp_stack_ruvan[0];
    if (static_cast<std::uint64_t>(pending.iid) > static_cast<std::uint64_t>(op.id)) pending.valid = 0;
    ifu.temp_stack_index = 0;
    if (op.px_ls_index < 0 || op.px_ls_index >= static_cast<std::int64_t>(std::size(ifu.link_stack_ruvan)))
      return kernel::fail_body(15, here().value);
    ifu.top_of_stack_address = pending.valid != 0 && pending.lnk_stack_index == ifu.link_stack_index
                                   ? pending.address
                                   : ifu.link_stack_ruvan[op.px_ls_index].address;
  } else {
    ifu.free_stack_index = ring_index(op.px_ls_index + 1, std::size(ifu.link_stack_cosk));
    if (in_track_window(*deref<mapper>(ifu.cmpl)))
      std::fprintf(stderr, "\n flush id %10d tr %d lsp %d fsp %d t %f \n\n", as_int(op.id), as_int(op.trace),
                   as_int(ifu.link_stack_index), as_int(ifu.free_stack_index), pass_time());
  }
}

const bool defined = define_method<&flush_px_link_stack>(methods::ifetch_unit::flush_px_link_stack_inst);

}  // namespace
}  // namespace model
