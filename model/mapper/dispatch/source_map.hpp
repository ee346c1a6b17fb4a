// Source mapping at dispatch, shared by its rename lookup and its register
// cache step.
#pragma once

#include "kernel/method.hpp"
#include "model/mapper/dispatch/dispatch.hpp"

namespace model::dispatch {

// Adds one to counter k of a [group][thread][counter] statistics table in the
// thread's cell and in the all-threads cell.
template <class Table>
void count_cell(Table& table, std::int64_t group, std::int64_t thread, int k) {
  ++table[group][thread][k].count;
  ++table[group][all_threads_row()][k].count;
}

// The lines of an FPR source mapped to an entry (debug gates: the callers').
void print_fpr_read(const inst& op);

// The register-cache step of a GPR (gpr true) or FPR source of the op's read
// slot j after its rename lookup; `found` tells whether a rename entry now
// supplies the source. Maps a source that none supplies to its backing-store
// entry and asks for a swap of it into the cache. A plain step: the caller
// tests kernel::failed() after it.
void register_cache_step(kernel::Ctx c, bool gpr, bool found);

}  // namespace model::dispatch
