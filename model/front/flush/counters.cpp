// Counters of the fetch unit that no agent of the model starts: the branch
// confidence count, the flush counter with its four flush records and its
// dump, and the random choice of the slots a swap may use.
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/meta/vocabulary.hpp"
#include "support/random/random_streams.hpp"

namespace model {
namespace {

using namespace kernel;

// Counts one confidence event two cycles after the start, unless the thread's
// flush catches the agent's op (id in `dummy`, compared unsigned) first.
Task<> update_confidence_counter(Ctx c) {
  auto* ifu = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  const mapper* map = deref<mapper>(ifu->cmpl);
  d->x = 2;
  for (;;) {
    const Flush_tag& f = map->flush[ifu->trace_if];
    if (f.on != 0 && static_cast<std::uint64_t>(d->dummy) > static_cast<std::uint64_t>(f.id)) co_await end_agent();
    if (d->x == 0) break;
    d->x -= 1;
    co_await wait_for(1);
  }
  ifu->br_confidence_counter += 1;
  co_await end_agent();
}

// Every third flush writes a record into the oldest of the four (the highest
// index among equal stamps).
void update_flush_counter(Ctx c) {
  auto* ifu = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  ifu->flush_counter += 1;
  if (ifu->flush_counter != 3) return;
  std::uint64_t oldest = 4294967295u;
  int k = 0;
  for (int i = 0; i < static_cast<int>(std::size(ifu->eat_flush_cnt)); ++i) {
    const auto stamp = static_cast<std::uint64_t>(ifu->eat_flush_cnt[i].tstamp);
    if (stamp <= oldest) {
      oldest = stamp;
      k = i;
    }
  }
  d->dummy = k;
  ifu->eat_flush_cnt[k].num = ifu->flush_counter;
  ifu->eat_flush_cnt[k].tstamp = static_cast<std::int64_t>(cycle());
  ifu->eat_counter = 3;
  ifu->flush_counter = 0;
}

void look_at_eat_flush_cnt(Ctx c) {
  const auto* ifu = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  d->dummy = 0;
  for (int k = 0; k < static_cast<int>(std::size(ifu->eat_flush_cnt)); ++k) {
    const auto& e = ifu->eat_flush_cnt[k];
    std::fprintf(stderr, " entry %d num %d ts %d \n", k, as_int(e.num), as_int(e.tstamp));
    d->dummy += e.num;
  }
  std::fprintf(stderr, " sum %d \n\n", as_int(d->dummy));
}

// The number of slots a swap may use, by build.
constexpr int kSwapSlots = CORVANE_THREADS == 1 ? 6 : CORVANE_THREADS == 4 ? 4 : 3;

// Allows exactly kSwapSlots of the 16 slots, each pass the r-th slot not yet
// allowed with r drawn from the slots still to choose.
void load_swap_limit(Ctx c) {
  auto& slots = deref<mapper>(c.self<ifetch_unit>()->cmpl)->swap_slot_limit;
  for (auto& s : slots) s.allow = 0;
  for (int z = 0; z < kSwapSlots; ++z) {
    auto r = static_cast<std::int64_t>(select_random(static_cast<std::uint64_t>(kSwapSlots - z)));
    for (auto& s : slots) {
      if (s.allow != 0) continue;
      if (r-- == 0) {
        s.allow = 1;
        break;
      }
    }
  }
}

const bool defined =
    define_method<&update_confidence_counter>(methods::ifetch_unit::update_confidence_counter_ctrl) &&
    define_method<&update_flush_counter>(methods::ifetch_unit::update_flush_counter_ctrl) &&
    define_method<&look_at_eat_flush_cnt>(methods::ifetch_unit::look_at_eat_flush_cnt_ctrl) &&
    define_method<&load_swap_limit>(methods::ifetch_unit::load_swap_limit_inst);

}  // namespace
}  // namespace model
