// What a hung thread's oldest operation waits for, for the hang report.
#pragma once

#include <cstdint>
#include <cstdio>

namespace model {

// Writes one line per agent that carries the thread's oldest group past the
// last completed one, then one per agent of its oldest operation not yet
// finished: "OLDEST of THREAD 0: operation id 12 image 80E9FFFC (dispatched
// at 40, issued at 44) waits in <method> on <unit> at line N (<the kind of
// wait>), called from <method> on <unit> at line M ...", or the line that
// says no operation of the thread after the last completed one has an agent.
void print_oldest_wait(std::FILE* f, std::int64_t thread, std::int64_t last_cmpl_id);

}  // namespace model
