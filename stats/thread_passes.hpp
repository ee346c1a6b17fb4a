// The pass loop of the report's per-thread blocks: one pass (slot 0) with one
// thread, else one per thread and a last, combined pass over slot T.
#pragma once

namespace stats {

inline int thread_passes(int traces) { return traces <= 1 ? 1 : traces + 1; }
inline bool combined_pass(int pass, int traces) { return traces > 1 && pass == traces; }

}  // namespace stats
