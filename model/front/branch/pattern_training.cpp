// The learning side of the pattern cache, which nothing in the model starts:
// for an executed branch to the count register, the usefulness training of
// its thread's candidate table by the count cache's outcome, the allocation
// of a candidate for a mispredicted branch, the pattern table's training with
// the branch's previous target and history, and the choice of the thread's
// pattern branch (every 100 updates, or at every update).
#include <cstdio>

#include "kernel/method.hpp"
#include "model/front/branch/pattern_entries.hpp"
#include "model/front/branch/pattern_rules.hpp"
#include "model/inventory/steps.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace branch;

// Ceiling of every use counter here: increment clamps to it, and a pattern row that stands at it
// is not raised further.
constexpr std::int64_t kTopUse = 7;
// Start value for a new candidate and for a new pattern row. As it lies above kChosenAbove, a
// candidate allocated by this update can already be chosen by the selection at the end of the same
// update.
constexpr std::int64_t kNewUse = 4;
constexpr std::int64_t kChosenAbove = 2;  // a candidate's use must pass this
constexpr std::int64_t kSelectionPeriod = 100;
// CNT_CACHE2 slots of the selection.
constexpr int kSelected = 40, kUseOfSelected = 41, kKept = 42, kNew = 43;

// The training of one branch: its thread's candidates, control record and
// segment.
struct Training {
  // These are references, so each method that builds its own Training works on the same live unit,
  // branch record and statistics; nothing has to be written back.
  br_unit& bru;
  inst& b;
  stat_& st;
  // Copied from b.trace on construction and used for every table access. A later change of b.trace
  // is not followed, so update_pattern_cache, which may set b.trace to 0 for a shared cache,
  // assigns this field again. The methods it calls afterwards build their own Training and pick up
  // the changed value.
  std::int64_t thread;
  Training(Ctx c)
      : bru(*c.self<br_unit>()), b(*c.data<inst>()), st(*deref<stat_>(bru.stat_)), thread(b.trace) {}

  // Looked up again on each call, so the view moves with the thread field.
  Bcctr2_tag* entries() { return bru.bcctr[thread]; }
  // Every write of a candidate's in_pattern, so that the fetch prediction's
  // kept answer (PatternEntries) follows it.
  void set_in_pattern(Bcctr2_tag& e, std::int64_t v) {
    e.in_pattern = v;
    PatternEntries::wrote(thread);
  }
  // Runs parallel to the candidates: slot n keeps the previous target and history of candidate n,
  // and has to be reset when n becomes a new pattern branch.
  Imfo_tag& imfo(std::int64_t n) { return bru.bcctr_cntl[thread].imfo[n]; }
  // Compares with the unit's current b_seg, not with anything in the branch record. All searches
  // and sweeps below therefore work on one segment, and only mean something once b_seg holds the
  // segment of this branch.
  bool in_segment(const Bcctr2_tag& e) const { return e.seg == bru.b_seg; }
  // The branch carries a ring of four histories; the low two bits of its gclock pick one, so a
  // gclock of 6 reads element 2.
  std::int64_t own_history() const { return b.flush_info.ghist[b.flush_info.gclock & 3].pat; }
  bool debug() const { return pattern_debug(bru, st); }

  // The first entry of the segment with the candidate tag, or -1.
  std::int64_t find_tagged() {
    for (std::int64_t n = 0; n < kCandidates; ++n)
      if (entries()[n].tag == b.a && in_segment(entries()[n])) return n;
    return -1;
  }

  // The entry of the segment that passes `keep` with the highest `value`
  // (the highest entry number on equal values), or -1.
  template <class Keep, class Value>
  std::int64_t best(Keep keep, Value value) {
    std::int64_t found = -1;
    for (std::int64_t n = 0; n < kCandidates; ++n) {
      const Bcctr2_tag& e = entries()[n];
      // The test of found comes first so that entries()[-1] is never read. The >= lets a later
      // entry win a tie: with values 3, 6, 6 the result is 2. Callers that want another tie-break
      // make a second pass over the entries of equal use, with xt as the value.
      if (in_segment(e) && keep(e) && (found < 0 || value(e) >= value(entries()[found]))) found = n;
    }
    return found;
  }
  template <class Set>
  void for_segment(Set set) {
    for (std::int64_t n = 0; n < kCandidates; ++n)
      if (in_segment(entries()[n])) set(entries()[n]);
  }

