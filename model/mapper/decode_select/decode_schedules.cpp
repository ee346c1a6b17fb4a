// Thread-priority methods beside the live selections that no agent of the
// model calls: two schedules that hand out decode cycles ahead of time (a
// software and a control form), a re-evaluation of every thread's flush hold
// and a view of the fetch choice.
#include <cstdio>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/common/flush_codes.hpp"
#include "model/front/decode/decode_callees.hpp"
#include "model/inventory/built_steps.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/decode_select/selection_rules.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;

inline constexpr int kScheduleSlots = static_cast<int>(std::extent_v<decltype(mapper::smt_decode_sw)>);
inline constexpr int kFetchers = static_cast<int>(std::extent_v<decltype(mapper::control_ifetcher)>);

int active_threads(const mapper& map) { return static_cast<int>(map.the_real_number_of_traces); }

// The thread's flush hold from its next decode buffer: 1 while the condition
// of a holding flush type stands; a released hold takes the type out of the
// buffer.
Task<> test_flush_hold(Ctx c, std::int64_t t) {
  auto* map = c.self<mapper>();
  auto* d = c.data<ctrl>();
  Decoder_tag& r = deref<stat_>(map->stat_)->decoder[t];
  d->dummy1 = 0;
  co_await call_built<methods::ifetch_unit::detect_flush_state_ctrl, &detect_flush_state>(c, map->traces[t].ifu);
  if (!flush_code::holds_decode(d->dummy1)) {
    r.flush_hold = 0;
  } else if (co_await test(methods::mapper::check_flush_hold_ctrl, c.object)) {
    r.flush_hold = 0;
    co_await call(methods::ifetch_unit::undo_flush_state_ctrl, map->traces[t].ifu);
  } else {
    r.flush_hold = 1;
  }
}

Task<bool> sort_out_flush_holds(Ctx c) {
  auto* map = c.self<mapper>();
  auto* st = deref<stat_>(map->stat_);
  for (int t = 0; t < active_threads(*map); ++t)
    if (st->decoder[t].clb_count != 0)
      co_await kernel::call<&test_flush_hold>(c.object, t);
    else
      st->decoder[t].flush_hold = 0;
  co_return true;
}

enum class Schedule { software, control };

// The control form also holds a thread whose control fetch is not going, and
// a thread other than 0 whose fetch is ahead of the thread it follows; a due
// thread is one that waited a rebuild or is the predicted one.
bool due_by_control(Ctx c, std::int64_t t) {
  auto* map = c.self<mapper>();
  auto* d = c.data<ctrl>();
  Decoder_tag& r = deref<stat_>(map->stat_)->decoder[t];
  const Control_ifetcher_tag& f = map->control_ifetcher[t];
  if (f.go != 1 && f.go != 2) r.flush_hold = 1;
  if (t != 0) {
    if (f.by_tra < 0 || f.by_tra >= kFetchers) {
      kernel::fail_body(15, here().value);
      return false;
    }
    d->x = f.by_iid;
    d->u = f.by_tra;
    d->y = map->control_ifetcher[f.by_tra].in_pipe;
    if (d->x > d->y) r.flush_hold = 1;
  }
  return r.flush_hold == 0 && (r.eligible != 0 || t == map->predicted_trace);
}

// Hands the cycles from the current one on to the pattern's threads in
// pattern order, skipping held threads and threads not yet due.
template <Schedule Form>
Task<bool> rebuild_schedule(Ctx c) {
  auto* map = c.self<mapper>();
  auto* d = c.data<ctrl>();
  auto* st = deref<stat_>(map->stat_);
  const int n = active_threads(*map);
  for (Decoder_tag& r : st->decoder) r.eligible += 1;
  map->decode_xt = static_cast<std::int64_t>(cycle());
  for (map->decode_seq = 0; map->decode_seq < n; ++map->decode_seq) {
    const std::int64_t t = d->dummy = map->smt_decode_cycle_pattern[map->decode_seq].thread;
    if (t >= n) {
      std::fprintf(stderr, " cycle given to thread %d t %f \n", static_cast<int>(t), pass_time());
      java_exit(pass_time());
    }
    if (t < 0) co_await fail(15, here());
    co_await kernel::call<&test_flush_hold>(c.object, t);
    Decoder_tag& r = st->decoder[t];
    bool due;
    if constexpr (Form == Schedule::software)
      due = r.flush_hold == 0 && r.eligible >= map->decoder_cyc_freq[t].value;
    else
      due = co_await kernel::call<&due_by_control>(c.object, t);
    if (!due) continue;
    map->smt_decode_sw[map->decode_xt % kScheduleSlots] = {map->decode_xt, t};
    map->decode_xt += 1;
    r.eligible = 0;
  }
  co_return true;
}

// The decode thread of the cycle from the schedule, rebuilt when it holds no
// entry for the cycle; with none after the rebuild the previous decode
// thread is held.
template <MethodId Rebuild>
Task<bool> use_schedule(Ctx c) {
  auto* map = c.self<mapper>();
  auto* d = c.data<ctrl>();
  auto* st = deref<stat_>(map->stat_);
  const auto now = static_cast<std::int64_t>(cycle());
  const Smt_decode_sw_tag& slot = map->smt_decode_sw[now % kScheduleSlots];
  if (slot.xt != now) co_await call(Rebuild, c.object);
  if (slot.xt == now) {
    st->trace_decode_time = slot.thread;
    co_return true;
  }
  d->dummy = st->trace_decode_time;
  if (d->dummy < 0 || d->dummy >= decode_select::kThreads) co_await fail(15, here());
  st->decoder[d->dummy].flush_hold = 1;
  co_return true;
}

bool look_at_priorities_if(Ctx c) {
  auto* map = c.self<mapper>();
  auto* d = c.data<ctrl>();
  const auto* st = deref<stat_>(map->stat_);
  const auto now = static_cast<std::int64_t>(cycle());
  d->dummy = 999;
  for (int k = 0; k < 8 && d->dummy == 999; ++k)
    if (st->trace_ifetch_time[k].xt == now) d->dummy = k;
  std::fprintf(stderr, " normally %d winner %d t %f \n", static_cast<int>(d->dummy), static_cast<int>(d->x),
               pass_time());
  for (int t = 0; t < active_threads(*map); ++t) {
    const Decoder_tag& r = st->decoder[t];
    std::fprintf(stderr, " trace %d dclbs %3d ", t, static_cast<int>(r.clb_count));
    std::fprintf(stderr, " trace %d iclbs %3d ", t, static_cast<int>(r.ifu_clb_count));
    std::fprintf(stderr, " sta %3d ", static_cast<int>(r.fetch_state));
    std::fprintf(stderr, " pri %3d \n", static_cast<int>(r.priorty));
  }
  std::fputs("\n", stderr);
  return true;
}

const bool defined =
    define_method<&sort_out_flush_holds>(methods::mapper::sort_out_flush_holds_ctrl) &&
    define_method<&rebuild_schedule<Schedule::software>>(methods::mapper::reset_sw_ctrl) &&
    define_method<&rebuild_schedule<Schedule::control>>(methods::mapper::reset_control_pri_ctrl) &&
    define_method<&use_schedule<methods::mapper::reset_sw_ctrl>>(methods::mapper::use_sw_pri_ctrl) &&
    define_method<&use_schedule<methods::mapper::reset_control_pri_ctrl>>(methods::mapper::use_control_pri_ctrl) &&
    define_method<&look_at_priorities_if>(methods::mapper::look_at_priorties_if_ctrl);

}  // namespace
}  // namespace model
