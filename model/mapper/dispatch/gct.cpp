// Completion-table (GCT) allocation at dispatch: a group's first operation
// merges the group into its thread's last entry or takes a fresh one, every
// operation is entered into the entry's counts, and each group gets its own
// completion agent.
#include <cstddef>
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/host_stores.hpp"
#include "model/common/stall_counts.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/dispatch_build.hpp"
#include "model/mapper/dispatch/gct.hpp"
#include "model/mapper/dispatch/gct_sets.hpp"
#include "model/mapper/dispatch/process_callees.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace dispatch;

constexpr std::int64_t kSubGroups = std::extent_v<decltype(Cmpl_tag::count)>;
// Stall rows are chosen by an op's id mod 16 (or a fixed row below 16): the
// rows above stay as the zeroed table left them, and a fresh entry clears
// only the rows in use.
constexpr std::int64_t kStallRowsUsed = 16;
static_assert(kStallRowsUsed <= std::extent_v<decltype(Cmpl_tag::stall_reason)>);

bool sync_type(const inst& op) {
  if (op.opcode == 19) return op.opcode_ext == 150;
  if (op.opcode != 31) return false;
  for (std::int64_t x : {150, 214, 598, 854, 566})
    if (op.opcode_ext == x) return true;
  return false;
}

bool fpscr_move(const inst& op) { return op.opcode == 63 && (op.opcode_ext == 134 || op.opcode_ext == 711); }

bool complex_op(const inst& op) { return op.complex == 4 || op.complex == 5 || op.complex > 9; }

bool store_like(const inst& op) { return has(op.etype, 0x20) || has(op.etype, 0x20000); }

bool last_of_instruction(const inst& op) { return op.expand_seq == op.expand_max; }

// Adds the operation to a sub-group's counts (only operations with an id count).
void count_op(Grp_number_tag& n, const inst& op) {
  if (op.id == 0) return;
  const bool storage_free_store = has(op.etype, 0x20) && op.really_a_storagen == 0;
  ++n.number_in_group;
  n.number_in_group_milli += op.expand_type == 1;
  n.number_in_group_arch += op.expand_seq == 1;
  n.number_in_group_crack += op.expand_type == 2 && op.expand_seq > 1;
  n.number_in_group_noop += op.noop != 0 && op.expand_seq > 1;
  n.number_milli += op.expand_type == 1 && op.expand_seq == 1;
  n.number_arch += op.expand_type == 0 && op.expand_seq == 1;
  n.number_crack += op.expand_type == 2 && op.expand_seq == 1 && !storage_free_store;
  n.number_dual += has(op.issue_flag, 0x2000000);
  n.number_noop += op.expand_type == 0 && op.expand_seq == 1 && op.noop != 0;
  n.slots_used += !storage_free_store;
  n.number_loads += op.access == 1 || has(op.etype, 0x20000);
}

void mark_finished_slot(Cmpl_tag& e, const inst& op) {
  Finished_tag& f = e.finished[op.op_number];
  f.done = op.id;
  f.xtime = 0;
  f.ftime = 0;
  f.cs_index = op.cmpl_sub_index;
}

void note_stall_row(Cmpl_tag& e, const inst& op) {
  Stall_reason_tag& s = e.stall_reason[op.id & 15];
  s.iid = op.id;
  s.ggtag = op.gtag;
  s.op_num = op.op_number;
}

// The group's completion agent; it sees a widened uses_a_srq when the mapper
// asks for it, the operation keeps its own.
void start_completion_agent(const Dispatch& d) {
  inst& op = *d.op;
  op.a = op.uses_a_srq;
  if (d.map->use_lsqa != 0 && (op.store_agen_for_stwcx == 1 || op.uses_a_srq == 1 || store_like(op)))
    op.uses_a_srq = 1;
  spawn(methods::mapper::completion_bb, d.map_header);
  op.uses_a_srq = op.a;
}

