// The core state dump that ends a hung run: the load-miss queues, the
// completion table, the register renames, the FX/LS queue and the issue tags,
// both streams flushed to disk, then the stop.
#include <unistd.h>

#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
namespace ids = methods::mapper;

// The mapper's dumps, after the L1 data cache's, in their order.
constexpr MethodId kMapperDumps[] = {ids::print_gcts_inst, ids::print_gpr_all_inst, ids::print_fpr_all_inst,
                                     ids::print_order_fx_issue_inst, ids::print_issue_rtag_all_inst};

Task<> dump_core_look_at(Ctx c) {
  co_await call(methods::L1Dcache::look_at_lmqs_inst, c.self<mapper>()->dcache);
  for (const MethodId dump : kMapperDumps) co_await call(dump, c.object);
  std::fflush(stderr);
  fsync(STDERR_FILENO);
  std::fflush(stdout);
  fsync(STDOUT_FILENO);
  java_exit(pass_time());
}

const bool defined = define_method<&dump_core_look_at>(ids::dump_core_look_at_inst);

}  // namespace
}  // namespace model