  // Floors at 0, so a use of 2 with a pat_decr of 3 becomes 0 and not -1. An entry at 0 that is no
  // pattern branch can be replaced.
  void decrement(Bcctr2_tag& e) const { e.use = e.use <= bru.pat_decr ? 0 : e.use - bru.pat_decr; }
  void increment(Bcctr2_tag& e) {
    // The old use is kept because the sweep over the segment also lowers this entry. With
    // bcctr_sat_op 1, a use of 7 and both steps 1, all entries of the segment drop by one, then 7
    // + 1 > 6 puts this one back at 7. The others lose ground to an entry that can rise no
    // further.
    const std::int64_t u = e.use;
    if (bru.bcctr_sat_op == 1 && u == kTopUse) for_segment([this](Bcctr2_tag& s) { decrement(s); });
    e.use = u + bru.pat_incr > kTopUse - 1 ? kTopUse : e.use + bru.pat_incr;
    // Stamps the last gain in use; the selections take the latest stamp among equally useful
    // entries, and the allocation replaces the oldest.
    e.xt = now();
  }
  void forget_history(std::int64_t n) {
    Imfo_tag& m = imfo(n);
    m.next_tgt_win = m.prev_tgt = m.prev_ghv = 0;
  }
  // The step argument lets kUseOfSelected add up use values, while the other slots count events.
  void count(int slot, std::int64_t by = 1) { st.CNT_CACHE2[slot].count += by; }
};

// The count cache's outcome for the table the prediction chose.
Bad chosen_wrong(const br_unit& bru, const inst& b, std::int64_t& w) {
  // Values 3 and 4 name the count cache that was used for the prediction; with another value there
  // is no outcome to train by.
  if (b.update_cnt_cache == 3) {
    w = bru.cnt_cache_wrong;
  } else if (b.update_cnt_cache == 4) {
    w = bru.cnt_cache2_wrong;
  } else {
    return bad_here();
  }
  // The callers split on w as 0 or 1 only, so anything else is reported here instead of falling
  // into one of their branches.
  return w == 0 || w == 1 ? Bad{} : bad_here();
}

void print_switch(const char* head, Training& u, std::int64_t k, std::int64_t n) {
  const Bcctr2_tag& e = u.entries()[n];
  std::fprintf(stderr,
               "%s num %5d segment %3d entry %5d use %3d count %8d id %9d tr %2d to iaddr %8x after %8d t %f \n", head,
               static_cast<int>(k), static_cast<int>(u.bru.b_seg), static_cast<int>(n), static_cast<int>(e.use),
               static_cast<int>(e.count), static_cast<int>(u.b.id), static_cast<int>(u.thread),
               static_cast<unsigned>(e.iaddrr),
               static_cast<int>(u.bru.bcctr_cntl[u.thread].total), pass_time());
}

void look_at_pattern_cache(Ctx c) {
  Training u(c);
  const Bcctr_cntl_tag& k = u.bru.bcctr_cntl[u.thread];
  std::fprintf(stderr, " Pattern Cache Trace %d bcctr array total %d wrong %d right %d t %f \n",
               static_cast<int>(u.thread), static_cast<int>(k.total), static_cast<int>(k.total_wr),
               static_cast<int>(k.total_rt), pass_time());
  // Prints the thread's whole table, whatever the segment.
  for (std::int64_t n = 0; n < kCandidates; ++n) {
    const Bcctr2_tag& e = u.entries()[n];
    std::fprintf(stderr, "    num %3d id %10d iaddr %8x tag %8x xt %8d tgt %8x tgt_up %8x use %4d in_pat %d ",
                 static_cast<int>(n), static_cast<int>(e.iid), static_cast<unsigned>(e.iaddrr),
                 static_cast<unsigned>(e.tag), static_cast<int>(e.xt), static_cast<unsigned>(e.tgt),
                 static_cast<unsigned>(e.tgt_up), static_cast<int>(e.use), static_cast<int>(e.in_pattern));
    std::fprintf(stderr, "    cnt %8d \n", static_cast<int>(e.count));
  }
  std::fprintf(stderr, " bcctr pattern array t %f \n", pass_time());
  for (std::int64_t n = 0; n < kPatternRows; ++n) {
    const Bcctr_pat_tag& r = u.bru.bcctr_pat[n][0];
    // A tag of 0 marks a row without a pattern; reset_pattern_br and the flip in
    // update_pattern_entry clear rows that way.
    if (r.tag == 0) continue;
    std::fprintf(stderr, "    num %8d slot %4d id %10d tag %8x trr %2d ghv %8x iaddr %8x tgt %8x tgt_up %8x use %d \n",
                 static_cast<int>(n), 0, static_cast<int>(r.iid), static_cast<unsigned>(r.tag),
                 static_cast<int>(r.trr), static_cast<unsigned>(r.ghv), static_cast<unsigned>(r.iaddr),
                 static_cast<unsigned>(r.tgt), static_cast<unsigned>(r.tgt_up), static_cast<int>(r.use));
  }
}