void print_entry_line(const Dispatch& d, const char* head, bool with_dtag) {
  const inst& op = *d.op;
  const Cmpl_tag& e = d.map->cmpl[op.cmpl_index];
  const Thread_complete_tag& done = d.map->complete[d.t()];
  std::fprintf(stderr, "%s: id %d arch %d x %d y %d gtag %d", head, w(op.id), w(op.arch_id), w(op.x),
               w(op.y), w(op.gtag));
  if (with_dtag) std::fprintf(stderr, " dtag %d", w(op.dtag));
  std::fprintf(stderr, " numg %d cnt %d", w(op.cmpl_index), w(e.count[op.cmpl_sub_index].count));
  std::fprintf(stderr, " type %8x  cur %d cmpl %d grup_cnt %d time %f \n",
               static_cast<unsigned>(op.etype), w(done.cur_gtag), w(done.cmpl_gtag), w(e.grup_cnt),
               pass_time());
}

// The operation joins the entry: every operation but the first of a fresh one.
void join_entry(const Dispatch& d) {
  mapper& map = *d.map;
  inst& op = *d.op;
  op.cmpl_index = map.cur_cmpl_index;
  Cmpl_tag& e = map.cmpl[op.cmpl_index];
  if (e.grup_cnt > 1) {
    op.op_number = e.last_op_number + 1;
    op.cmpl_sub_index = e.grup_cnt - 1;
  }
  e.last_op_number = op.op_number;
  set_stall_count(map, op.cmpl_index, op.id & 15, 1, op.dispatch_held);
  if (fpscr_move(op)) e.fpscr_modify = 1;
  mark_finished_slot(e, op);
  if (sync_type(op)) e.is_stwcx = 1;
  if (store_like(op)) e.yungst = op.id;
  if (complex_op(op)) ++e.num_complex;
  if (debug(*d.st, d.st->gct_debug != 0)) print_entry_line(d, " dispatch   ", true);
  op.y = op.cmpl_sub_index;
  const std::int64_t s = op.cmpl_sub_index;
  if (op.id <= kLastTracedId && last_of_instruction(op)) e.grp_max_id[s].iid = op.arch_id;
  count_op(e.grp_number[s], op);
  ++e.count[s].count;
  note_stall_row(e, op);
}

// The group becomes the second sub-group of the thread's last entry.
void merge_group(const Dispatch& d) {
  mapper& map = *d.map;
  inst& op = *d.op;
  const Grup_tag& g = *d.group();
  Cmpl_tag& e = map.cmpl[map.cur_cmpl_index];
  const std::int64_t s = e.grup_cnt++;
  GctSets::wrote(map, e);
  op.cmpl_sub_index = s;
  op.cmpl_index = map.cur_cmpl_index;
  e.sub_gid[s].gid = op.gtag;
  e.sub_iid[s].iid = op.id;
  e.sub_grup[s].last_int_op_id = g.last_int_op_id;
  map.prev_gtag = op.gtag;
  map.prev_trace = op.trace;
  start_completion_agent(d);
  e.last_int_op_id = g.last_int_op_id;
  e.last_seq_num = g.last_seq_num;
  e.last_max_num = g.last_max_num;
  e.num_branches += g.num_branches;
  e.num_non_branches += op.b;
  e.grp_number[s] = Grp_number_tag{};
  e.grp_number[s].number_noop = g.noops;
}

// The first free entry (not valid, its ready time reached); -1 when none.
std::int64_t free_entry(const mapper& map) {
  const std::int64_t now = dispatch::now();
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(std::size(map.cmpl)); ++i)
    if (map.cmpl[i].valid == 0 && map.cmpl[i].ready_time <= now) return i;
  return -1;
}

// The rows in use but their group tags, which a fresh entry leaves as they
// stand: a row's id and flush mark lead it, its op number and counts end it,
// so between two group tags lies one span to clear. Stores in line: the
// library's call per span costs half as many instructions again.
constexpr std::size_t kRow = sizeof(Stall_reason_tag);
constexpr std::size_t kRowHead = offsetof(Stall_reason_tag, ggtag);
constexpr std::size_t kRowTail = offsetof(Stall_reason_tag, op_num);
static_assert(offsetof(Stall_reason_tag, iid) == 0 && offsetof(Stall_reason_tag, flushed) + 8 == kRowHead &&
              kRowHead + 8 == kRowTail && offsetof(Stall_reason_tag, why) == kRowTail + 8 &&
              kRow == offsetof(Stall_reason_tag, why) + sizeof(Stall_reason_tag::why));

