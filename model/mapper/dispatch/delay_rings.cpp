// The dispatch-delay rings: per-cycle samples (slot = cycle mod 32) of how
// busy each thread is, which the register and drain tests and decode's thread
// selection read; and the test that releases a thread's decode held after a
// dispatch-hold or balance flush once its cause is gone. The rings of L2
// misses by thread and of the rename pipelines' heads have no reader: they
// are not written.
#include <algorithm>
#include <iterator>

#include "kernel/method.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "kernel/standby.hpp"
#include "model/common/flush_codes.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/delay_rings.hpp"
#include "model/mapper/dispatch/dispatch.hpp"
#include "model/mapper/dispatch/long_miss.hpp"
#include "model/mapper/dispatch/process_callees.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace dispatch;

constexpr std::uint64_t kLongMissWindow = 320;   // a balance-flushed thread stays held this long after its miss

void sample_thread(mapper& map, const stat_& st, int t, std::int64_t s) {
  map.delay_gct_used[t][s].used = map.flush[t].gct_used;
  const std::int64_t pteg = st.pteg_fetch[t].xtime;
  map.delay_pteg_misses[t][s].used = pteg != 0 && pteg != now();
  map.delay_lmq_used[t][s].used = map.dispatch[t].load_q_used_miss;
  map.delay_fx_issue_lsu[t][s].used = map.dispatch[t].fx_issue_lsu;
}

// The rings every sample writes after its threads'.
void sample_shared(mapper& map, std::int64_t s) {
  map.delay_fpscr_used[s].used = map.fpscr_used;
  map.delay_non_used[s].used = map.non_used;
}

}  // namespace

// The operation's own thread, for the dispatch and the reject (mode 9999).
void update_delay_array(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  const std::int64_t s = ring_index(now(), kDelaySlots);
  sample_thread(*d.map, *d.st, d.t(), s);
  sample_shared(*d.map, s);
}

namespace {

// Every thread: the sampler's sample.
void sample_every_thread(mapper& map) {
  const stat_& st = *deref<stat_>(map.stat_);
  const std::int64_t s = ring_index(now(), kDelaySlots);
  const std::int64_t threads = std::min<std::int64_t>(map.ifetch_number_of_traces, std::size(map.flush));
  for (int t = 0; t < threads; ++t) sample_thread(map, st, t, s);
  sample_shared(map, s);
}

// The sampler's data: nothing reads it, so it takes a reference to the
// mapper itself instead of a structure of its own (its count stays above the
// agent's, and the hang report passes an agent whose data is not an operation
// or a group).
Header* sampler_data(Header* mapper_object) {
  ++mapper_object->refcount;
  return mapper_object;
}

// The sampler stands by between its cycles.
StandbySlot sampler;

// The sampler, started each cycle by the statistics step at the end of the
// list. Its first turn only moves it to where a spawn of it would then stand,
// the end of the list, so that its sample follows the agents started before
// that turn too; its second turn samples.
Task<> sample_each_cycle(Ctx c) {
  for (;;) {
    co_await stand_where_spawned();
    sample_every_thread(*c.self<mapper>());
    co_await stand_by(sampler);
  }
}

// The milestone of a held look, when the held buffer's first id is one the
// viewer records.
void held(std::int64_t mark, const ctrl& d) {
  if (kScrollPrints && d.dummy2 >= 1 && d.dummy2 <= kLastMilestoneId) milestone(mark, d.dummy + 100, d.dummy2);
}

// The milestone that holds a balance-flushed thread (the code's while a
// demand miss is outstanding), 0 when it is released.
std::int64_t long_miss_hold(const stat_& st, const L1Dcache& dc, int t, std::int64_t miss_milestone) {
  const std::uint64_t age = cycle() - static_cast<std::uint64_t>(dc.L2_miss_counter[t].xt);
  if ((lmq_has(dc, t, demand_l2_miss) || lmq_has(dc, t, nest_wait)) && age <= kLongMissWindow) return miss_milestone;
  if (st.pteg_fetch[t].xtime != 0 && age <= kLongMissWindow) return flush_code::kPageTableHoldMilestone;
  return 0;
}

// True when thread dummy's decode, held under code dummy1, may go on.
bool check_flush_hold(Ctx c) {
  const mapper& map = *c.self<mapper>();
  const ctrl& d = *c.data<ctrl>();
  const int t = static_cast<int>(d.dummy);
  const flush_code::Code* code = flush_code::find(d.dummy1);
  const flush_code::Hold hold = code != nullptr ? code->hold : flush_code::Hold::none;
  std::int64_t mark = 0;
  switch (hold) {
    case flush_code::Hold::scoreboard:
      for (const Count_tag& n : map.dispatch[t].spr_score_board)
        if (n.count != 0) mark = code->milestone;
      break;
    case flush_code::Hold::drain: {
      const std::int64_t s = ring_index(now() - 1, kDelaySlots);
      if (map.delay_lmq_used[t][s].used != 0 || map.delay_fx_issue_lsu[t][s].used != 0) mark = code->milestone;
      break;
    }
    case flush_code::Hold::long_miss:
      if (!kFourThreads)  // four threads release a balance-flushed thread at once
        mark = long_miss_hold(*deref<stat_>(map.stat_), *deref<L1Dcache>(map.dcache), t, code->milestone);
      break;
    default:
      break;
  }
  if (mark == 0) return true;
  held(mark, d);
  return false;
}

const bool defined = define_method<&update_delay_array>(methods::mapper::update_delay_array_inst) &&
                     define_method<&check_flush_hold>(methods::mapper::check_flush_hold_ctrl);

}  // namespace

void start_delay_sampling(kernel::Target mapper_object) {
  if (!sampler.start_again(mapper_object.object))
    kernel::start_on<&sample_each_cycle>(sampler_data(mapper_object.object), mapper_object);
}

}  // namespace model
