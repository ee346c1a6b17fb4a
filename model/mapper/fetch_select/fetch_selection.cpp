// The thread that holds the fetch slot of the cycle
// (mapper::select_centralized_ifetcher_ctrl): every running thread's fetch
// priority from its copied fetch state, then the build's rule moves the
// stage agent's pattern mark in trace_ifetch_time (two threads: the highest
// priority with a bonus by place from the pattern thread; four threads: the
// first able thread of the four-slot pattern; eight threads: the next able
// member of the cycle's thread group, else of the other group).
#include <iterator>

#include "kernel/method.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/fetch_callees.hpp"
#include "model/inventory/built_steps.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/fetch_select/selection_rules.hpp"
#include "model/mapper/operands/operand_records.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace fetch_select;

constexpr std::int32_t kUncoveredState = 126405;
constexpr std::int32_t kNoPatternMark = 127127;
constexpr std::int64_t kNoMark = 999;
constexpr std::int64_t kPatternSlots = 4;
static_assert(kSelection.rule != Rule::kCyclePattern || fetch::kBuild.fetch_turn_pattern == kPatternSlots,
              "the stage agent marks from the slots the selection walks");

// A priority above this is a thread that can fetch now.
constexpr std::int64_t kWaiting = 1;

// The thread with the highest priority of all eight entries: a later thread
// wins a tie and priority 0 qualifies.
[[maybe_unused]] std::int64_t winner(const stat_& st) {
  std::int64_t chosen = 0;
  std::int64_t best = 0;
  for (std::int64_t k = 0; k < static_cast<std::int64_t>(std::size(st.decoder)); ++k)
    if (st.decoder[k].priorty >= best) {
      best = st.decoder[k].priorty;
      chosen = k;
    }
  return chosen;
}

// Two threads: the pattern thread's mark gives way to the winner after the
// bonuses by place in the rotation from the pattern thread. False, with
// nothing changed, when no thread is marked.
[[maybe_unused]] bool position_bonus(const mapper& map, stat_& st, ctrl& d, std::int64_t now) {
  const int p = slot_holder(st, now);
  if (p < 0) return false;
  d.dummy1 = p;
  st.trace_ifetch_time[p].xt = 0;
  for (std::int64_t i = 0, t = p; i < kThreads; ++i, t = (t + 1) % kThreads)
    if (st.decoder[t].priorty != 0) st.decoder[t].priorty += map.decoder_cyc_pri[i].value;
  d.x = winner(st);
  st.trace_ifetch_time[d.x].xt = now;
  return true;
}

// Four threads: from the slot after the last choice, the first pattern
// thread that can fetch takes the mark; with none the stage agent's mark
// stands.
[[maybe_unused]] void cycle_pattern(mapper& map, stat_& st, ctrl& d, std::int64_t now) {
  const int p = slot_holder(st, now);
  d.dummy2 = p < 0 ? kNoMark : p;
  map.last_chosen_index = map.next_chosen_index;
  d.x = map.next_chosen_index;
  for (int tries = 0; tries < kPatternSlots; ++tries, d.x = ring_index(d.x + 1, kPatternSlots)) {
    d.dummy1 = map.smt_ifetch_cycle_pattern[ring_index(d.x, kPatternSlots)].thread;
    if (st.decoder[d.dummy1].priorty <= kWaiting) continue;
    if (d.dummy2 != kNoMark) st.trace_ifetch_time[d.dummy2].xt = 0;
    st.trace_ifetch_time[d.dummy1].xt = now;
    map.next_chosen_index = ring_index(d.x + 1, kPatternSlots);
    return;
  }
}

// The runtime-error lines of a grup_from_assign other than 0 or 1, in the
// cycle's group and in the other one.
struct ListModeLines {
  std::int32_t scanning, moving_past;
};
constexpr ListModeLines kBadListMode[] = {{126865, 126849}, {126930, 126915}};

// The member after m in group g's list: by index, or by the list's links;
// -1 for a grup_from_assign that is neither.
[[maybe_unused]] std::int64_t next_member(const mapper& map, std::int64_t g, std::int64_t m, std::int64_t size) {
  switch (map.grup_from_assign) {
    case 0: return ring_index(m + 1, size);
    case 1: return map.tr_grup[g][m].next_ifu;
    default: return -1;
  }
}

