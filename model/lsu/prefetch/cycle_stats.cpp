// The scheduler's per-cycle statistics of the ERAT miss queue and of the
// dispatch hold, and the clearing of the register cache's port counts.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "model/lsu/prefetch/prefetch.hpp"
#include "model/lsu/prefetch/scheduler_steps.hpp"
#include "model/nest/translation/emq_mark.hpp"

namespace model::prefetch {

// A queue found empty is marked so (translation::NoEmqEntry) until an entry
// is taken.
void count_pending_erat_misses(const L1Dcache& dc, stat_& st) {
  if (translation::NoEmqEntry::known(&dc)) return;
  const auto t = cycle();
  bool held = false, any = false;
  std::uint32_t threads = 0;  // bit k: thread k has a pending miss
  int walks = 0;
  for (const Emq_tag& e : dc.emq) {
    if (e.iid == 0) continue;
    held = true;
    if (static_cast<std::uint64_t>(e.erat_update_time) >= t) continue;
    any = true;
    if (e.trace_emq >= 0 && e.trace_emq < 32) threads |= 1u << e.trace_emq;
    if (e.missed_tlb != 0) ++walks;
  }
  if (!held) translation::NoEmqEntry::set(&dc);
  if (!any) return;
  ++st.POWER_LSU_REJECT[0][6].count;
  const std::int64_t n = std::min<std::int64_t>(st.the_real_number_of_traces, std::size(st.PMU_DERAT_PENDING));
  for (std::int64_t k = 0; k < n; ++k)
    if (threads & (1u << k)) ++st.PMU_DERAT_PENDING[k].count;
  if (walks == 1) ++st.POWER_LSU_REJECT[0][7].count;
  if (walks >= 2) ++st.POWER_LSU_REJECT[0][9].count;
}

void count_dispatch_hold(mapper& m, stat_& st) {
  if (m.logjam != 0) {
    if (m.logjam_last_cycle == 0) ++st.POWER_DSP_HOLD[0].count;
    ++st.POWER_DSP_HOLD[1].count;
  }
  m.logjam_last_cycle = m.logjam;
}

void clear_port_counts(mapper& m) {
  const auto slot = cycle() % std::size(m.swap_queue_used_delay[0]);
  for (int side = 0; side < 2; ++side) {
    m.sar_ports_used[side].used = 0;
    m.castout_ports_used[side].used = 0;
    m.swap_ports_used[side].used = 0;
    if (!kFourThreads) m.swap_queue_alloc[side].count = 0;
    m.swap_queue_used_delay[side][slot].used = m.swap_queue_used[side].used;
  }
}

}  // namespace model::prefetch
