// Syncs and store-conditionals of the slice model: a sync favours the core's
// stores in both slices until none of them is left there, then answers after
// the sync delay; a store-conditional is answered after its delay. Both
// answer through the core's gps_ready_for_store, which nothing here clears.
#include <algorithm>
#include <cstdint>

#include "kernel/hold.hpp"
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/slice/fetch_words.hpp"
#include "model/nest/slice/store_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace slice_model;

constexpr std::int64_t kSyncStart = 6;          // cycles before a sync looks at the stores
constexpr std::int64_t kDefaultSyncDelay = 50;  // an L2_sync_delay of 0
constexpr std::int64_t kDefaultStcxDelay = 7;   // an L2_stcx_delay of 0

std::int64_t or_default(std::int64_t delay, std::int64_t fallback) { return delay != 0 ? delay : fallback; }

void boost(const L2& l, const req& r, std::int64_t by) {
  for (std::int64_t s = 0; s < 2; ++s) slice_at(l, s).core[r.core_id].boost_store_pri += by;
}

Task<> sync(Ctx c) {
  req& r = *c.data<req>();
  L2& l = *c.self<L2>();
  r.seq = ++l.seq_num;
  boost(l, r, 1);
  co_await wait_for(kSyncStart);
  r.try_time = static_cast<std::int64_t>(now());
  const Core_tag& k0 = slice_at(l, 0).core[r.core_id];
  const Core_tag& k1 = slice_at(l, 1).core[r.core_id];
  co_await hold_until([&k0, &k1] { return k0.store_outstanding_for_sync == 0 && k1.store_outstanding_for_sync == 0; });
  boost(l, r, -1);
  core& k = core_at(l, r.core_id);
  Sstat_store_tag& st = k.sstat_store;
  ++st.sync_drain_count;
  st.sync_drain_cycles += static_cast<std::int64_t>(since(r.try_time));
  r.i = static_cast<std::int64_t>(std::min<std::uint64_t>(since(r.try_time), 99));
  ++st.hist_sync_drain[r.i].count;
  co_await wait_for(or_default(l.L2_sync_delay, kDefaultSyncDelay));
  k.gps_ready_for_store = 1;
  co_await transfer(methods::L2::finished_req, c.object);
}

Task<> stcx_response(Ctx c) {
  req& r = *c.data<req>();
  const L2& l = *c.self<L2>();
  co_await wait_for(or_default(l.L2_stcx_delay, kDefaultStcxDelay));
  core& k = core_at(l, r.core_id);
  k.gps_ready_for_store = 1;
  Sstat_store_tag& st = k.sstat_store;
  ++st.stcx_count;
  st.stcx_cycles += static_cast<std::int64_t>(since(st.stcx_start_time));
  r.i = static_cast<std::int64_t>(std::min<std::uint64_t>(since(st.stcx_start_time), 99));
  ++st.hist_stcx[r.i].count;
}

void sync_hint(Ctx) {}

const bool defined = define_method<&sync>(methods::L2::handle_sync_req) &&
                     define_method<&stcx_response>(methods::L2::stcx_response_req) &&
                     define_method<&sync_hint>(methods::L2::handle_sync_hint_req);

}  // namespace
}  // namespace model