// Eight threads: the cycle's thread group offers up to G members from its
// round-robin position, then the other group; the first able one takes the
// slot and its group's position moves past it. With none the first
// candidate of the cycle's group is marked. 0, or the line of runtime error
// 15.
[[maybe_unused]] std::int32_t thread_groups(mapper& map, stat_& st, ctrl& d, std::int64_t now) {
  d.dummy2 = kThreads / 2;
  map.grp_num = ring_index(now + st.ifetch_rotate, 2);
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) map.grp_num = (map.grp_num + 1) % 2;
    const std::int64_t g = map.grp_num;
    d.dummy = map.tr_grup_select[g].next;
    map.trx = map.tr_grup[g][d.dummy].num;
    if (pass == 0) {
      d.dummy3 = d.abcd = map.trx;
      d.dummy4 = g;
    }
    for (std::int64_t k = 0; k < d.dummy2; ++k) {
      if (st.decoder[map.trx].priorty > kWaiting) {
        st.trace_ifetch_time[map.trx].xt = now;
        const std::int64_t next = next_member(map, g, d.dummy, d.dummy2);
        if (next < 0) return kBadListMode[pass].moving_past;
        map.tr_grup_select[g].next = next;
        return 0;
      }
      d.dummy = next_member(map, g, d.dummy, d.dummy2);
      if (d.dummy < 0) return kBadListMode[pass].scanning;
      map.trx = map.tr_grup[g][d.dummy].num;
    }
  }
  st.trace_ifetch_time[d.dummy3].xt = now;
  return 0;
}

Task<> select_centralized_ifetcher(Ctx c) {
  // Kept in the frame: the compiler would work them out again from the
  // context after every wait.
  auto* map = operands::pinned(c.self<mapper>());
  auto* d = operands::pinned(c.data<ctrl>());
  auto* st = operands::pinned(deref<stat_>(map->stat_));
  const auto now = static_cast<std::int64_t>(cycle());
  for (Decoder_tag& r : st->decoder) r.priorty = 0;
  for (d->dummy = 0; d->dummy < kThreads; ++d->dummy) {
    const std::int64_t t = d->dummy;
    Decoder_tag& r = st->decoder[t];
    switch (r.fetch_state) {
      case 0:  // fetching: can it use the port now?
        if (co_await test_built<methods::ifetch_unit::check_access_go_ctrl, &check_access_go>(c, map->traces[t].ifu)) {
          r.priorty += 10;
        } else {
          r.priorty += 1;
          map->all_threads_enabled = 0;
        }
        break;
      case 2: case 3: case 4: case 5:  // redirects and the core restart
      case 99:                         // a finished wait whose access awaits its port turn
        r.priorty += 10;
        break;
      case 6: case 7: case 8: case 9: case 11: case 12:  // refetch, nest and translation waits, spins
        r.priorty += 1;
        map->all_threads_enabled = 0;
        break;
      case 100:  // not running
        map->all_threads_enabled = 0;
        break;
      default:
        co_await fail(15, Line{kUncoveredState});
    }
    if (kSelection.ntc_lock && map->cur_ntc_plz_gtag != 0 && map->cur_ntc_plz_tr != t) r.priorty = 0;
  }
  if constexpr (kSelection.rule == Rule::kPositionBonus) {
    // Thread 0's stage agent ends at the run's end point, after the final
    // report: from then on, in the drain, no cycle has a pattern thread and
    // none holds the fetch slot.
    if (!position_bonus(*map, *st, *d, now) && st->last_print_out == 0) co_await fail(15, Line{kNoPatternMark});
  } else if constexpr (kSelection.rule == Rule::kCyclePattern) {
    cycle_pattern(*map, *st, *d, now);
  } else if constexpr (kSelection.rule == Rule::kThreadGroups) {
    const std::int32_t line = thread_groups(*map, *st, *d, now);
    if (line != 0) co_await fail(15, Line{line});
  }
}

const bool defined = define_method<&select_centralized_ifetcher>(methods::mapper::select_centralized_ifetcher_ctrl);

}  // namespace
}  // namespace model
