// Release of the thread's effective-address-table entries when a group
// completes: the entries that only older instructions still needed, or else
// the entries the GCT entry still owes.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/front/fetch/eat.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr std::int64_t kReuseDelay = 9;  // a released entry is free for fetch this many cycles later

auto u64(std::int64_t v) { return static_cast<std::uint64_t>(v); }

void release(std::int64_t trace, Eat_tag& e, std::int64_t now) {
  e.iid = 0;
  e.rel_t = now + kReuseDelay;
  fetch::EatCount::wrote(trace);
}

// The entry with the largest (newest) or smallest non-zero id not above the
// limit, the later one of equal ids; null when there is none.
Eat_tag* covering(Thread_complete_tag& t, std::uint64_t limit, bool newest) {
  Eat_tag* found = nullptr;
  for (Eat_tag& e : t.eat) {
    if (u64(e.iid) > limit || (!newest && e.iid == 0)) continue;
    if (found == nullptr || (newest ? u64(e.iid) >= u64(found->iid) : u64(e.iid) <= u64(found->iid))) found = &e;
  }
  return found;
}

void clear_eat(Ctx c) {
  auto* map = c.self<mapper>();
  auto* bb = c.data<model::bb>();
  Thread_complete_tag& t = map->complete[bb->trace];
  Cmpl_tag& g = map->cmpl[bb->cmpl_index];
  const auto now = static_cast<std::int64_t>(cycle());
  bb->u = g.grp_max_id[bb->cmpl_sub_index].iid + 1;
  const std::uint64_t limit = u64(bb->u);

  bb->x = 0;
  if (const Eat_tag* newest = covering(t, limit, true)) {
    const std::uint64_t kept = u64(newest->iid);
    for (Eat_tag& e : t.eat)
      if (e.iid != 0 && u64(e.iid) < kept) {
        release(bb->trace, e, now);
        ++bb->x;
      }
  }
  if (bb->x != 0) return;
  while (g.eat_end != 0) {
    Eat_tag* oldest = covering(t, limit, false);
    if (oldest == nullptr) return;
    release(bb->trace, *oldest, now);
    --g.eat_end;
    ++bb->x;
  }
}

bool look_at_eats(Ctx c) {
  auto* map = c.self<mapper>();
  auto* bb = c.data<model::bb>();
  std::fprintf(stderr, " eats for trace %d t %f \n", as_int(bb->trace), pass_time());
  for (const Eat_tag& e : map->complete[bb->trace].eat)
    std::fprintf(stderr, " iid %8d iid_op %8d  acq_t %d rel_t %d normal %d \n", as_int(e.iid), as_int(e.iid_op),
                 as_int(e.acq_t), as_int(e.rel_t), as_int(e.normal));
  std::fprintf(stderr, " \n");
  return true;
}

const bool defined = define_method<&clear_eat>(methods::mapper::clear_eat_bb) &&
                     define_method<&look_at_eats>(methods::mapper::look_at_eats_bb);

}  // namespace
}  // namespace model
