// The LSQA's load and store entries: a load claims one in the load pipe, a
// store in the store address pipe, each side holding lsqa_lrq_total load and
// lsqa_srq_total store entries with the last one kept for the thread's
// next-to-complete group. That group is never refused: it claims whatever the
// count, since younger operations may hold every entry of a side until their
// groups complete and would otherwise keep it waiting for ever. The two halves
// of a paired load may claim theirs together.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/mapper/lsqa/lsqa.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::lsqa {
namespace {

using namespace kernel;

constexpr std::int64_t kPairedLoad = 2;  // expand_max of a two-piece load
constexpr std::int64_t kLastUsedShown = 31;  // the count a refusal line shows

// Where a side's count stands against its total: below the last entry, at
// it, or past it. A total of 0 sets no limit (the unsigned total - 1).
enum class Count { Below, Last, Past };
Count count_against(std::int64_t used, std::int64_t total) {
  const auto u = static_cast<std::uint64_t>(used), t = static_cast<std::uint64_t>(total) - 1;
  return u < t ? Count::Below : u == t ? Count::Last : Count::Past;
}

// Takes the first free entry of the table for the operation `id` of the
// thread on the side and counts the side up; returns the entry.
int claim(const Entries& entries, std::int64_t id, std::int64_t sub_id, std::int64_t trace, std::int64_t side) {
  for (int n = 0; n < kEntries; ++n) {
    Lsqa_srq_tag& e = entries.table[n];
    if (e.iid != 0) continue;
    e.iid = id;
    e.sub_iid = sub_id;
    e.lsqa_trx = trace;
    e.side = side;
    e.tss = static_cast<std::int64_t>(cycle());
    ++entries.used[side].cnt;
    return n;
  }
  std::fprintf(stderr, "ERROR lsqa_%s full - no free entry for id %d trace %d side %d at %f\n", entries.name, d(id),
               d(trace), d(side), now());
  java_exit(now());
}

// Takes an entry of the table for the operation on its side, with its line.
void take_entry(const mapper& map, inst& op, const Entries& entries, std::int64_t tag, const char* line) {
  op.lsqa_ls_tag = tag;
  const int n = claim(entries, op.id, op.sub_id, op.trace, op.myside);
  if (shows(map, kMoveLines))
    std::fprintf(stderr, line, d(op.access), d(op.id), d(op.trace), d(op.myside), d(entries.used[op.myside].cnt), n,
                 now());
}

// Whether a claim is refused: the last entry and beyond are the
// next-to-complete group's alone.
bool refuses(Count k, bool next_to_complete) { return k != Count::Below && !next_to_complete; }

// A claim refused: counted in the row's last bucket, with the line only when
// the count stands at the last entry.
bool refused(const mapper& map, const inst& op, int row, Count k, const char* line) {
  ++stat_of(map).LSQA[op.myside][row][kRefused].count;
  if (k == Count::Last && shows(map, kStateLines))
    std::fprintf(stderr, line, d(op.access), d(op.id), d(op.trace), d(op.myside), d(kLastUsedShown), now());
  return false;
}

bool valid_side(std::int64_t side) { return side >= 0 && side < kSides; }

// A two-piece load of the instruction the thread completes now.
bool completing_pair(const mapper& map, const inst& op) {
  return op.expand_max == kPairedLoad && op.expand_type == kPairedExpansion && op.id <= kLastTracedId &&
         map.complete[op.trace].cur_arch_iid == op.arch_id;
}

// The entry of the load's other half, claimed with the load's sub-id on the
// other half's side; the verdict on the last entry is the caller's, in tempa.
bool check_paired_lrqs(Ctx c) {
  mapper& map = *c.self<mapper>();
  inst& op = *c.data<inst>();
  stat_& st = stat_of(map);
  if (op.expand_max != kPairedLoad || !paired_piece(op)) return true;
  if (op.expand_seq != 1 && op.expand_seq != 2) {
    kernel::fail_body(15, here().value);
    return false;
  }
  op.id += op.expand_seq == 1 ? 1 : -1;
  op.xaddr_a = ring_record(map, op.trace, op.id).xaddr_a;
  op.myside = side_of(map, op.trace, op.xaddr_a);
  const Count k = count_against(map.lsqa_lrq_used[op.myside].cnt, map.lsqa_lrq_total);
  if (k != Count::Below && st.tempa != 0 && st.tempa != 1) {
    kernel::fail_body(15, here().value);
    return false;
  }
  if (refuses(k, st.tempa == 1))
    return refused(map, op, kLoadRow, k,
                      " no room at lsqa paired lrq access %d id %d tr %d from side %d used %d t %f \n");
  take_entry(map, op, load_entries(map), kLoadEntry,
             " paired lsqa lrq access %d id %d tr %d from side %d used %d index %d t %f \n");
  return true;
}

Task<bool> get_lsqa_lrq(Ctx c) {
  mapper& map = *c.self<mapper>();
  inst& op = *c.data<inst>();
  stat_& st = stat_of(map);
  if (!valid_side(op.myside)) co_await fail(15, here());
  for (int n = 0; n < kEntries; ++n) {
    const Lsqa_srq_tag& e = map.lsqa_lrq[n];
    if (e.lsqa_trx != op.trace || e.sub_iid != op.sub_id || e.iid != op.id) continue;
    if (shows(map, kMoveLines))
      std::fprintf(stderr, " paired lsqa lrq access %d id %d tr %d from side %d used %d index %d t %f \n",
                   d(op.access), d(op.id), d(op.trace), d(op.myside), d(map.lsqa_lrq_used[op.myside].cnt), n, now());
    op.lsqa_ls_tag = kLoadEntry;
    co_return true;
  }
  st.tempa = next_to_complete(map, op) || completing_pair(map, op) ? 1 : 0;
  const Count k = count_against(map.lsqa_lrq_used[op.myside].cnt, map.lsqa_lrq_total);
  if (refuses(k, st.tempa == 1))
    co_return refused(map, op, kLoadRow, k, " no room at lsqa lrq access %d id %d tr %d from side %d used %d t %f \n");
  switch (map.lsqa_get_paired_lrqs) {
    case 0: break;
    case 1: {
      st.tempx = op.id;
      st.tempy = op.xaddr_a;
      st.tempd = op.myside;
      st.tempe = op.sub_id;
      const bool pair = co_await test(methods::mapper::check_paired_lrqs_inst, c.object);
      const std::int64_t pair_side = op.myside;
      op.id = st.tempx;
      op.xaddr_a = st.tempy;
      op.myside = st.tempd;
      op.sub_id = st.tempe;
      if (!pair) {
        ++st.LSQA[pair_side][kLoadRow][kPairRefused].count;
        co_return false;
      }
      break;
    }
    default: co_await fail(15, here());
  }
  take_entry(map, op, load_entries(map), kLoadEntry,
             "     at lsqa lrq access %d id %d tr %d from side %d used %d index %d t %f \n");
  co_return true;
}

bool get_lsqa_srq(Ctx c) {
  mapper& map = *c.self<mapper>();
  inst& op = *c.data<inst>();
  if (!valid_side(op.myside)) {
    kernel::fail_body(15, here().value);
    return false;
  }
  const Count k = count_against(map.lsqa_srq_used[op.myside].cnt, map.lsqa_srq_total);
  const bool ntc = k != Count::Below && next_to_complete(map, op);
  if (refuses(k, ntc))
    return refused(map, op, kStoreRow, k, " no room at lsqa srq access %d id %d tr %d from side %d used %d t %f \n");
  take_entry(map, op, store_entries(map), kStoreEntry,
             ntc ? " ntc at lsqa srq access %d id %d tr %d from side %d used %d index %d t %f \n"
                 : "     at lsqa srq access %d id %d tr %d from side %d used %d index %d t %f \n");
  return true;
}

const bool defined = define_method<&get_lsqa_lrq>(methods::mapper::get_lsqa_lrq_inst) &&
                     define_method<&check_paired_lrqs>(methods::mapper::check_paired_lrqs_inst) &&
                     define_method<&get_lsqa_srq>(methods::mapper::get_lsqa_srq_inst);

}  // namespace
}  // namespace model::lsqa
