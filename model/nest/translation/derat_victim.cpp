// The alternative victim choice of a first-level data-ERAT row, the one the
// four-thread core's update uses, by kesk_erat_replacement_alg: 0 the oldest
// entry, 1 cyclic order, 2 a random entry, 3 the delayed choice, which passes
// over a protected entry to the oldest unprotected one and keeps the row's
// node tree of the support library. Also the row's debug dump, which nothing
// starts.
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <vector>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/translation/derat_write.hpp"
#include "support/random/random_streams.hpp"
#include "support/replacement/lru_tree.hpp"

namespace model::translation {
namespace {

using namespace kernel;
using nest::now;
using nest::stop;
using nest::w;

enum Rule : std::int64_t { kOldest = 0, kCyclic = 1, kRandom = 2, kDelayed = 3 };

constexpr std::int64_t kDelayedSlot = 4;  // the timestamp-LRU state's record that the delayed choice reads
constexpr std::int32_t kUnknownRuleLine = 153242;

using Row = Erat_dir_tag[kEratEntries];

// The entry of the row with the smallest use time among those that pass
// (ties to the later entry), or -1.
template <class Pass>
std::int64_t oldest(const Row& row, Pass pass) {
  std::uint64_t least = std::numeric_limits<std::uint64_t>::max();
  std::int64_t k = -1;
  for (std::int64_t i = 0; i < kEratEntries; ++i) {
    const auto t = static_cast<std::uint64_t>(row[i].tstamp);
    if (!pass(row[i]) || t > least) continue;
    least = t;
    k = i;
  }
  return k;
}

// Makes the entry the most recent in the support library's tree of the row
// offset y (a row without a tree has no leaf for it: the run ends).
void make_most_recent(std::int64_t y, std::int64_t entry) {
  std::vector<LruClass>& trees = erat_classes();
  if (in_range(y, std::ssize(trees)))
    make_mru_erat(trees[y], static_cast<int>(entry));
  else
    make_mru(static_cast<int>(entry), nullptr);
}

// The delayed choice: the entry that the delayed record names, unless it is
// protected (event 20); then the oldest unprotected entry.
void delayed_choice(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  ref& r = *c.data<ref>();
  stat_& st = stat_of(dc);
  if (!in_range(r.abcd, kEratEntries)) return fail_body(15, here().value);
  r.repl_slot = r.abcd;
  const Row& row = dc.erat_dir[r.u + r.y][0];
  if (row[r.abcd].protect_id != 0) {
    count_trans(st, r, kProtectedVictim);
    const std::int64_t k = oldest(row, [](const Erat_dir_tag& e) { return e.protect_id == 0; });
    if (k < 0)
      stop("ERROR: ALL d_erat sets locked for erat[%d][%d] by inst %d trace %d at %f\n", w(r.u), w(r.y), w(r.id),
           w(r.trace), pass_time());
    if (st.print_emq_status > 1 && in_print_window(st))
      std::fprintf(stderr,
                   "Picked PROTECTED id %d trace %d erat_dir[%d][%d][%d] so then picked erat_dir[%d][%d][%d] at %f\n",
                   w(r.id), w(r.trace), w(r.u), w(r.y), w(r.abcd), w(r.u), w(r.y), w(k), pass_time());
    r.repl_slot = k;
  }
  make_most_recent(r.y, r.repl_slot);
}

bool kesk_derat_replacement(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  ref& r = *c.data<ref>();
  if (!in_range(r.u, kEratRows)) { fail_body(15, here().value); return false; }
  Erat_lru_tag& state = dc.erat_lru[r.u][0];
  r.a = kDelayedSlot;
  r.b = state.delayed[kDelayedSlot].tstamp;
  r.y = 0;
  r.abcd = state.delayed[kDelayedSlot].lru_id;
  state.delayed[0].tstamp = now();
  switch (stat_of(dc).kesk_erat_replacement_alg) {
    case kOldest:
      r.repl_slot = oldest(dc.erat_dir[r.u + r.y][0], [](const Erat_dir_tag&) { return true; });
      break;
    case kCyclic:
      r.repl_slot = state.replacement_index;
      state.replacement_index = ring_index(state.replacement_index + 1, kEratEntries);
      break;
    case kRandom:
      r.v = kEratEntries;
      r.repl_slot = select_uniform_from_x(static_cast<int>(r.v));
      break;
    case kDelayed: kernel::invoke<&delayed_choice>(c.object); break;
    default: fail_body(15, kUnknownRuleLine);
  }
  return true;
}

bool kesk_derat_print(Ctx c) {
  const L1Dcache& dc = *c.self<L1Dcache>();
  const ref& r = *c.data<ref>();
  if (!in_range(r.u, kEratRows)) { fail_body(15, here().value); return false; }
  const Erat_lru_tag& state = dc.erat_lru[r.u][0];
  std::fprintf(stderr, "\n trace %d sector %d repl %d   time %f \n", w(r.u), w(r.y), w(state.replacement_index),
               pass_time());
  for (int i = 0; i < static_cast<int>(std::size(state.delayed)); ++i)
    std::fprintf(stderr, "          delay  %d tstamp %d lru %d \n", i, w(state.delayed[i].tstamp),
                 w(state.delayed[i].lru_id));
  for (int i = 0; i < static_cast<int>(kEratEntries); ++i)
    std::fprintf(stderr, "          member %d tstamp %d \n", i, w(dc.erat_dir[r.u][0][i].tstamp));
  return true;
}

const bool defined = define_method<&kesk_derat_replacement>(methods::L1Dcache::kesk_derat_replacement_ref) &&
                     define_method<&kesk_derat_print>(methods::L1Dcache::kesk_derat_print_ref);

}  // namespace
}  // namespace model::translation
