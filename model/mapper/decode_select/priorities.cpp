// Every thread's decode priority of the cycle (mapper::
// select_centralized_decoder_ctrl): flush holds on its next decode buffer,
// completion-table use, outstanding data misses and recent decode wins; with
// four threads also the choice of the decode-first thread.
#include <array>
#include <cstddef>

#include "kernel/method.hpp"
#include "model/common/flush_codes.hpp"
#include "model/common/host_stores.hpp"
#include "model/front/decode/decode_callees.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/inventory/built_steps.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/completion/completion_ring.hpp"
#include "model/mapper/decode_select/selection_rules.hpp"
#include "model/mapper/decode_select/selection_steps.hpp"
#include "model/mapper/operands/built_calls.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace decode_select;

// Every thread's data misses in the load-miss queue, taken in one walk of
// the queue for the cycle (the selection's flush checks between threads leave
// the queue as it is).
struct LoadMisses {
  std::int64_t miss1, miss1_5, miss2, miss3;
  bool bad_suspend_state;    // a miss beyond the L1 data cache under a suspend_state_is_miss other than 0 or 1
  const TLMQ_tag* youngest;  // the youngest miss still at the L1 data cache, prefetches too
};
using MissesByThread = std::array<LoadMisses, kThreads>;

MissesByThread count_load_misses(const mapper& map, const L1Dcache& l1d) {
  MissesByThread misses;
  clear_in_line(misses);  // every count 0, no youngest miss
  const bool bad_state = map.suspend_state_is_miss != 0 && map.suspend_state_is_miss != 1;
  const std::int64_t past = map.suspend_state_is_miss == 1 ? 8 : 7;  // beyond this the miss has come back
  for (const TLMQ_tag& e : l1d.dLMQ) {
    if (e.using_ == 0 || e.trace_lmq < 0 || e.trace_lmq >= kThreads) continue;
    LoadMisses& m = misses[static_cast<std::size_t>(e.trace_lmq)];
    const std::int64_t s = e.nest_status;
    if (s == 0 && (m.youngest == nullptr || e.nest_status_t >= m.youngest->nest_status_t)) m.youngest = &e;
    if (e.prefetched != 0) continue;
    if (s > 3 && bad_state) m.bad_suspend_state = true;
    m.miss1 += s == 0 || (s > 3 && s < past);
    m.miss1_5 += s > 3 && s < past;
    m.miss2 += s > 4 && s < past;
    m.miss3 += s > 5 && s < past;
  }
  return misses;
}

// The ring slots the load figures read, the same for every thread: worked
// out once a call.
struct SampleSlots {
  std::int64_t gcts, icts, pteg, won;
  explicit SampleSlots(std::int64_t now)
      : gcts(fetch::cycle_slot(now, 32, kSelection.gcts_delay)), icts(fetch::cycle_slot(now, 10, 3)),
        pteg(fetch::cycle_slot(now, 32, 3)), won(fetch::cycle_slot(now, 4)) {}
};
static_assert(kSelection.gcts_delay <= 32, "a slot back stays within one turn of its ring");

// The thread's load figures of the cycle; false for a suspend_state_is_miss
// other than 0 or 1 once a miss beyond the L1 data cache is counted. Only a
// thread with something to decode has them worked out: the bonuses read a
// thread's figures only while it has, and the selection's calls leave every
// thread's count as it is. The slot this cycle's win will use is cleared all
// the same.
bool sample_load(stat_& st, mapper& map, const L1Dcache& l1d, const LoadMisses& misses, int t, const SampleSlots& at) {
  Decoder_tag& r = st.decoder[t];
  if (r.clb_count == 0) {
    map.decode_won[t][at.won].cnt = 0;
    return !misses.bad_suspend_state;
  }
  r.gcts = map.delay_gct_used[t][at.gcts].used;
  r.icts = map.unified_queue_thread[at.icts][t].count;
  r.gct_rate = completion_ring::completed(map, t);
  r.lrqs = 0;
  r.srqs = l1d.complete[t].srq_used;
  if (misses.bad_suspend_state) return false;
  r.miss1 = misses.miss1;
  r.miss1_5 = misses.miss1_5;
  r.miss2 = misses.miss2;
  r.miss3 = misses.miss3;
  r.cond_biqs = map.flush[t].cond_biq_used;
  r.lo_conf_biqs = map.flush[t].lo_conf_biq_used;
  r.miss_pteg = map.delay_pteg_misses[t][at.pteg].used;
  r.div = 0;
  r.recent = 0;
  for (const Cnt_tag& w : map.decode_won[t]) r.recent += w.cnt;
  map.decode_won[t][at.won].cnt = 0;  // the slot this cycle's win will use
  return true;
}

// The bonuses of a thread with something to decode.
void add_bonuses(stat_& st, const mapper& map, std::int64_t now) {
  for (Decoder_tag& r : st.decoder) {
    if (r.clb_count == 0) continue;
    if (r.gcts < kSelection.gcts_bonus_below) r.priorty += 10;
    if (r.miss1_5 == 0) r.priorty += 5;
    if (r.miss_pteg == 0) r.priorty += 5;
    if (map.decoder_recent_pri != 0) r.priorty += 4 * map.decoder_recent_pri - r.recent * map.decoder_recent_pri;
    if constexpr (kSelection.division_bonus) {
      r.priorty += 5;
      if (r.div_pri_t < now && now < r.div_pri_t + 32) {
        r.priorty -= 5;
        r.div = 1;
      }
    }
  }
}

