// Pieces the fetch redirects share: the branch-queue credits, the thread's
// TAGE queue entries, the store-queue sync, the load-store-queue debug window
// and the restart past the shadow of a taken bc+8 branch.
#pragma once

#include <cstdint>

#include "model/front/fetch/unit.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::fetch {

// Instruction ids from here on belong to the wrong-guess path.
inline constexpr std::int64_t kFirstWrongGuessId = 800000000;

// Gives a released branch-queue entry's credit back to the branch unit; a
// confidence above 3 is a fatal stop.
void give_back_credit(br_unit& bru, const My_BIQ_tag& entry);

// Clears the thread's TAGE queue entries of instructions after `id`.
void clear_tage_entries(br_unit& bru, int thread, std::int64_t id);

// Clears the thread's pending store-queue sync when the restart point is not
// after it.
void clear_sync_before(L1Dcache& dcache, int thread, std::int64_t restart);

// True inside the load-store-queue debug window, in every build: the lines
// it opens are kept by the builds without scroll prints.
bool lsqa_print_window(const L1Dcache& dcache);

// The instructions a taken, converted bc+8 branch at ring record n jumps over.
std::int64_t bcp8_skip(const trace_read& reader, std::int64_t n);

}  // namespace model::fetch
