// Dispatch's look-up of the store-hit-load table for the address part of a
// store, with the age-out that every 250th hit makes of one confirmed entry,
// and the clear of the entries of an instruction-cache line that the fetch
// unit replaced or invalidated.
#include "model/front/fetch_stats/rare_rows.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/shl_table/shl_table.hpp"

namespace model::shl {
namespace {

using namespace kernel;

constexpr std::int64_t kHitsPerAgeOut = 250;
constexpr std::int64_t kTakenBranchAhead = 2;  // issue_flag: an older taken branch in the group
constexpr std::int64_t kLineBlocks = 0x1ffc;   // the tag bits common to the four blocks of a 128-byte line

// A confirmed entry of the store's block with a known distance predicts: z is
// its index (1), else kNone (0). The four-thread core counts no hits and
// predicts nothing behind an older taken branch.
Task<bool> check_shl_hit(Ctx c) {
  inst& op = *c.data<inst>();
  L1Dcache& l1 = dcache_of(*c.self<fx_unit>());
  stat_& st = stat_of(*c.self<fx_unit>());
  op.a = tag_of(op.iaddr);
  op.z = find(l1, [&](const SHL_TABLE_tag& e) {
    return e.shl_tagg == op.a && e.valid != 0 && e.delta_stag != 0 && e.confirmed == 1;
  });
  if (op.z == kNone) co_return false;
  SHL_TABLE_tag& e = l1.SHL_TABLE[op.z];
  if (e.full_tag_a != op.iaddr || e.full_tag_b != op.iaddr_d) count(st, op.trace, kLookupFalseHit);
  e.tstamp = static_cast<std::int64_t>(cycle());
  count(st, op.trace, kLookupHit);
  if constexpr (kFourThreads) {
    if ((op.issue_flag & kTakenBranchAhead) == 0) co_return true;
    count(st, op.trace, kOlderTakenBranch);
    co_return false;
  }
  if (++l1.shl_hit_count >= kHitsPerAgeOut) {
    co_await call(methods::fx_unit::clear_shl_entry_inst, c.object);
    l1.shl_hit_count = 0;
  }
  co_return true;
}

// The next confirmed entry after shl_rotate, circularly (shl_rotate's own
// entry last), is confirmed no more and becomes the new rotation point.
void clear_shl_entry(Ctx c) {
  inst& op = *c.data<inst>();
  L1Dcache& l1 = dcache_of(*c.self<fx_unit>());
  stat_& st = stat_of(*c.self<fx_unit>());
  const std::int64_t start = ring_index(l1.shl_rotate, kEntries);
  op.a = start;
  do {
    op.a = (op.a + 1) % kEntries;
    SHL_TABLE_tag& e = l1.SHL_TABLE[op.a];
    if (e.valid == 0 || e.confirmed == 0) continue;
    count(st, op.trace, kAgedOut);
    if (table_lines(st))
      std::fprintf(stderr, "SHL clear id %d trace %d index %d at %f\n", as_int(op.id), as_int(op.trace), as_int(op.a),
                   pass_time());
    if (flush_lines(st))
      std::fprintf(stderr, "FLUSH -- SHL Table age out clear entry - index %d tag %d at %f\n", as_int(op.a),
                   as_int(e.shl_tagg), pass_time());
    e.confirmed = 0;
    l1.shl_rotate = op.a;
    return;
  } while (op.a != start);
}

// The agent of a replaced or invalidated instruction-cache line (its address
// in z): the valid entries of the line's four blocks are freed.
void store_hit_load_table(Ctx c) {
  ref& r = *c.data<ref>();
  L1Dcache& l1 = dcache_of(*c.self<fx_unit>());
  stat_& st = stat_of(*c.self<fx_unit>());
  r.x = tag_of(r.z);
  for (r.y = 0; r.y < kEntries; ++r.y) {
    SHL_TABLE_tag& e = l1.SHL_TABLE[r.y];
    if (e.valid == 0 || (e.shl_tagg & kLineBlocks) != (r.x & kLineBlocks)) continue;
    if (flush_lines(st))
      std::fprintf(stderr, "FLUSH -- SHL Table icahce invalidate clear entry - index %d tag %d at %f\n", as_int(r.y),
                   as_int(r.x), pass_time());
    e.valid = 0;
    count(st, r.trace, kLineCleared);
    ++st.clear_shl_table[r.y].count;
    fetch_stats::mark_rare_rows();
  }
}

const bool defined = define_method<&check_shl_hit>(methods::fx_unit::check_shl_hit_inst) &&
                     define_method<&clear_shl_entry>(methods::fx_unit::clear_shl_entry_inst) &&
                     define_method<&store_hit_load_table>(methods::fx_unit::store_hit_load_table_ref);

}  // namespace
}  // namespace model::shl
