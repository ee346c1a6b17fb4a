// The master decoder (mapper::smt_decoder_ctrl): the continuation of thread
// 0's decode agent. Every cycle it chooses which threads may decode, runs
// every thread's decode step once in rotation and keeps the decode-selection
// statistics.
#include <cstdio>

#include "kernel/method.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "model/front/decode/decode_step.hpp"
#include "model/inventory/built_steps.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/decode_select/selection_rules.hpp"
#include "model/mapper/decode_select/selection_steps.hpp"
#include "model/mapper/operands/operand_records.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace decode_select;

// Decode-state codes the statistics count.
inline constexpr int kSwapThread = 526;
inline constexpr int kMultipleDecode = 527;
inline constexpr int kSelect = 528;
inline constexpr int kStateCodes = static_cast<int>(std::extent_v<decltype(stat_::DS), 2>);

void count_state(stat_& st, std::int64_t row, int column, std::int64_t code) {
  if (code >= 0 && code < kStateCodes) st.DS[row][column][code].count += 1;
}

// The group-formation counters that count over all threads in a cycle.
void clear_cycle_counters(mapper& map) {
  map.brus_per_grup = map.brlc_per_grup = map.brl_per_grup = 0;
  map.brlc_per_grup_br = map.brlc_per_grup_nonbr = map.decodes_this_cycle = map.slot0_per_grup = 0;
}

// The statistics of the cycle, once every thread's decode step has run. The
// walk stops at the build's thread count: only a thread's own decode writes
// its `formed_grup_time`, so the records above it never hold a decode cycle.
void count_cycle(stat_& st, const mapper& map) {
  const auto now = static_cast<std::int64_t>(cycle());
  const std::int64_t all = kernel::run_parameters.number_of_traces;
  int formed = 0;
  int first = -1;
  for (int i = 0; i < kThreads; ++i)
    if (st.decoder[i].formed_grup_time == now) {
      if (first < 0) first = i;
      ++formed;
    }
  st.decode_sent[1][formed].count += 1;
  if (first < 0) {
    if (st.trace_decode_time >= 0 && st.trace_decode_time < 8)
      count_state(st, all, 0, st.state_ds[st.trace_decode_time].x);
    return;
  }
  const std::int64_t state = st.state_ds[first].x;
  count_state(st, all, 0, state);
  if (map.logjam != 0) count_state(st, all, 1, map.logjam + 4);
  if (state != 2 && state != 3) count_state(st, all, first == st.trace_decode_time ? 1 : 0, kSwapThread);
  count_state(st, all, formed <= 1 ? 0 : 1, kMultipleDecode);
}

// The decode-selection counts of the thread whose step runs.
void count_selection(stat_& st, std::int64_t t) {
  count_state(st, t, 0, kSelect);
  if (st.decoder[t].clb_count == 0) count_state(st, t, 1, kSelect);
}

// The master decoder's word at its start, out of line: in the body it parts
// the cycle's resume code.
[[gnu::cold, gnu::noinline]] void announce_master() {
  std::fprintf(stderr, " here i am the master decoder t %f \n", pass_time());
}

Task<> smt_decoder(Ctx c) {
  // Kept in the frame: the compiler would work them out again from the
  // context after every wait.
  auto* map = operands::pinned(c.self<mapper>());
  auto* d = operands::pinned(c.data<ctrl>());
  auto* st = operands::pinned(deref<stat_>(map->stat_));
  announce_master();
  for (;;) {
    co_await wait_for(1);  // from the cycle after the start on, once a cycle
    d->stage = 0;
    map->initialied_centralized_decoder = 1;
    clear_cycle_counters(*map);
    map->decoder_cnt = 0;
    const int milli = lowest([st](int t) { return st->decoder[t].milli != 0; });
    if (milli >= 0) st->trace_decode_time = milli;
    if constexpr (kSelection.selection == Selection::kDual) {
      co_await call_built<methods::mapper::select_centralized_decoder_ctrl, &select_centralized_decoder>(c, c.object);
      co_await call_built<methods::mapper::select_centralized_decoder9_ctrl, &select_centralized_decoder9>(c, c.object);
      map->decoder_num = static_cast<std::int64_t>(cycle()) % kThreads;
    } else {
      if constexpr (kSelection.selection == Selection::kFirstThread)
        co_await call_built<methods::mapper::select_centralized_decoder_ctrl, &select_centralized_decoder>(c, c.object);
      if (st->trace_decode_time < 0 || st->trace_decode_time >= kThreads) [[unlikely]]
        co_await fail(15, here());
      map->decoder_num = st->trace_decode_time;
      count_selection(*st, map->decoder_num);
    }
    const bool as_function = decode::steps_run_as_function(*map, *st);
    for (int k = 0; k < kThreads; ++k) {
      if constexpr (kSelection.selection != Selection::kDual) clear_cycle_counters(*map);
      d->stage = 0;  // the decode step runs exactly one cycle's work
      if (kSelection.selection == Selection::kDual && st->decoder[map->decoder_num].selected != 0)
        count_selection(*st, map->decoder_num);
      if (!co_await decode::run_decode_step(c, map->traces[map->decoder_num].ifu, as_function))
        co_await fail(15, here());
      map->decoder_cnt += 1;
      // The thread numbers stay in 0..N-1 (only this agent writes them), so
      // the rotation takes the unsigned remainder.
      map->decoder_num = static_cast<std::int64_t>(static_cast<std::uint64_t>(map->decoder_num + 1) % kThreads);
    }
    count_cycle(*st, *map);
  }
}

const bool defined = define_method<&smt_decoder>(methods::mapper::smt_decoder_ctrl);

}  // namespace
}  // namespace model
