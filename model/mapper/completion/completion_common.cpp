// The pieces of the completion agent that its steps share.
#include <cstdarg>
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/mapper/completion/completion_agent.hpp"
#include "model/mapper/dispatch/gct_sets.hpp"

namespace model::completion {

using namespace kernel;

namespace {

constexpr std::int64_t kSlowReuseDelay = 15;  // after these flush types the freed entry waits longer
constexpr std::int64_t kReuseDelay = 11;
constexpr std::int64_t kSlowReuseDelayFourThreads = 10;
constexpr std::int64_t kReuseDelayFourThreads = 8;
constexpr std::int64_t kFinishedByCode501 = 501;

bool slow_reuse(std::int64_t type_of_flush) {
  switch (type_of_flush) {
    case 1: case 2: case 3: case 4: case 5: case 7: case 8: case 41:
      return true;
    default:
      return false;
  }
}

}  // namespace

void write_gct_line(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

// The code travels in u, which add_to_cpi_stack overwrites with the category it charged, so u no
// longer holds the code afterwards. A second charge of the thread in the same cycle adds nothing.
void charge(Ctx c, std::int64_t code) {
  c.data<bb>()->u = code;
  run_now<methods::mapper::add_to_cpi_stack_bb>(c.object);
}

void find_next_to_finish(Group& g) {
  Cmpl_tag& e = g.entry();
  const auto now = static_cast<std::uint64_t>(g.now());
  // Compared unsigned: a negative done turns into a value above this start and is never chosen.
  std::uint64_t best = 4294967295u;
  std::int64_t found = -1;
  // Kept a loop: the search runs for every waiting group each cycle, and the
  // sixteen copies of a slot's test and minimum cost more instruction lines
  // than the loop's own steps.
#pragma clang loop unroll(disable)
  for (std::int64_t k = 0; k < std::ssize(e.finished); ++k) {
    const Finished_tag& f = e.finished[k];
    const auto done = static_cast<std::uint64_t>(f.done);
    if (f.done == 0 || f.cs_index != g.b->cmpl_sub_index) continue;
    // A member whose ftime is the current cycle is passed over too, so charge_next_to_finish gets
    // the member after the one it has just charged.
    if (f.ftime != 0 && now >= static_cast<std::uint64_t>(f.ftime)) continue;
    // On equal values the later slot wins.
    if (done <= best) {
      best = done;
      found = k;
    }
  }
  Thread_complete_tag& t = g.thread();
  if (found < 0) {
    t.ntf_op_number = kNoNextToFinish;
    return;
  }
  t.ntf_op_number = found;
  e.ntc_time = g.now() - 1;
  // Restores the member's own charge code, which charge_next_to_finish replaces with 200 once it
  // has charged it.
  e.finished[found].pmu_r = e.finished[found].base_r;
}

void free_flushed_entry(Group& g) {
  Cmpl_tag& e = g.entry();
  Flush_tag& f = g.flush();
  const bb& b = *g.b;
  // With two groups in the entry, the first flush takes grup_cnt from 2 to 1 and the entry stays
  // valid; the second reaches 0 and frees it. The four-thread build leaves grup_cnt alone and
  // frees at once.
  if (kFourThreads || --e.grup_cnt == 0) {
    if (!kFourThreads) {
      --f.gct_pos;
      gct_line(*g.st, 3, "FLUSH GCT_POS %d id %d trace %d gtag %d cmpl_index %d at %f\n", as_int(f.gct_pos),
               as_int(b.id), as_int(b.trace), as_int(b.gtag), as_int(b.cmpl_index), pass_time());
    }
    e.valid = 0;
    --f.gct_used;
  }
  GctSets::wrote(*g.map, e);
  g.b->x = f.type_of_flush;
  const bool slow = slow_reuse(f.type_of_flush);
  e.ready_time = g.now() + (kFourThreads ? (slow ? kSlowReuseDelayFourThreads : kReuseDelayFourThreads)
                                         : (slow ? kSlowReuseDelay : kReuseDelay));
}

// Reads the reason from y, so the caller must store it there first. Folding matters because
// no_wait_column knows only the first code of each range: 114 becomes 110, which gives column 2,
// while a raw 114 would give -1 and fail.
void update_last_reason(Group& g) {
  std::int64_t r = g.b->y;
  if (r == 100 && g.map->logjam != 0) r = 105;
  if (r >= 110 && r <= 118) r = 110;
  if (r >= 120 && r <= 129) r = 120;
  g.map->last_cmpl_reason = r;
}

void start_empty_gct_charge(Ctx c, bool flushed) {
  Group g(c);
  const Cmpl_tag& e = g.entry();
  // Overwrites id and u in the group's record, so a charge through u has to come before this call.
  g.b->id = e.iid;
  g.b->u = 0;
  if (!flushed)
    for (const Finished_tag& f : e.finished)
      if (f.pmu_r == kFinishedByCode501) g.b->u = 1;
  spawn(methods::ifetch_unit::empty_gct_cpi_stack_inst, g.map->traces[g.b->trace].ifu);
}

}  // namespace model::completion
