// The statistics reset of a core, a slice and an L3 slice of the slice model
// (sub-calls of L2::stat_reset_L2ctrl): each clears its listed counters and
// keeps the times of the previous events, the inter-arrival histograms, the
// store-buffer census and the RCQ occupancy.
#include <type_traits>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/slice/slice_model.hpp"

namespace model {
namespace {

using namespace kernel;

// Sets a counter, a record or every element of an array to 0.
template <class T>
void clear_one(T& v) {
  if constexpr (std::is_array_v<T>)
    for (auto& e : v) clear_one(e);
  else
    v = T{};
}

template <class... T>
void clear(T&... v) {
  (clear_one(v), ...);
}

void core_reset(Ctx c) {
  Sstat_store_tag& s = c.self<core>()->sstat_store;
  clear(s.is_store, s.is_holdoff, s.sync_drain_count, s.sync_drain_cycles, s.hist_sync_drain, s.stcx_count,
        s.stcx_cycles, s.hist_stcx, s.src);
}

void slice_reset(Ctx c) {
  slice& sl = *c.self<slice>();
  for (Core_tag& k : sl.core) {
    Sstat_store2_tag& s = k.sstat_store;
    clear(s.primary_bypass, s.secondary_bypass, s.slow_path, s.upper_overrun, s.lower_overrun, s.is_store, s.sb_holdoff,
          s.sb_miss, s.L2_miss);
  }
  Sstat_tag& s = sl.sstat;
  clear(s.fetch_L2, s.fetch_dbus, s.L2_util, s.cancelled_tot, s.cancelled_bypass, s.slq_dis_byp_kill_bypcncl,
        s.slq_dis_byp_miss_bypcncl, s.slq_dis_byp_hurt_byprqst, s.slq_dis_byp_miss_byprqst, s.pref_early_count,
        s.pref_early_tot, s.pref_early, s.pref_late_count, s.pref_late_tot, s.pref_late);
}

void L3slice_reset(Ctx c) {
  clear(c.self<L3slice>()->sstat);
}

const bool defined = define_method<&core_reset>(methods::core::stat_reset_L2ctrl) &&
                     define_method<&slice_reset>(methods::slice::stat_reset_L2ctrl) &&
                     define_method<&L3slice_reset>(methods::L3slice::stat_reset_L2ctrl);

}  // namespace
}  // namespace model
