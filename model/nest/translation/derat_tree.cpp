// The most-recently-used update of a data-ERAT row's pseudo-LRU tree after a
// hit or a write: every node on the entry's path is turned to point away
// from it. When several entries of the row were listed in the same cycle,
// the node of the level where their paths part is left as it is by all their
// updates; the levels above and below are updated as usual.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/translation/derat_write.hpp"
#include "support/replacement/level_words.hpp"

namespace model::translation {
namespace {

using namespace kernel;
using nest::hex;
using nest::stop;
using nest::w;

constexpr std::int64_t kLevels = std::extent_v<decltype(L1Dcache::erat_tree), 1>;
constexpr int kNoBit = 100;  // get_excluded_bit: the paths do not part within the levels

// The row v (the list's and the tree's), the row v + y of the entries, and
// the entry repl_slot are the build's.
bool known_entry(const ref& r) {
  return in_range(r.v, kEratRows) && in_range(r.v + r.y, kEratRows) && in_range(r.repl_slot, kEratEntries);
}

// The listed updates of this cycle.
std::int64_t listed(const Erat_update_tag& list) {
  return list.num_erat_updates < kTreeRequests ? list.num_erat_updates : kTreeRequests;
}

// The levels at which the entry's path parts from another listed path go
// into excluded_path.
bool get_excluded_path(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  ref& r = *c.data<ref>();
  if (!known_entry(r)) { fail_body(15, here().value); return false; }
  r.z = 0;
  r.x = dc.erat_dir[r.v + r.y][0][r.repl_slot].path;
  r.c = kLevels;
  const Erat_update_tag& list = dc.erat_update[r.v];
  for (r.z = 0; r.z < listed(list); ++r.z) {
    r.u = list.request[r.z].path;
    r.a = r.x ^ r.u;
    if (r.a == 0) continue;
    r.b = get_excluded_bit(r.a, static_cast<int>(r.c));
    if (r.b == kNoBit)
      stop(" update tree id %d tr %d u %d y %d repl_slot %d a %8x bit not found t %f \n", w(r.id), w(r.trace), w(r.u),
           w(r.y), w(r.repl_slot), hex(r.a), pass_time());
    if (((dc.excluded_path | list.request[r.z].excl) & r.b) == 0) dc.excluded_path |= r.b;
  }
  return true;
}

Task<> make_tree_mru(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  ref& r = *c.data<ref>();
  if (!known_entry(r)) co_await fail(15, here());
  dc.excluded_path = 0;
  const std::int64_t n = dc.erat_update[r.v].num_erat_updates;
  if (n == 0)
    stop(" update tree id %d prefetch %d tr %d v %d y %d repl_slot %d no updates t %f \n", w(r.id), w(r.prefetch),
         w(r.trace), w(r.v), w(r.y), w(r.repl_slot), pass_time());
  if (n > 1) co_await call(methods::L1Dcache::get_excluded_path_ref, c.object);
  dc.div = 1;
  dc.level_bit = 1;
  r.u = r.v;
  r.x = dc.erat_dir[r.v + r.y][0][r.repl_slot].path;
  r.b = 0;
  for (r.a = 0; r.a < kLevels; ++r.a) {
    r.y = std::int64_t{1} << r.b;  // the node of this level on the path
    r.v = r.x & dc.level_bit;      // the path goes right
    r.z = dc.excluded_path & dc.level_bit;
    if (r.v != 0) {
      r.b = 2 * r.b + 1;
      dc.elem += dc.div;
    } else {
      r.b = 2 * r.b;
    }
    std::int64_t& bits = dc.erat_tree[r.u][r.a].bits;
    r.c = bits;
    const bool points_along = ((r.c & r.y) != 0) == (r.v != 0);
    if (points_along && r.z == 0) bits ^= r.y;
    dc.div *= 2;
    dc.level_bit *= 2;
  }
}

const bool defined = define_method<&make_tree_mru>(methods::L1Dcache::make_tree_mru_ref) &&
                     define_method<&get_excluded_path>(methods::L1Dcache::get_excluded_path_ref);

}  // namespace
}  // namespace model::translation
