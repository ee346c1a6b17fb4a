// The next-to-finish reject checks of a rejected operation: is it the oldest
// unfinished member of the group its thread completes next, and if so how
// often in a row has it been rejected for lack of an issue tag or of a load
// reorder queue entry.
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
namespace ids = methods::mapper;

constexpr std::uint64_t kNoMember = 4294967295u;

std::uint64_t u(std::int64_t v) { return static_cast<std::uint64_t>(v); }

// Whether the op's completion-table entry holds the group its thread
// completes next (a tag of 0 never matches).
bool holds_next_to_complete(const mapper& m, const inst& op) {
  if (op.cmpl_index < 0 || op.cmpl_index >= kGctEntries || op.trace < 0 || op.trace >= std::ssize(m.complete))
    return false;
  const std::int64_t next = m.complete[op.trace].cur_gtag;
  for (const Gid_tag& g : m.cmpl[op.cmpl_index].sub_gid)
    if (g.gid != 0 && g.gid == next) return true;
  return false;
}

// Whether the op is its thread's next to finish: the oldest unfinished
// member of its entry (the later slot of equal ids), whose slot goes to w.
// An entry without an unfinished member ends the run.
bool next_to_finish(const mapper& m, inst& op, const char* what) {
  const Cmpl_tag& e = m.cmpl[op.cmpl_index];
  std::uint64_t oldest = kNoMember;
  int chosen = -1;
  for (int s = 0; s < static_cast<int>(std::size(e.finished)); ++s) {
    const std::int64_t done = e.finished[s].done;
    if (done == 0 || u(done) > oldest) continue;
    chosen = s;
    oldest = u(done);
  }
  if (chosen < 0) {
    std::fprintf(stderr, "NO CMPL.FINSHED? %s - id %d trace %d retry_issue %d at %f\n", what, as_int(op.id),
                 as_int(op.trace), as_int(op.retry_issue), pass_time());
    java_exit(pass_time());
  }
  op.w = chosen;
  return oldest == u(op.id);
}

void check_ntf_rtag(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& op = *c.data<inst>();
  if (!holds_next_to_complete(m, op) || !next_to_finish(m, op, "irtag")) return;
  const stat_& st = stat_of(m);
  if (st.issue_rtag_debug != 0 && in_print_window(st))
    std::fprintf(stderr, "I AM NTF RTAG REJECT - id %d trace %d retry_issue %d at %f\n", as_int(op.id),
                 as_int(op.trace), as_int(op.retry_issue), pass_time());
  Last_ntf_reject_tag& r = m.last_ntf_rtag_reject[op.trace];
  if (r.iid == op.id) {
    ++r.count;
  } else {
    r.iid = op.id;
    r.count = 1;
  }
}

void check_lrq_ntf_flush(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& op = *c.data<inst>();
  if (!holds_next_to_complete(m, op) || !next_to_finish(m, op, "lrq")) return;
  Last_ntf_reject_tag& r = m.last_ntf_lrq_reject[op.trace];
  if (r.iid == op.id) {
    ++r.count;
  } else if (u(op.id) > u(r.iid)) {  // a younger op restarts the count; an older one leaves it
    r.iid = op.id;
    r.count = 1;
  }
  const stat_& st = stat_of(m);
  if (st.ltag_debug != 0 && in_print_window(st)) {
    op.w = r.iid;
    op.a = r.count;
    std::fprintf(stderr, "I AM NTF LRQ REJECT - id %d trace %d retry_issue %d ntf iid is %d count %d at %f\n",
                 as_int(op.id), as_int(op.trace), as_int(op.retry_issue), as_int(op.w), as_int(op.a), pass_time());
  }
}

const bool defined = define_method<&check_ntf_rtag>(ids::check_ntf_rtag_inst) &&
                     define_method<&check_lrq_ntf_flush>(ids::check_lrq_ntf_flush_inst);

}  // namespace
}  // namespace model
