// The state handlers of the fetch agent's dispatch on fetch_state. Each runs
// as a sub-call of the fetch agent with its ctrl record and answers true to
// dispatch again in the same call, false to end the cycle's work. None waits:
// each is a plain method the agent runs at once (as coroutines they would
// cost a frame and a kernel call each time a thread's fetch runs them).
#pragma once

#include <source_location>

#include "kernel/method.hpp"
#include "model/common/common.hpp"

namespace model::fetch {

// Runtime error 15 at the caller's line; the handler answers this at once.
inline bool stop_here(std::source_location at = std::source_location::current()) {
  fail_unhandled(at);
  return false;
}

bool fetch_group(kernel::Ctx c);                        // 0: fetch
bool btac_redirect(kernel::Ctx c);                      // 2: BTAC redirect
bool mispredict_redirect(kernel::Ctx c);                // 3: branch-mispredict redirect
bool bht_redirect(kernel::Ctx c);                       // 4: BHT redirect
bool flush_refetch(kernel::Ctx c);                      // 6: flush refetch
bool nest_wait(kernel::Ctx c);                          // 7, 12: waiting for the nest
bool translation_wait(kernel::Ctx c);                   // 8: waiting for translation
bool spin_wait(kernel::Ctx c);                          // 9, 11: spin wait

}  // namespace model::fetch
