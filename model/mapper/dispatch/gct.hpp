// Shared by completion-table allocation, its merge test and the dispatch.
#pragma once

#include "kernel/method.hpp"
#include "model/mapper/dispatch/dispatch.hpp"

namespace model::dispatch {

// A group's non-branch operations as the completion table weighs them: the
// sum is rounded up to a multiple of 3 (not with four threads, where it is
// kept as it is); the rounding leaves 3 in the statistics word tempx.
std::int64_t weighted_non_branches(const Grup_tag& g, stat_& st);

// Prints the completion table for the operation.
void print_gct_list(const mapper& map, const inst& op);

// The wait of a new group whose allocation found no free completion-table
// entry: from the next cycle on until one is free, then the group takes the
// first free one as the allocation would have.
kernel::Task<> await_free_entry(kernel::Ctx c);

}  // namespace model::dispatch