[[gnu::always_inline]] inline void clear_stall_rows(Cmpl_tag& e) {
  char* const rows = reinterpret_cast<char*>(e.stall_reason);
  __builtin_memset_inline(rows, 0, kRowHead);
  for (std::int64_t k = 0; k + 1 < kStallRowsUsed; ++k)
    __builtin_memset_inline(rows + k * kRow + kRowTail, 0, kRow - kRowTail + kRowHead);
  __builtin_memset_inline(rows + (kStallRowsUsed - 1) * kRow + kRowTail, 0, kRow - kRowTail);
}

// Fills the fresh entry cur_cmpl_index from the group's first operation; the
// answer of set_gct_merge opens or closes it for a merge.
void fill_fresh_entry(const Dispatch& d, bool mergeable) {
  mapper& map = *d.map;
  inst& op = *d.op;
  const Grup_tag& g = *d.group();
  const std::int64_t now = dispatch::now();
  const int t = d.t();
  Cmpl_tag& e = map.cmpl[map.cur_cmpl_index];
  for (std::int64_t s = 0; s < kSubGroups; ++s) e.sub_gid[s].gid = e.sub_iid[s].iid = e.count[s].count = e.grp_max_id[s].iid = 0;
  e.held_at_dispatch = op.held_at_dispatch;
  e.dispatch_time = now;
  e.valid = 1;
  e.sub_gid[0].gid = e.gid = op.gtag;
  e.sub_iid[0].iid = e.iid = op.id;
  e.trace_cmp = t;
  e.trace_grup_cmp = op.trace_grup;
  e.trace_grup_vsx_cmp = op.trace_grup_vsx;
  e.count[0].count = 1;
  e.egpr = e.ecr = e.eat_end = e.castout_needed = 0;
  e.grup_cnt = 1;
  GctSets::wrote(map, e);
  e.arch_iid = op.arch_id;
  e.first_seq_num = op.expand_seq - op.seq_mark_shift;  // the place the flush points count back from
  e.is_stwcx = sync_type(op) ? 1 : 0;
  e.no_merge = mergeable ? 0 : 1;
  e.last_op_number = op.op_number;
  e.yungst = store_like(op) ? op.id : 0;
  e.hwsync = !has(op.etype, 0x20000) ? 0 : (has(op.etype, 0x10000) || has(op.image, 0x200000)) ? 1 : 2;
  e.num_complex = complex_op(op) ? 1 : 0;
  e.all_finished_xt = 0;
  op.b = weighted_non_branches(g, *d.st);
  e.num_branches = g.num_branches;
  e.num_non_branches = op.b;
  e.grp_max_id[0].iid = op.id <= kLastTracedId && last_of_instruction(op) ? op.arch_id : op.arch_id - 1;
  e.fpscr_modify = fpscr_move(op) ? 1 : 0;
  e.grp_number[0] = Grp_number_tag{};
  count_op(e.grp_number[0], op);
  e.sub_grup[0].last_int_op_id = e.last_int_op_id = g.last_int_op_id;
  e.last_seq_num = g.last_seq_num;
  e.last_max_num = g.last_max_num;
  if (op.trace == g.ttrace) ++d.st->cmpl_q_used;
  Flush_tag& f = map.flush[t];
  ++f.gct_used;
  f.dispatch[now % 5].xt = now;
  for (Finished_tag& r : e.finished) r.done = r.pmu_r = 0;
  for (Stagen_tag& r : e.stagen) {
    r.issue = 0;
    r.srq = 100000;
  }
  run_for_host_stores<&clear_stall_rows>(e);
  clear_stall_row_marks(map, map.cur_cmpl_index);
  for (Link_stack_tag& r : e.link_stack) r.LK_stack_ptr = r.LK_stack_addr_restore = 0;
  mark_finished_slot(e, op);
  set_stall_count(map, map.cur_cmpl_index, op.id & 15, 1, op.dispatch_held);
  note_stall_row(e, op);
  op.cmpl_index = map.cur_cmpl_index;
  map.prev_gtag = op.gtag;
  map.prev_trace = op.trace;
}

