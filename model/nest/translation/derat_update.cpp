// The data-ERAT update after a miss, in four modes set by `a` at its start:
// 0 a miss notice that writes nothing, 1 a second-level hit, 2 a TLB hit, 3 a
// table walk. It posts the wake time of the operations held after an ERAT
// reject, marks the row's directory busy in its write cycle, writes the
// translation into the second level in cyclic order (modes 2 and 3) and into
// the row's victim, and releases the miss-queue entry. The four-thread core
// chooses both victims by last-use halving and keeps no tree.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/translation/derat_write.hpp"
#include "support/replacement/last_use_halving.hpp"
#include "support/replacement/level_words.hpp"

namespace model::translation {
namespace {

using namespace kernel;
using nest::now;

enum Mode : std::int64_t { kNotice = 0, kSecondLevelHit = 1, kTlbHit = 2, kTableWalk = 3 };

constexpr int kTreeLevels = 6;
constexpr int kFirstLevelTies = 1, kSecondLevelTies = 2;  // binlru_derat's tie-break selectors

// The second-level write of a TLB hit or a walk: the next entry in cyclic
// order (the four-thread core: the least recently used).
void write_second_level(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  ref& r = *c.data<ref>();
  Derat2_serializer_tag& port = dc.derat2_serializer[0];
  r.u = 0;
  port.xt = now() + 1;
  r.y = 0;
  if constexpr (kFourThreads) {
    r.repl_slot = binlru_derat(dc.erat2_dir[0][0], kErat2Entries, kSecondLevelTies, 0);
  } else {
    r.repl_slot = port.lru;
    port.lru = (port.lru + 1) & 0xff;
  }
  if (!in_range(r.repl_slot, kErat2Entries)) return fail_body(15, here().value);
  Erat2_dir_tag& e = dc.erat2_dir[0][0][r.repl_slot];
  write_translation(e, r);
  e.last_tstamp = 0;
}

// The row's victim (the tree's, listed and made most recent; the four-thread
// core's by last-use halving) receives the translation.
Task<> write_first_level(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  ref& r = *c.data<ref>();
  r.u = CORVANE_THREADS == 1 ? 0 : r.trace_grup;
  co_await kernel::call<&row_offset>(c.object);
  const std::int64_t row = r.u + r.y;
  if (!in_range(row, kEratRows)) co_await fail(15, here());
  r.z = kEratEntries;
  r.a = kTreeLevels;
  r.v = r.u;
  if constexpr (kFourThreads) {
    r.repl_slot = binlru_derat(dc.erat_dir[row][0], kEratEntries, kFirstLevelTies, 0);
  } else {
    r.repl_slot = get_lru(dc.erat_tree[r.v], kTreeLevels, static_cast<int>(kEratEntries));
    list_tree_update(dc.erat_update[r.v], r.repl_slot);
    spawn(methods::L1Dcache::make_tree_mru_ref, c.object);
  }
  if (!in_range(r.repl_slot, kEratEntries)) co_await fail(15, here());
  r.a = 0;
  Erat_dir_tag& e = dc.erat_dir[row][0][r.repl_slot];
  write_translation(e, r);
  e.last_tstamp = 0;
  kind_milestone(r, kEratWriteMark);
  finish_write(dc, r, e);
}

Task<> update_d_erat_cosk(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  ref& r = *c.data<ref>();
  const std::int64_t mode = r.a;
  switch (mode) {
    case kNotice: r.c = 1; break;
    case kSecondLevelHit: r.c = r.emq_held.addr ? 4 : 0; break;
    case kTlbHit:
    case kTableWalk: r.c = 3; break;
    default: co_await fail(15, here());
  }
  r.b = r.c < 3 ? now() + 1 : now() + r.c - 1;
  co_await kernel::call<&post_wake>(c.object);
  if (r.c != 0) co_await wait_for(r.c);
  mark_directory_busy(dc, r.trace_grup, now() + 1);
  if (mode == kNotice) co_return;
  co_await wait_for(1);

  co_await kernel::call<&page_of_ref>(c.object);
  if (mode != kSecondLevelHit) co_await kernel::call<&write_second_level>(c.object);
  co_await kernel::call<&write_first_level>(c.object);

  if (!r.emq_held.addr) co_return;
  if (!kFourThreads && taken_next_to_complete(r)) co_await kernel::call<&end_ntc_lock>(c.object);
  spawn(methods::mapper::clear_emq_entry_inst, dc.cmpl);
}

const bool defined = define_method<&update_d_erat_cosk>(methods::L1Dcache::update_d_erat_cosk_ref);

}  // namespace
}  // namespace model::translation
