/*
 * Lowers the holder count of an operation's position and clears the record once the count runs
 * out. A refusal changes nothing, so foreign_position can still print the actual holder before it
 * ends the run.
 */
#include "model/mapper/issue/uniq_release.hpp"

#include <cstdio>
#include <iterator>

#include "model/mapper/issue/issue_words.hpp"
#include "model/mapper/issue/uniq_held.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::issue {
using kernel::pass_time;

namespace {

int w(std::int64_t v) { return static_cast<int>(v); }

}  // namespace

bool release_position(mapper& m, const inst& op) {
  if (op.myqpos == kNoShare) return true;
  // Comes after the kNoShare test, which would otherwise be refused here as -1.
  if (op.myqpos < 0 || op.myqpos >= static_cast<std::int64_t>(std::size(m.uniq_pos))) return false;
  Uniq_pos_tag& p = m.uniq_pos[op.myqpos];
  if (!holds_share(p, op)) return false;
  if (p.ready_time < op.y) p.ready_time = op.y;
  // A count of 2 drops to 1 and keeps iid, so the other part still matches.
  const bool last = --p.count <= 0;
  if (last) {
    p.iid = p.ttrace = 0;
    // Must follow the clearing: the bit is recomputed from iid and staged, and one left set hides
    // the position from the refill.
    note_position(m, op.myqpos);
  }
  if (issue_gate(stat_of(m)))
    std::fprintf(stderr, "id %d trace %d %s uniq_pos, ready_time %d at %f\n", w(op.id), w(op.trace),
                 last ? "clear" : "dec", w(op.y), pass_time());
  return true;
}

void foreign_position(const mapper& m, const inst& op, int rule) {
  // An out-of-range myqpos is refused too, so it has no record and prints holder 0.
  const Uniq_pos_tag* p = op.myqpos >= 0 && op.myqpos < static_cast<std::int64_t>(std::size(m.uniq_pos))
                              ? &m.uniq_pos[op.myqpos]
                              : nullptr;
  std::fprintf(stderr, "uniq_pos %d is not me%d; id %d trace %d found id %d trace %d image %08x at %f\n",
               w(op.myqpos), rule, w(op.id), w(op.trace), p ? w(p->iid) : 0, p ? w(p->ttrace) : 0,
               static_cast<unsigned>(op.image), pass_time());
  java_exit(pass_time());
}

}  // namespace model::issue