// An entry found for the branch holds an in_pattern above 1: the tables are
// printed and the run ends.
Task<> inconsistent(Ctx c, const char* which, std::int64_t n) {
  Training u(c);
  const Bcctr2_tag& e = u.entries()[n];
  std::fprintf(stderr, " %s id %d tr %d iaddr %8x in_pattern %8x tag %8x entry %d t %f \n", which,
               static_cast<int>(u.b.id), static_cast<int>(u.thread), static_cast<unsigned>(u.b.iaddr),
               static_cast<unsigned>(e.in_pattern), static_cast<unsigned>(e.tag), static_cast<int>(n), pass_time());
  co_await call(methods::br_unit::look_at_pattern_cache_inst, c.object);
  java_exit(pass_time());
}

// Makes entry y of the thread its pattern branch.
void reset_pattern_br(Ctx c) {
  Training u(c);
  // The entry number arrives in the branch record: periodic_selection writes b.y just before the
  // call. It is checked because it indexes the table directly.
  const std::int64_t y = u.b.y;
  if (y < 0 || y >= kCandidates) return fail_unhandled();
  Bcctr2_tag& e = u.entries()[y];
  if (u.debug())
    std::fprintf(stderr, "   Pat cache switch use %d count %d id %d tr %d to iaddr %8x in_pattern %d t %f \n",
                 static_cast<int>(e.use), static_cast<int>(e.count), static_cast<int>(u.b.id),
                 static_cast<int>(u.thread), static_cast<unsigned>(e.iaddrr), static_cast<int>(e.in_pattern),
                 pass_time());
  u.count(kUseOfSelected, e.use);
  // The choice fell on the branch that already is the pattern branch. Its history and its rows are
  // still good, so only the statistics change.
  if (e.in_pattern == 1) {
    u.count(kKept);
    return;
  }
  u.count(kNew);
  // Clears the flag in the thread's whole table, not just in one segment, so that after the next
  // step y is the one pattern branch left. The order matters, as y is among the cleared entries.
  for (std::int64_t n = 0; n < kCandidates; ++n) u.set_in_pattern(u.entries()[n], 0);
  u.set_in_pattern(e, 1);
  // Kept for the fixed-address mode: with bcctr_test_pattern on, train_mispredicted flags a new
  // entry whose address equals this one.
  u.bru.test_pattern_addr = e.iaddrr;
  if (!condition_ok(u.bru.clear_pat_cache_on_change)) return;
  // The rows are not held per thread, so the trr stored in each decides which are dropped; rows of
  // other threads keep their contents.
  if (u.bru.clear_pat_cache_on_change == 1)
    for (auto& row : u.bru.bcctr_pat)
      if (row[0].trr == u.thread) row[0].valid = row[0].tag = 0;
  u.forget_history(y);
}