// Less than `limit` cycles since `stamp`, all as unsigned cycle words.
bool younger_than(std::int64_t now, std::int64_t stamp, std::int64_t limit) {
  return static_cast<std::uint64_t>(now - stamp) < static_cast<std::uint64_t>(limit);
}

// A young load miss or D-ERAT miss takes its first-miss bonus back.
void add_first_miss_bonuses(stat_& st, const mapper& map, const L1Dcache& l1d, const MissesByThread& misses,
                            std::int64_t now) {
  for (int t = 0; t < kThreads; ++t) {
    Decoder_tag& r = st.decoder[t];
    if (r.clb_count == 0) continue;
    if (map.decoder_first_miss_pri != 0) {
      r.priorty += map.decoder_first_miss_pri;
      const TLMQ_tag* youngest = misses[static_cast<std::size_t>(t)].youngest;
      if (youngest != nullptr && younger_than(now, youngest->nest_status_t, map.decoder_first_miss_pri_t)) {
        r.lrqs = 2;
        r.priorty -= map.decoder_first_miss_pri;
      }
    }
    if (map.decoder_first_miss_pri_erat != 0) {
      r.priorty += map.decoder_first_miss_pri_erat;
      if (younger_than(now, l1d.eratmiss_d[t].xt, map.decoder_first_miss_pri_erat_t)) {
        r.lrqs += 4;
        r.priorty -= map.decoder_first_miss_pri_erat;
      }
    }
  }
}

// Four threads: nearness to the cycle pattern's thread p, then the choice of
// the decode-first thread (p when no thread is a candidate).
[[maybe_unused]] void choose_first_thread(stat_& st) {
  const std::int64_t p = st.trace_decode_time;
  for (int t = 0; t < kThreads; ++t) {
    Decoder_tag& r = st.decoder[t];
    if (r.clb_count == 0) continue;
    r.priorty += t == p ? 4 : t / 2 == p / 2 ? 3 : t % 2 == p % 2 ? 2 : 1;
  }
  const int chosen = highest_priority(st, [&st](int t) { return decode_candidate(st, t); });
  if (chosen >= 0) st.trace_decode_time = chosen;
}

}  // namespace

// A plain step: every call it makes is of a plain method, run at once, as
// the kernel runs a plain callee.
void decode_select::select_centralized_decoder(Ctx c) {
  mapper* map = c.self<mapper>();
  ctrl* d = c.data<ctrl>();
  stat_* st = deref<stat_>(map->stat_);
  const L1Dcache* l1d = deref<L1Dcache>(map->dcache);
  const auto now = static_cast<std::int64_t>(cycle());
  for (int i = 0; i < 8; ++i) {
    st->decoder[i].priorty = 0;
    st->decoder[i].selected = i < kThreads ? 0 : 1;
  }
  if constexpr (kSelection.selection == Selection::kFirstThread) {
    const int milli = lowest([st](int t) { return st->decoder[t].milli != 0; });
    if (milli >= 0) {
      st->trace_decode_time = milli;
      for (Decoder_tag& r : st->decoder)
        if (r.milli != 0) r.priorty = 100;
      return;
    }
  }
  bool any = false;
  for (const Decoder_tag& r : st->decoder) any = any || r.clb_count != 0;
  if (!any) return;
  const MissesByThread misses = count_load_misses(*map, *l1d);
  const SampleSlots slots(now);
  for (int t = 0; t < kThreads; ++t) {
    d->dummy = t;
    Decoder_tag& r = st->decoder[t];
    r.priorty = 0;
    r.flush_hold = 0;
    if (r.clb_count != 0) {
      const FatPtr& unit = map->traces[t].ifu;
      if (!test_built_on<methods::ifetch_unit::detect_flush_state_ctrl, &detect_flush_state>(c, unit)) return;
      if (flush_code::holds_decode(d->dummy1)) {
        const bool released = test_now<methods::mapper::check_flush_hold_ctrl>(c.object);
        if (kernel::failed()) return;
        if (released) {
          run_now<methods::ifetch_unit::undo_flush_state_ctrl>(unit);
          if (kernel::failed()) return;
        } else {
          r.flush_hold = d->dummy1;
        }
      }
    }
    if (!sample_load(*st, *map, *l1d, misses[static_cast<std::size_t>(t)], t, slots))
      return kernel::fail_body(15, 63126);
  }
  add_bonuses(*st, *map, now);
  add_first_miss_bonuses(*st, *map, *l1d, misses, now);
  if constexpr (kSelection.selection == Selection::kFirstThread) choose_first_thread(*st);
}

namespace {

const bool defined = define_method<&select_centralized_decoder>(methods::mapper::select_centralized_decoder_ctrl);

}  // namespace
}  // namespace model
