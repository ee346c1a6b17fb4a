// Whether a thread's next dispatch group may share the thread's last
// completion-table entry (a merge), and the dump of the table.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/gct.hpp"

namespace model {

namespace dispatch {

std::int64_t weighted_non_branches(const Grup_tag& g, stat_& st) {
  const std::int64_t sum = g.has_cr_logicals + g.fx_issues + g.fp_issues + g.all_noops;
  if constexpr (kFourThreads) return sum;
  st.tempx = 3;
  // Integer division rounds up: a sum of 4 gives 6 / 3 * 3 = 6, while 0 and 3 stay as they are.
  return (sum + 2) / 3 * 3;
}

void print_gct_list(const mapper& map, const inst& op) {
  std::fprintf(stderr, " gct list for id %d trace %d at t = %f \n", w(op.id), w(op.trace), kernel::pass_time());
  for (std::int64_t k = 0; k < static_cast<std::int64_t>(std::size(map.cmpl)); ++k) {
    const Cmpl_tag& e = map.cmpl[k];
    // Entries that are not valid are printed too, with whatever they last held. The slots figure
    // covers only the first sub-group, so a merged entry shows less than it uses.
    std::fprintf(stderr,
                 " num %2d valid %d trace %d id %10d readyt %8d  dispatcht %8d slots %3d egpr %d "
                 "grup_cnt %d\n",
                 w(k), w(e.valid), w(e.trace_cmp), w(e.iid), w(e.ready_time), w(e.dispatch_time),
                 w(e.grp_number[0].slots_used), w(e.egpr), w(e.grup_cnt));
  }
  std::fprintf(stderr, "\n");
}

}  // namespace dispatch

namespace {

using namespace kernel;
using namespace dispatch;

// The merge refusals, in the order they are tested, with their counter.
enum Refusal : int { kAfterFlush, kNotValid, kNoMerge, kNoRoom, kBranches, kNonBranches, kVsxAfterBranch,
                     kCruAfterBranch, kNtcLimit, kOpForbids, kNtc };

struct RefusalLine {
  const char* text;
  int counter;
};

// Indexed by Refusal, so the rows must keep the enum's order. Some refusals share a counter: 1
// stands for both after-flush and not-valid, 8 for both NTC tests.
constexpr RefusalLine kRefusals[] = {
    {"MERGE fail; no merge after a flush", 1},   {"MERGE fail; GCT not valid", 1},
    {"MERGE fail; no_merge", 2},                 {"MERGE fail; no more room", 9},
    {"MERGE fail; too many branches", 3},        {"MERGE fail; too many non branches", 4},
    {"MERGE fail; VSX after branch", 5},         {"MERGE fail; CRU after branch", 6},
    {"MERGE FAIL NTC lim", 8},                   {"MERGE fail; call to set_gct_merege", 7},
    {"MERGE fail; NTC", 8},
};
constexpr int kPassCounter = 0;

bool cache_inhibited_load(const inst& op) {
  if (op.opcode != 31) return false;
  for (std::int64_t x : {789, 821, 853, 885})
    if (op.opcode_ext == x) return true;
  return false;
}

// Whether the operation lets its group share a completion entry.
bool set_gct_merge(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  if (!has_group_record(d)) return false;
  const inst& op = *d.op;
  // The answer is used twice: a fresh entry is closed to later merges when its first operation
  // refuses, and a group may not join an entry when its own first operation refuses. A
  // single-member mark of 1 is tolerated only with expand_type 2.
  const bool refuses = op.sub_id != 0 || op.expand_type == 1 || op.single_member_grup > 1 ||
                       (op.single_member_grup == 1 && op.expand_type != 2) || op.store_agen_for_stwcx != 0 ||
                       op.guarded != 0 || op.serialize != 0 || op.expand_seq != 1 || has(op.etype, 0x20000) ||
                       has(op.issue_flag, 0x10000) || d.group()->reg_type[6].nwrite != 0 || op.csi != 0 ||
                       cache_inhibited_load(op);
  return !refuses;
}

// The caller must first point cur_cmpl_index at the thread's last entry. Tests run in order and
// the first that fails names the refusal.
bool check_gct_merge(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  if (!has_group_record(d)) return false;
  mapper& map = *d.map;
  inst& op = *d.op;
  const Cmpl_tag& e = map.cmpl[map.cur_cmpl_index];
  const Grup_tag& g = *d.group();
  const std::int64_t now = dispatch::now();
  const auto outcome = [&](const char* text, int counter, bool pass) {
    // Only a call with op.v set is counted; allocate_gct sets it to 1 beforehand. The debug line
    // doesn't depend on it.
    d.st->GCT_MERGE[counter].count += op.v != 0 ? 1 : 0;
    if (debug(*d.st, d.st->gct_debug > 1))
      std::fprintf(stderr, "%s - id %d trace %d at %f\n", text, w(op.id), w(op.trace), pass_time());
    return pass;
  };
  const auto refuse = [&](Refusal r) { return outcome(kRefusals[r].text, kRefusals[r].counter, false); };

  Flush_tag& f = map.flush[d.t()];
  // The stop mark works once: the refusal that reads it clears it, so the thread's next group is
  // judged by the other tests.
  if (op.v != 0 && f.stop_gct_merge != 0) {
    f.stop_gct_merge = 0;
    return refuse(kAfterFlush);
  }
  if (e.valid == 0) return refuse(kNotValid);
  if (e.no_merge != 0) return refuse(kNoMerge);
  // The four-thread build registers this test in a reduced form that nothing
  // calls: every group it would test fails for room.
  if (kFourThreads || e.grup_cnt > 1) return refuse(kNoRoom);
  if (e.num_branches + g.num_branches > 2) return refuse(kBranches);
  // On a pass, merge_group adds this op.b to the entry's non-branch count, so it must survive
  // until then. With 3 in the entry, a group summing to 2 weighs 3 and fits at 6; one summing to 4
  // weighs 6 and is refused at 9.
  op.b = weighted_non_branches(g, *d.st);
  if (op.b + e.num_non_branches > 6) return refuse(kNonBranches);
  if (e.num_branches != 0 && (g.fp_issues != 0 || g.reg_type[1].nwrite != 0 || g.reg_type[7].nwrite != 0))
    return refuse(kVsxAfterBranch);
  if (e.num_branches != 0 && g.has_cr_logicals != 0) return refuse(kCruAfterBranch);
  // An entry dispatched at 10 still passes at 12 and is refused from 13 on, if its gct_pos is 3 or
  // less.
  if (e.trace_cmp == op.trace && e.valid != 0 && e.gct_pos <= 3 && e.dispatch_time + 2 < now) {
    op.b = 1;
    return refuse(kNtcLimit);
  }
  const bool allowed = test_now<methods::mapper::set_gct_merge_inst>(c.object);
  // A failed nested test also reads as false, so it leaves here uncounted; allocate_gct checks
  // failed() again.
  if (kernel::failed()) return false;
  if (!allowed) return refuse(kOpForbids);
  if (!((e.ntc == 0 || e.dispatch_time + 2 >= now) && e.valid != 0 && e.trace_cmp == op.trace))
    return refuse(kNtc);
  return outcome("MERGE pass", kPassCounter, true);
}

void print_gcts(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  print_gct_list(*d.map, *d.op);
}

const bool defined = define_method<&check_gct_merge>(methods::mapper::check_gct_merge_inst) &&
                     define_method<&set_gct_merge>(methods::mapper::set_gct_merge_inst) &&
                     define_method<&print_gcts>(methods::mapper::print_gcts_inst);

}  // namespace
}  // namespace model
