/*
 * Ends the run for the dispatch methods: both index stops print one error line through a shared
 * helper, then take the same exit as a consistency stop.
 */
#include "model/mapper/dispatch/dispatch.hpp"

#include "kernel/agents.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::dispatch {
namespace {

[[noreturn]] void index_stop_of(std::int64_t id, std::int64_t trace, std::int64_t slot, const char* table,
                                std::int64_t index) {
  // Each word is cut to its low 32 bits, so an index of 4294967301 prints as 5.
  std::fprintf(stderr, "ERROR: id %d trace %d slot %d: %s index %d lies outside its table at %f\n", w(id), w(trace),
               w(slot), table, w(index), kernel::pass_time());
  stop_run();
}

}  // namespace

void stop_run() { java_exit(kernel::pass_time()); }

void index_stop(const inst& op, const char* table, std::int64_t index) {
  index_stop_of(op.id, op.trace, op.groop_slot, table, index);
}

void index_stop(const Op_tag& member, const char* table, std::int64_t index) {
  index_stop_of(member.iid, member.trace_op, member.slot, table, index);
}

}  // namespace model::dispatch
