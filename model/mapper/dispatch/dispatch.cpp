#include "model/mapper/dispatch/dispatch.hpp"

#include "kernel/agents.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::dispatch {

void stop_run() { java_exit(kernel::pass_time()); }

void index_stop(const inst& op, const char* table, std::int64_t index) {
  std::fprintf(stderr, "ERROR: id %d trace %d slot %d: %s index %d lies outside its table at %f\n", w(op.id),
               w(op.trace), w(op.groop_slot), table, w(index), kernel::pass_time());
  stop_run();
}

}  // namespace model::dispatch
