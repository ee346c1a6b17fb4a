#include "model/mapper/waiting/fx_loop.hpp"

#include <cstdio>
#include <iterator>

#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/fx_queue.hpp"
#include "model/mapper/issue/fx_taken.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::waiting {

using namespace operands;

void add_eligible(mapper& map, const inst& op, std::int64_t n) {
  if (op.rq != 0) return;
  const bool load_store_half = op.fxu == 0 || (op.fxu == 1 && (op.issue_flag & 0x200) != 0);
  (load_store_half ? map.lsu_eligible : map.fxu_eligible) += n;
}

// An entry with a nonzero id lies on a taken position of its half, at or
// above the queue's floor: the search for one visits those positions only,
// each entry on a line of its own. An id of 0 also names every free entry,
// from position 0 on. The id, in the entry's first line, is tested first.
int queue_entry(const mapper& map, const inst& op) {
  const auto holds = [&op](const Fx_slot_tag& s) {
    return s.iid == op.id && s.trace_iss == op.trace && s.sub_iid == op.sub_id;
  };
  if (op.id == 0) return first_fx_position(map, op.fxu, holds);
  const int x = issue::first_found(issue::fx_taken(map).half[op.fxu], issue::queue_floor(map),
                                   [&](int p) { return holds(fx_entry(map, op.fxu, p)); });
  return x < issue::kFxPositions ? x : -1;
}

void check_mailbox(const mapper& map, inst& op, const char* where) {
  const Mail_tag* mail = mailbox_of(op);
  if (mail != nullptr && mail->iid == op.id && mail->trace_ml == op.trace) return;
  op.j = mail != nullptr ? mail->iid : 0;
  op.b = mail != nullptr ? mail->trace_ml : 0;
  // The mailbox's place in the statistics object's table stands for its address.
  const stat_& st = stat_of(map);
  const bool in_table = mail >= st.mail && mail < st.mail + std::size(st.mail);
  const unsigned place = in_table ? static_cast<unsigned>(mail - st.mail) : 0;
  std::fprintf(stderr, "ERROR mailbox id - %s fxu %d id %d trace %d mail points to id %d trace %d addr %08x at %f\n",
               where, as_int(op.fxu), as_int(op.id), as_int(op.trace), as_int(op.j), as_int(op.b), place, time_now());
  java_exit(time_now());
}

}  // namespace model::waiting