// Trains the pattern row of the branch's previous target and history.
void update_pattern_entry(Ctx c) {
  Training u(c);
  inst& b = u.b;
  br_unit& bru = u.bru;
  // Looks for an entry that is tagged for the branch, in its segment and flagged as pattern
  // branch. Other candidates have no business in the pattern table and end the method here. The
  // tag in b.a must have been set before; update_pattern_cache does so.
  std::int64_t n = 0;
  while (n < kCandidates && !(u.entries()[n].tag == b.a && u.in_segment(u.entries()[n]) &&
                              u.entries()[n].in_pattern == 1))
    ++n;
  if (n == kCandidates) return;
  if (u.debug())
    std::fprintf(stderr, "   access pattern cache id %d tr %d iaddr %8x br index %d t %f \n", static_cast<int>(b.id),
                 static_cast<int>(u.thread), static_cast<unsigned>(b.iaddr), static_cast<int>(n), pass_time());
  const std::int64_t prev_tgt = b.guess_info.prev_tgt;
  // Without a previous target there is nothing to form the row's key from.
  if (prev_tgt == 0) return;
  const std::int64_t ghv =
      bru.bcctr_self_predict_pat == 1 && bru.bcctr_use_my_ghv == 1 ? u.own_history() : b.guess_info.prev_ghv;
  Bad bad;
  const std::int64_t key = pattern_key(bru, prev_tgt, ghv, bad);
  if (bad) return stop_at(bad);
  // The mask acts as a remainder only for a power of two. Were kPatternRows 512, key 0x1234 would
  // go to row 0x34. Different keys can share a row, which is why the whole key is stored as its
  // tag.
  const std::int64_t index = key & (kPatternRows - 1);
  Bcctr_pat_tag& r = bru.bcctr_pat[index][0];
  const bool wrong = b.branch_wrong == 1;
  auto flip_print = [&](const char* what) {
    if (u.debug())
      std::fprintf(stderr, "  %s id %9d tr %2d iaddr %8x index %5d to pattn t %f \n", what, static_cast<int>(b.id),
                   static_cast<int>(u.thread), static_cast<unsigned>(b.iaddr), static_cast<int>(index), pass_time());
  };
  if (!condition_ok(bru.hybrid_pattern_count_cache)) return;
  // In hybrid mode a filled row with pat_or_cc 0 is not yet a pattern row. Right predictions leave
  // it alone; mispredictions wear its use down to pat_or_cc_repl_use, and the next one flips it.
  // With a limit of 1 and a use of 3, two mispredictions bring it to 1 and the third flips it.
  if (bru.hybrid_pattern_count_cache == 1 && r.pat_or_cc == 0 && r.iaddr != 0) {
    if (!wrong) return;
    if (r.use > bru.pat_or_cc_repl_use) {
      if (r.use > 0) r.use -= 1;
      u.st.PAT_CACHE[7].count += 1;
      flip_print("FLIPd");
      return;
    }
    u.st.PAT_CACHE[8].count += 1;
    // Set to exactly the replacement limit, so that the row passes the use test in the allocation
    // below and can be filled by this same branch, provided the lookup finds no match for it.
    r.use = bru.bcctr_replace_pat;
    r.pat_or_cc = 1;
    r.tag = 0;
    r.valid = 1;
    flip_print("FLIP ");
  }
  auto row_print = [&](const char* what) {
    if (!u.debug()) return;
    std::fprintf(stderr, " %s id %8d tr %d iaddr %8x prev_tgt %8x prev_ghv %8x ", what, static_cast<int>(b.id),
                 static_cast<int>(u.thread), static_cast<unsigned>(b.iaddr), static_cast<unsigned>(prev_tgt),
                 static_cast<unsigned>(ghv));
    std::fprintf(stderr, " tagp %8x index %8x slot %4d target %8x use %d t %f \n", static_cast<unsigned>(key),
                 static_cast<unsigned>(index), 0, static_cast<unsigned>(r.tgt), static_cast<int>(r.use),
                 pass_time());
  };
  if (pattern_row(bru, key) != nullptr) {
    std::int64_t w = 0;
    if (Bad bad_w = chosen_wrong(bru, b, w)) return stop_at(bad_w);
    // Use follows the two cases in which the tables differ in worth. Count cache right but branch
    // mispredicted lowers it; count cache wrong but branch predicted right raises it. When both
    // were right or both wrong, the row taught nothing and its use stays.
    if (w == 0 && wrong) {
      if (r.use > 0) r.use -= 1;
      // Mode 1 takes the new target only in this losing case. Mode 2, further down, takes it
      // whenever the pattern cache itself was wrong, whatever the count cache did.
      if (bru.bcctr_pat_change_tgt == 1) {
        r.tgt = b.target_addr;
        r.tgt_up = b.target_addr_up;
      }
    } else if (w == 1 && !wrong && r.use < kTopUse) {
      r.use += 1;
    }
    if (u.debug()) {
      std::fprintf(stderr, " Pat upd id %8d tr %d iaddr %8x prev_tgt %8x prev_ghv %8x tagp %8x index %8x slot %4d ",
                   static_cast<int>(b.id), static_cast<int>(u.thread), static_cast<unsigned>(b.iaddr),
                   static_cast<unsigned>(prev_tgt), static_cast<unsigned>(ghv), static_cast<unsigned>(key),
                   static_cast<unsigned>(index), 0);
      std::fprintf(stderr, " target %8x use %d t %f \n", static_cast<unsigned>(r.tgt), static_cast<int>(r.use),
                   pass_time());
    }
    // Comes after the trace output, so in mode 2 the trace shows the target that the row held
    // before this update.
    if (bru.bcctr_pat_change_tgt == 2 && bru.pat_cache_wrong == 1) {
      r.tgt = b.target_addr;
      r.tgt_up = b.target_addr_up;
    }
    return;
  }
  if (!condition_ok(bru.bcctr_replace_pat_cg)) return;
  // With bcctr_replace_pat_cg at 1 right predictions may allocate as well; otherwise a
  // misprediction is needed.
  const bool allowed = bru.bcctr_replace_pat_cg == 1 || wrong;
  if (!allowed) return;
  // A row in use defends itself by its counter. With a bcctr_replace_pat of 1, a new row at 4 is
  // lowered to 3, 2 and 1 by three misses, and the fourth replaces it.
  if (r.use <= bru.bcctr_replace_pat) {
    // Filled by position, so the order must follow the fields of Bcctr_pat_tag. The thread comes
    // from bcctr_trace, which still holds the branch's own thread when a shared cache has set
    // b.trace to 0.
    r = {1, key, b.id, bru.bcctr_trace, u.own_history(), b.iaddr, b.target_addr, b.target_addr_up, kNewUse, 1};
    row_print("Pat add");
  } else {
    r.use -= 1;
    row_print("Pat dcr");
  }
}

