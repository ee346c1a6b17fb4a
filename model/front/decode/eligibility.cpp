#include "model/front/decode/decode_cycle.hpp"
#include "model/front/fetch/unit.hpp"
#include "support/threads/thread_groups.hpp"

namespace model::decode {

namespace {
inline constexpr std::int64_t kNotSelected = 522;
inline constexpr std::int64_t kOlderMillicode = 521;
inline constexpr std::int64_t kBlockedCycle = 999;  // clb_delayed spec of a cycle without decode
// The walks over the threads' records stop at the build's thread count: only
// a thread's own decode writes its `milli` and `formed_grup_time`, so the
// records above it keep their start values (0, never a decode cycle).
inline constexpr int kThreads = kRules.threads;
}  // namespace

bool eligible(ifetch_unit& u, ctrl& d, stat_& st, mapper& map) {
  d.x = 1;
  if constexpr (!kRules.eligibility_tests) return true;
  const std::int64_t t = u.trace_if;
  const auto now = static_cast<std::int64_t>(cycle());
  Decoder_tag& own = st.decoder[t];
  const auto refuse = [&](std::int64_t state) {
    d.x = 0;
    if (state != 0) st.state_ds[t].x = state;
  };
  if constexpr (kRules.permission_by_selection) {
    if (own.selected == 0) refuse(kNotSelected);
  } else if (st.trace_decode_time != t) {
    refuse(kNotSelected);
  }
  if constexpr (kRules.permission_by_selection) {
    // The oldest millicode sequence of the core decodes first (the later
    // record on equal start times).
    if (own.milli != 0) {
      int oldest = static_cast<int>(t);
      for (int i = 0; i < kThreads; ++i)
        if (st.decoder[i].milli != 0 && st.decoder[i].milli_start_time <= st.decoder[oldest].milli_start_time)
          oldest = i;
      if (oldest != t) {
        d.dummy1 = t;
        refuse(kOlderMillicode);
      }
    }
  } else {
    // The lowest-numbered thread in a millicode sequence is the only one.
    for (int i = 0; i < kThreads; ++i)
      if (st.decoder[i].milli != 0) {
        map.print_milli_time = now;
        if (i != t) refuse(kOlderMillicode);
        break;
      }
  }
  if (map.decodes_this_cycle >= kRules.cycle_limit) refuse(0);
  for (int i = 0; i < kThreads; ++i)
    if (st.decoder[i].formed_grup_time == now) {  // one group per thread group and cycle
      d.dummy3 = calc_trace_grup_ifu(static_cast<std::uint64_t>(i));
      d.dummy4 = calc_trace_grup_ifu(static_cast<std::uint64_t>(t));
      if (d.dummy3 == d.dummy4) refuse(0);
      break;
    }
  if (own.flush_hold != 0) refuse(0);
  if (own.clb_delayed[fetch::cycle_slot(now, 10)].spec == kBlockedCycle) refuse(0);
  return d.x == 1;
}

bool compute_logjam(ifetch_unit& u, const mapper& map) {
  const std::int64_t flags[] = {map.lj_vmx_issue_q,  map.lj_fp_issue_q,    map.lj_rename,
                                map.lj_cmpl,         map.lj_load_q_used,   map.lj_store_q_used,
                                map.lj_fx_issue_q,   map.lj_fx_issue_q,    map.lj_biq};
  std::int64_t word = 0;
  for (const std::int64_t f : flags) word = (word << 1) | (f != 0 ? 1 : 0);
  if (word != 0) {
    u.logjam = (word << 1) | (map.serializer_count != 0 ? 1 : 0);
    return true;
  }
  u.logjam = map.lj_serialize;
  return map.lj_serialize == 0 || map.lj_serialize == 1;
}

}  // namespace model::decode