// A predicted-taken branch, or the last op of an instruction in the last
// word of a 128-byte block, closes an effective-address-table entry.
void close_eat_entry(const Dispatch& d) {
  inst& op = *d.op;
  op.x = (op.br_type > 1 && op.guess_info.guess_taken == 1) ||
                 (last_of_instruction(op) && ((op.iaddr >> 2) & 0x1F) == 0x1F)
             ? 1
             : 0;
  if (op.x == 1) ++d.map->cmpl[op.cmpl_index].eat_end;
}

// The fresh entry i for a new group: set_gct_merge opens or closes it for a
// merge, and the group's completion agent starts.
void allocate_fresh(Ctx c, std::int64_t i) {
  const Dispatch d(c.object, c.agent_data);
  mapper& map = *d.map;
  stat_& st = *d.st;
  map.cur_cmpl_index = i;
  const bool mergeable = test_now<methods::mapper::set_gct_merge_inst>(c.object);
  if (failed()) return;
  fill_fresh_entry(d, mergeable);
  start_completion_agent(d);
  if (debug(st, st.gct_debug != 0)) {
    print_entry_line(d, " dispatch gct", true);
    if (st.gct_debug > 1) run_now<methods::mapper::print_gcts_inst>(c.object);
  }
  map.last_cmpl_index[d.t()] = {map.cur_cmpl_index, d.op->gtag};
  close_eat_entry(d);
}

}  // namespace

// False for a new group that finds no free entry once its merge test has
// refused it: the dispatch then waits for an entry (await_free_entry).
bool allocate_gct(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  if (!has_group_record(d)) return false;
  mapper& map = *d.map;
  inst& op = *d.op;
  stat_& st = *d.st;
  const int t = d.t();

  const bool continues = map.prev_gtag == op.gtag && map.prev_trace == op.trace;
  op.x = continues ? 0 : 1;
  if (continues) op.y = 1;
  op.cmpl_sub_index = 0;
  if (continues) {
    join_entry(d);
    close_eat_entry(d);
    return true;
  }
  L1Dcache& dc = *d.dcache();
  dc.load_q_used_init = dc.load_q_used;
  dc.store_q_used_init = dc.store_q_used;
  st.thread_dispatched = st.last_thread_dispatched = t + 1;
  if (map.flush[t].gct_used == 0) map.complete[t].last_cmpl_time = dispatch::now();
  bool merged = false;
  if constexpr (kBuild.gct_merge) {
    map.cur_cmpl_index = map.last_cmpl_index[t].id;
    op.v = 1;
    merged = test_now<methods::mapper::check_gct_merge_inst>(c.object);
    if (failed()) return false;
  }
  if (merged) {
    merge_group(d);
    if (debug(st, st.gct_debug > 1)) {
      print_entry_line(d, " MERGED dispatch gct", false);
      run_now<methods::mapper::print_gcts_inst>(c.object);
    }
    op_milestone(706, op);
    join_entry(d);
    close_eat_entry(d);
    return true;
  }
  if constexpr (kBuild.gct_merge) map.cmpl[map.last_cmpl_index[t].id].no_merge = 1;
  op.cmpl_sub_index = 0;
  const std::int64_t i = free_entry(map);
  if (i < 0) {
    if constexpr (!kBuild.gct_merge) {
      std::fprintf(stderr, "ERROR: no free gct? - id %d trace %d at %f\n", w(op.id), w(op.trace), pass_time());
      stop_run();
    }
    return false;
  }
  allocate_fresh(c, i);
  return !failed();
}

namespace {

const bool defined = define_method<&allocate_gct>(methods::mapper::allocate_gct_inst);

}  // namespace

namespace dispatch {

Task<> await_free_entry(Ctx c) {
  const mapper& map = *c.self<mapper>();
  std::int64_t i = -1;
  while (i < 0) {
    co_await wait_for(1);
    i = free_entry(map);
  }
  co_await kernel::call<&allocate_fresh>(c.object, i);
}

}  // namespace dispatch
}  // namespace model