// The periodic choice of the thread's pattern branch: one, or
// bcctr_select_num per segment.
Task<> periodic_selection(Ctx c) {
  Training u(c);
  br_unit& bru = u.bru;
  // With two or more segments each segment runs on its own period, otherwise the thread does.
  const std::int64_t total = bru.bcctr_segment < 2 ? bru.bcctr_cntl[u.thread].total : bru.bcctr_seg[bru.b_seg].total;
  // Goes on at totals such as 100 and 200; at 101 it leaves the current choice alone.
  if (total % kSelectionPeriod != 0) co_return;
  // In the fixed-address mode the pattern branch is given by test_pattern_addr, and a selection
  // would override it.
  if (co_await truth(bru.bcctr_test_pattern)) co_return;
  const auto use = [](const Bcctr2_tag& e) { return e.use; };
  const auto counted = [](const Bcctr2_tag& e) { return e.count; };
  const auto last_use = [](const Bcctr2_tag& e) { return e.xt; };
  const auto chosen_use = [](const Bcctr2_tag& e) { return e.use > kChosenAbove; };
  const auto any = [](const Bcctr2_tag&) { return true; };
  // The mark is set by train_mispredicted, so this passes entries whose branch was mispredicted
  // since the mark was last cleared. It has nothing to do with wrong-path instruction ids.
  const auto wrong_path = [](const Bcctr2_tag& e) { return e.last_wg == 1; };
  const auto no_pattern = [&u](Bcctr2_tag& e) { u.set_in_pattern(e, 0); };
  if (bru.bcctr_select_num == 1) {
    std::int64_t y = -1;
    const bool by_count = co_await truth(bru.bcctr_pattern_select);
    if (by_count) {
      // Takes the entry with the highest count, but only among those whose use is above 2, so a
      // frequent but easily predicted branch is not chosen.
      y = u.best(chosen_use, counted);
    } else {
      // Finds the highest use first, then the latest stamp among the entries that share it. With
      // uses 5, 6, 6 and stamps 90, 40, 70, z is 6 and the third entry wins; the stamp of 90 does
      // not count.
      const std::int64_t m = u.best(any, use);
      // No entry belongs to the segment, so there is nothing to choose or to clear.
      if (m < 0) co_return;
      const std::int64_t z = u.entries()[m].use;
      if (z > kChosenAbove) {
        y = u.best([z](const Bcctr2_tag& e) { return e.use == z; }, last_use);
      } else if (co_await truth(bru.bcctr_chose_any_wg)) {
        // No entry is useful enough, so the setting allows the mispredicted entry with the latest
        // stamp instead.
        y = u.best(wrong_path, last_use);
      }
      u.b.z = z;
    }
    if (y >= 0) {
      u.count(kSelected);
      // The argument of reset_pattern_br; it has to be in place before the call.
      u.b.y = y;
      co_await call(methods::br_unit::reset_pattern_br_inst, c.object);
    } else {
      // Nothing qualified, so the segment gives up the pattern branch it had.
      u.for_segment(no_pattern);
    }
    // Counts start again only when they drive the choice, so that each period is judged by its own
    // branches.
    if (by_count) u.for_segment([](Bcctr2_tag& e) { e.count = 0; });
    co_return;
  }
  const std::int64_t t = now();
  // The current pattern branches get a stamp one step ahead of the clock before their flags are
  // cleared, so the loop below can still tell them apart. At time 500 they carry 501, and a chosen
  // entry with 501 counts as kept and holds on to its history. Swapping the two sweeps would lose
  // that knowledge.
  u.for_segment([t](Bcctr2_tag& e) {
    if (e.in_pattern == 1) e.xt = t + 1;
  });
  u.for_segment(no_pattern);
  const bool by_count = co_await truth(bru.bcctr_pattern_select);
  const bool any_wg = co_await truth(bru.bcctr_chose_any_wg);
  for (bru.xx = bru.bcctr_select_num; bru.xx >= 1; --bru.xx) {
    // Leaves out entries flagged in an earlier round, so each round of this choice finds a
    // different one, in falling order of count or use.
    const auto free_chosen = [](const Bcctr2_tag& e) { return e.use > kChosenAbove && e.in_pattern == 0; };
    std::int64_t y = by_count ? u.best(free_chosen, counted) : u.best(free_chosen, use);
    if (y < 0 && !by_count && any_wg) y = u.best(wrong_path, last_use);
    if (y < 0) continue;
    Bcctr2_tag& e = u.entries()[y];
    u.set_in_pattern(e, 1);
    u.count(kSelected);
    bru.test_pattern_addr = e.iaddrr;
    if (e.xt == t + 1) {
      u.count(kKept);
    } else {
      u.count(kNew);
      // Only an entry that was not a pattern branch before starts without history.
      u.forget_history(y);
    }
    u.count(kUseOfSelected, e.use);
    if (u.debug()) print_switch("  SSS", u, bru.xx, y);
  }
  // Both the counts and the misprediction marks begin anew for the next period.
  u.for_segment([](Bcctr2_tag& e) { e.count = e.last_wg = 0; });
}

// The dynamic choice at every update: a pattern branch of each number whose
// use has fallen below bcctr_cont_pat_cache gives way to the most useful
// other entry.
void dynamic_selection(Training& u) {
  br_unit& bru = u.bru;
  const auto free_entry = [](const Bcctr2_tag& e) { return e.in_pattern == 0; };
  const auto use = [](const Bcctr2_tag& e) { return e.use; };
  const auto last_use = [](const Bcctr2_tag& e) { return e.xt; };
  for (bru.xx = bru.bcctr_select_num; bru.xx >= 1; --bru.xx) {
    const std::int64_t k = bru.xx;
    std::int64_t p = 0;
    // The entry's num tells which of the numbered pattern branches it is, so each number is kept
    // or replaced independently of the others.
    while (p < kCandidates && !(u.entries()[p].num == k && u.in_segment(u.entries()[p]) &&
                                u.entries()[p].in_pattern == 1))
      ++p;
    const bool has_pattern = p < kCandidates;
    if (has_pattern && u.entries()[p].use >= bru.bcctr_cont_pat_cache) {
      u.count(kKept);
      continue;
    }
    const std::int64_t best = u.best(free_entry, use);
    // A weak pattern branch is replaced only by an entry that has proved useful. With a
    // bcctr_cont_pat_cache of 3 and a pattern branch at use 2, a free entry at 5 takes over; if
    // the best free entry is at 2, the old one stays.
    if (best < 0 || u.entries()[best].use <= kChosenAbove) continue;
    const std::int64_t z = u.entries()[best].use;
    u.b.z = z;
    const std::int64_t n =
        has_pattern ? u.best([z](const Bcctr2_tag& e) { return e.in_pattern == 0 && e.use == z; }, last_use)
                    : u.best([z](const Bcctr2_tag& e) { return e.use == z; }, last_use);
    Bcctr2_tag& e = u.entries()[n];
    u.set_in_pattern(e, 1);
    // Links the entry to its number; without it the search at the next update would not find this
    // pattern branch.
    e.num = k;
    u.count(kNew);
    u.forget_history(n);
    // When a pattern branch was found, the new entry was searched among unflagged ones, so p and n
    // differ and clearing p cannot undo the choice.
    if (has_pattern) u.set_in_pattern(u.entries()[p], 0);
    if (u.debug()) print_switch("   Pat cache switch", u, k, n);
  }
}

// A mispredicted branch: its entry is trained, or it takes the oldest free
// entry of its segment.
Task<> train_mispredicted(Ctx c, std::int64_t w) {
  Training u(c);
  inst& b = u.b;
  br_unit& bru = u.bru;
  const std::int64_t rules = bru.bcctr_conf_update_alg;
  const std::int64_t n = u.find_tagged();
  if (n < 0) {
    // A victim must be no pattern branch and have use 0. The negated stamp turns the highest value
    // into the oldest entry: stamps 30, 10, 20 give -30, -10, -20, and the second entry is taken.
    const std::int64_t v = u.best([](const Bcctr2_tag& e) { return e.in_pattern == 0 && e.use == 0; },
                                  [](const Bcctr2_tag& e) { return -e.xt; });
    if (v < 0) {
      if (u.debug())
        std::fprintf(stderr, " no diff cache entry id %d tr %d iaddr %8x seg %8x tag %8x t %f \n",
                     static_cast<int>(b.id), static_cast<int>(u.thread), static_cast<unsigned>(b.iaddr),
                     static_cast<unsigned>(bru.b_seg), static_cast<unsigned>(b.a), pass_time());
      // With no victim the branch goes unrecorded, but all entries other than pattern branches
      // age. With a pat_decr of 1, an entry at use 2 that gains nothing in between is free after
      // two such failures, so a full segment opens up in time.
      u.for_segment([&u](Bcctr2_tag& e) {
        if (e.in_pattern == 0) u.decrement(e);
      });
      co_return;
    }
    Bcctr2_tag& e = u.entries()[v];
    e.tag = b.a;
    e.iid = b.id;
    e.iaddrr = b.iaddr;
    e.xt = now();
    e.tgt = b.target_addr;
    e.tgt_up = b.target_addr_up;
    e.use = kNewUse;
    // Goes through set_in_pattern like every other write of the flag, so that the kept answer of
    // the fetch prediction follows the new owner of the entry.
    u.set_in_pattern(e, 0);
    e.count = 1;
    e.last_wg = 1;
    if (u.debug())
      std::fprintf(stderr, " got diff cache id %d tr %d iaddr %8x seg %8x tag %8x entry %d t %f \n",
                   static_cast<int>(b.id), static_cast<int>(u.thread), static_cast<unsigned>(b.iaddr),
                   static_cast<unsigned>(bru.b_seg), static_cast<unsigned>(b.a), static_cast<int>(v), pass_time());
    // In the fixed-address mode no selection will flag the entry, so this is where it becomes a
    // pattern branch.
    if (co_await truth(bru.bcctr_test_pattern) && e.iaddrr == bru.test_pattern_addr) u.set_in_pattern(e, 1);
    co_return;
  }
  Bcctr2_tag& e = u.entries()[n];
  if (e.in_pattern > 1) co_await kernel::call<&inconsistent>(c.object, "IN_PATTERN0", n);
  e.last_wg = 1;
  e.count += 1;
  if (e.in_pattern != 1) {
    // For a mere candidate a misprediction is a gain: a branch that is hard to predict is worth
    // pattern handling. Rule set 1 has already trained the entry in update_pattern_cache and must
    // not do so twice.
    if (rules != 1) u.increment(e);
    co_return;
  }
  if (rules != 1) {
    // The pattern branch gains when the count cache was wrong and the pattern cache right. If both
    // were wrong its use stays as it is.
    if (w == 1) {
      if (bru.pat_cache_wrong == 0) u.increment(e);
    } else {
      u.decrement(e);
      if (bru.pat_cache_wrong != 1)
        std::fprintf(stderr, " id %d tr %d cc right, pat not wrong, but wrong together? t %f \n",
                     static_cast<int>(b.id), static_cast<int>(u.thread), pass_time());
      if (bru.pat_cache_wrong == 0) u.increment(e);
    }
  }
  Imfo_tag& m = u.imfo(n);
  // The executed target and the branch's own history become the starting point for the next
  // prediction of this pattern branch, replacing what was recorded before the misprediction.
  m.prev_tgt = b.target_addr;
  m.prev_ghv = u.own_history();
  if (co_await truth(bru.pat_cache_predict_on_flush)) {
    // Hands the entry number to predict_next_branch, which receives only the branch record.
    b.x = n;
    co_await call(methods::br_unit::predict_next_branch_inst_inst, c.object);
  } else {
    // Without a new prediction the old next target must not remain, as it was derived from the
    // path that proved wrong.
    m.next_tgt_win = m.next_tgt = m.next_tgt_up = 0;
  }
  if (u.debug())
    std::fprintf(stderr, " FLUSH test branch id %d tr %d reset prev_tgt %8x prev_ghv %8x t %f \n",
                 static_cast<int>(b.id), static_cast<int>(u.thread), static_cast<unsigned>(m.prev_tgt),
                 static_cast<unsigned>(m.prev_ghv), pass_time());
}

// A correctly predicted branch, rule sets 0 and 2.
Task<> train_predicted(Ctx c, std::int64_t w) {
  Training u(c);
  const std::int64_t n = u.find_tagged();
  // Only mispredictions allocate, so a rightly predicted branch that is unknown leaves no trace.
  if (n < 0) co_return;
  Bcctr2_tag& e = u.entries()[n];
  if (e.in_pattern > 1) co_await kernel::call<&inconsistent>(c.object, "IN_PATTERN1", n);
  e.count += 1;
  if (e.in_pattern != 1) {
    // The mirror of train_mispredicted: a candidate that is predicted well without pattern
    // handling loses use.
    u.decrement(e);
    co_return;
  }
  // Count cache wrong, branch right: the case in which pattern handling pays.
  if (w == 1) {
    u.increment(e);
    co_return;
  }
  // Here the count cache was right. If the pattern cache was right too, only rule set 2 lowers the
  // use; if it was wrong, rule sets 0 and 2 both do; value 2 leaves the use unchanged.
  switch (u.bru.pat_cache_wrong) {
    case 0:
      if (u.bru.bcctr_conf_update_alg == 2) u.decrement(e);
      break;
    case 1:
      u.decrement(e);
      break;
    case 2:
      break;
    default:
      co_await unhandled_value();
  }
}

// Runs one executed branch through the training in a fixed order: the gate, the count cache's
// outcome, the totals, tag and segment, the candidate's use, the pattern row and last the
// selection. The steps pass their arguments through the branch record and the unit, so each relies
// on what the earlier ones left there.
Task<> update_pattern_cache(Ctx c) {
  Training u(c);
  inst& b = u.b;
  br_unit& bru = u.bru;
  stat_& st = u.st;
  if (bru.bcctr_select_num < 1) {
    std::fprintf(stderr, "ERROR: bcctr_select_num is %lld; the pattern-branch selection needs at least 1\n",
                 static_cast<long long>(bru.bcctr_select_num));
    java_exit(pass_time());
  }
  Bad bad;
  const Gate gate = wrong_path_gate(bru, st, b.id, b.trace, bad);
  if (bad) co_await fail_at(bad);
  if (gate == Gate::hold_noted && u.debug())
    std::fprintf(stderr, " pattern cache wg avoid update id %d tr %d  t %f \n", static_cast<int>(b.id),
                 static_cast<int>(b.trace), pass_time());
  // A held branch leaves before anything is counted or trained.
  if (gate != Gate::pass) co_return;
  co_await call(methods::ifetch_unit::cnt_cache_outcome_inst, bru.traces[b.trace].ifu);
  // Saves the branch's own thread before a shared cache turns b.trace into 0; the tag is formed
  // with it, and the last step restores b.trace from it.
  bru.bcctr_trace = b.trace;
  const bool shared = co_await truth(bru.shared_pattern_cache);
  // Written to the record itself because the methods called below take their thread from it; all
  // threads then train the table of thread 0.
  if (shared) b.trace = 0;
  u.thread = b.trace;
  if (b.branch_wrong != 0 && b.branch_wrong != 1) co_await unhandled_value();
  const std::int64_t rules = bru.bcctr_conf_update_alg;
  if (rules < 0 || rules > 2) co_await unhandled_value();
  Bcctr_cntl_tag& k = bru.bcctr_cntl[u.thread];
  k.total += 1;
  (b.branch_wrong == 1 ? k.total_wr : k.total_rt) += 1;

  // Statistics for the first flagged entry with the branch's address, whatever its segment. Only
  // ids below kWrongPath enter the counts, and pat_cache_wrong is checked first because it is used
  // as an index.
  for (std::int64_t n = 0; n < kCandidates; ++n) {
    const Bcctr2_tag& e = u.entries()[n];
    if (e.iaddrr != b.iaddr || e.in_pattern != 1) continue;
    if (b.id < kWrongPath) {
      if (bru.pat_cache_wrong < 0 || bru.pat_cache_wrong > 2) co_await unhandled_value();
      st.pat[u.thread][bru.pat_cache_wrong][bru.cnt_cache_wrong][bru.cnt_cache2_wrong].count += 1;
    }
    if (u.debug()) {
      const Guess_info_tag& gi = b.guess_info;
      std::fprintf(stderr, " EXE pattern branch id %d tr %d wrong %d tgt %8x real_tgt %8x cnt %d cnt2 %d pat %d %f ",
                   static_cast<int>(b.id), static_cast<int>(u.thread), static_cast<int>(b.branch_wrong),
                   static_cast<unsigned>(gi.target_addr), static_cast<unsigned>(b.target_addr),
                   static_cast<int>(bru.cnt_cache_wrong), static_cast<int>(bru.cnt_cache2_wrong),
                   static_cast<int>(bru.pat_cache_wrong), pass_time());
      std::fprintf(stderr, " EXE iaddr %8x tgtp %8x tgt1 %8x tgt2 %8x update_cnt_cache %d ",
                   static_cast<unsigned>(b.iaddr), static_cast<unsigned>(gi.target_addrp),
                   static_cast<unsigned>(gi.target_addr1), static_cast<unsigned>(gi.target_addr2),
                   static_cast<int>(b.update_cnt_cache));
      std::fprintf(stderr, " entry %3d seg %3d \n", static_cast<int>(n), static_cast<int>(e.seg));
    }
    break;
  }

  // Tag and segment must stand before find_tagged can be used, and they are needed by all the
  // training that follows.
  b.a = candidate_tag(bru, b.iaddr, bru.bcctr_trace);
  branch_segment(bru, st, b, bad);
  if (bad) co_await fail_at(bad);
  std::int64_t w = 0;
  if (Bad bad_w = chosen_wrong(bru, b, w)) co_await fail_at(bad_w);
  // Rule set 1 trains by the count cache alone, up when it was wrong and down when it was right,
  // whether or not the branch was mispredicted. It runs before the allocation, so an entry created
  // by this branch keeps its start value of 4.
  if (rules == 1) {
    const std::int64_t n = u.find_tagged();
    if (n >= 0) w == 1 ? u.increment(u.entries()[n]) : u.decrement(u.entries()[n]);
  }
  if (b.branch_wrong == 1)
    co_await kernel::call<&train_mispredicted>(c.object, w);
  else if (rules != 1)
    co_await kernel::call<&train_predicted>(c.object, w);
  // Comes before the selection, so the row is trained for the pattern branch that was in force
  // until now and not for one this update is about to choose.
  co_await call(methods::br_unit::update_pattern_entry_inst, c.object);
  if (bru.dynamic_bcctr_pat != 0)
    dynamic_selection(u);
  else
    co_await kernel::call<&periodic_selection>(c.object);
  if (shared) b.trace = bru.bcctr_trace;
}

// The methods are registered as a side effect of initialising this constant. The && works from
// left to right and would stop at the first registration that returns false.
const bool defined = define_method<&update_pattern_cache>(methods::br_unit::update_pattern_cache_inst) &&
                     define_method<&update_pattern_entry>(methods::br_unit::update_pattern_entry_inst) &&
                     define_method<&reset_pattern_br>(methods::br_unit::reset_pattern_br_inst) &&
                     define_method<&look_at_pattern_cache>(methods::br_unit::look_at_pattern_cache_inst);

}  // namespace
}  // namespace model
