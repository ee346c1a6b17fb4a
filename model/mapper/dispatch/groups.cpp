// Dispatch-group records: decode opens a thread's next record of its ring of
// 100, and each operation logs itself into the current one at the start of
// its dispatch, settling its decode slot, its member position, decode's fusion
// results and the group's counts.
#include <iterator>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/front/decode/register_writers.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/dispatch.hpp"
#include "model/mapper/dispatch/process_callees.hpp"
#include "model/mapper/dispatch/registers.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace dispatch;

constexpr std::int64_t kRecords = std::extent_v<decltype(mapper::grup), 1>;
constexpr std::int64_t kMembers = std::extent_v<decltype(Grup_tag::op)>;
constexpr std::int64_t kClearedSlots = 8;  // opening a record clears the write marks of slots 0-7 only

void assign_next_grup(Ctx c) {
  auto* map = c.self<mapper>();
  const std::int64_t t = c.data<ctrl>()->dummy;
  const std::int64_t k = (map->grup_next[t].next_grup + 1) % kRecords;
  map->grup_next[t].next_grup = k;
  map->next_grup = k;

  // ggtag, assign_time, the slot_max words, the other member words, reg[] and
  // can_decode_bypass keep what the record's last group left in them.
  Grup_tag& g = map->grup[t][k];
  g.iid = 0;
  g.ttrace = 999;
  g.tstamp = dispatch::now();
  g.number = g.loads = g.super_loads = g.stores = g.noops = g.all_noops = g.fx_issues = g.fp_issues = 0;
  for (int s = 0; s < 8; ++s) {
    g.fx_side_issues[s].count = g.fp_side_issues[s].count = 0;
    g.reg_type[s].nwrite = 0;
    g.fx_issue[s].slot = g.fx_issue[s].phantom = g.fp_issue[s].slot = g.fp_issue[s].phantom = 0;
    g.vmx_shared_issue[s].slot = g.vmx_private_issue[s].slot = 0;
    g.has_branch[s].iid = g.has_trace[s].iid = 0;
    for (int j = 0; j < kClearedSlots; ++j) g.reg_type[s].slot[j].write = 0;
  }
  g.dispatch_group_slot = 0;
  g.dispatch_group_slot_br = kFirstBranchSlot;
  g.num_branches = g.has_cr_logicals = g.num_lk_write = g.num_ct_write = 0;
  g.vmx_issue_store = g.vmx_issue_permute = g.vmx_issue_simple = g.vmx_issue_complex = g.vmx_issue_float = 0;
  g.permute = g.nopermute = g.gcts = g.seen_taken = g.guarded = g.number_in_group_arch = 0;
  for (Op_tag& m : g.op) m.iid = m.use_uniq = m.own_uniq = 0;
}

// Vector stores of opcode 31 whose vector type becomes 40.
bool vector_store_form(const inst& op) {
  if (op.opcode != 31 || !has(op.etype, 0x20)) return false;
  for (std::int64_t x : {231, 135, 167, 199, 487, 972, 716, 908})
    if (op.opcode_ext == x) return true;
  return false;
}

bool short_backward_taken_branch(const inst& op) {
  const auto from = static_cast<std::uint64_t>(op.iaddr);
  const auto to = static_cast<std::uint64_t>(op.target_addr);
  return op.br_type == 3 && from > to && op.guess_info.guess_taken == 1 && (kOneThread || from - to <= 1023) &&
         (op.image & 3) == 0;
}

// The decode-slot counters of the one-, two- and eight-thread builds follow
// the decode cycle and thread: a second thread in a cycle restarts them.
void follow_decode_cycle(mapper& map, const inst& op, std::int64_t t) {
  const std::int64_t now = dispatch::now();
  if (map.current_decode_cycle == now) {
    if (map.current_decode_trace != t) {
      map.current_decode_trace = t;
      if constexpr (!kFourThreads) {
        map.power_decode_ass_brx = 7;
        map.power_decode_ass_nonbr = 0;
      }
    }
    return;
  }
  map.current_decode_cycle = now;
  map.current_decode_double = 0;
  map.current_decode_slot_2 = 1;
  map.current_decode_trace = t;
  if constexpr (!kFourThreads) {
    map.power_decode_ass_brx = kFirstBranchSlot;
    map.power_decode_ass_nonbr = 0;
    const std::int64_t g = op.trace_grup_ifu;
    if (map.dual_dec[g].doubl != 0 && map.dual_dec[(g + 1) & 1].doubl != 0) map.current_decode_double = 1;
  }
}

bool is_branch(const inst& op) { return op.br_type > 1 || op.bcp8 == 10; }

// The record of the next op of a cracked op that is not its instruction's
// last; null for any other op.
const Inst_tag* next_cracked_op(const Dispatch& d, const inst& op) {
  if (op.expand_type != 2 || op.expand_seq == op.expand_max) return nullptr;
  auto* ring = deref<trace_read>(d.map->traces[d.t()].trace_read);
  return &(op.id > kLastTracedId ? ring->Iw : ring->I)[(op.id + 1) % kRingSize];
}

// Decode gave the op no slot of its own (issue_flag 0x200000, a no-slot op
// that is not an address generation): it takes the slot of the op before it.
bool takes_no_decode_slot(const Inst_tag& r) { return has(r.issue_flag, 0x200000); }

// The decode slot of the operation (and the counters' next values).
void assign_decode_slot(const Dispatch& d, Grup_tag& g) {
  mapper& map = *d.map;
  inst& op = *d.op;
  if constexpr (kFourThreads) {
    // The record's counters number the slots as decode counted them: an
    // address generation without a slot, or an op whose next op decode gave
    // none, leaves the counter for the op after it.
    if (is_branch(op)) {
      op.groop_slot = g.dispatch_group_slot_br++;
    } else {
      op.groop_slot = g.dispatch_group_slot;
      const Inst_tag* next = next_cracked_op(d, op);
      if (!has(op.etype, 0x20) && (next == nullptr || !takes_no_decode_slot(*next))) ++g.dispatch_group_slot;
    }
    return;
  }
  if (is_branch(op)) {
    op.groop_slot = map.power_decode_ass_brx++;
    return;
  }
  const std::int64_t position = map.power_decode_ass_nonbr;
  if (position < 0 || position >= static_cast<std::int64_t>(std::size(map.grup_slot[0])))
    index_stop(op, "grup_slot position", position);
  op.groop_slot = map.grup_slot[op.trace_grup_ifu][position].slot;
  if (has(op.etype, 0x20)) return;

  // A cracked op that is not its instruction's last shares its slot with the
  // next op when decode marked that one (issue_flag 0x200000).
  op.a = 1;
  if (const Inst_tag* next = next_cracked_op(d, op)) {
    op.b = kRingSize;
    op.c = next->issue_flag;
    if (takes_no_decode_slot(*next)) op.a = 0;
  }
  map.power_decode_ass_nonbr += op.a;

  // Without decode slot 2 the position after 1 is 3.
  if (map.current_decode_slot_2 == 0) {
    if (map.power_decode_ass_nonbr == 2) map.power_decode_ass_nonbr = 3;
    if (op.groop_slot == 2) {
      op.groop_slot = 3;
      map.power_decode_ass_nonbr = 4;
    }
  }
  if (op.groop_slot == 2 && op.slot_0_op == 1 && op.expand_seq == 1 && op.expand_type == 2 && op.sub_id == 0) {
    op.groop_slot = 3;
    map.power_decode_ass_nonbr = 4;
  }
}

// Decode's fusion result for the operation: the first entry of the thread's
// table that names it with a signature. The search runs for every op while
// fusion is on, up to the table's reach (no entry past it has a signature).
void apply_fusion(mapper& map, inst& op, std::int64_t t) {
  const decode::Writers w = decode::writers_of(map, t);
  const Regs_written_tag* table = w.table;
  for (std::int64_t x = 0; x < w.end(); ++x) {
    const Regs_written_tag& e = table[x];
    if (e.iid != op.id || e.noop_sig == 0) continue;
    op.x = x;
    const std::int64_t s = e.noop_sig;
    if (s > 100) {
      op.norm_store_forward = s;
      return;
    }
    if (has(s, 1)) {
      op.reg_read_A = op.reg_read_B = op.reg_read_C = op.reg_write_A = op.reg_write_B = kNoRegisterField;
      op.noop = 1;
    }
    if (has(s, 2)) {
      op.a = e.new_read;
      op.b = e.new_write;
      if (op.reg_read_B < kNoRegister)
        op.reg_read_C = e.new_read;
      else
        op.reg_read_B = e.new_read;
      op.norm_store_forward = 99;
      op.reg_write_B = e.new_write;
    }
    if (has(s, 4)) op.issue_flag |= 0x4000;
    return;
  }
}

std::int64_t vector_type(const inst& op) {
  if (op.access == 2) return 4;
  if (has(op.etype, 0x800)) return 5;
  if (has(op.etype, 0x40)) return 2;
  if (has(op.etype, 0x400)) return 3;
  if (!has(op.etype, 0x4000)) return 1;
  return 7;
}

// A store-quadword address op stands for 8 bytes more than its half. A piece
// of a misaligned store's expansion (sub_id set) keeps the range the
// expansion cut at its page end: widened, the half at a page's last
// doubleword would cross the page again and flush its store for ever.
bool widens_quadword_address(const inst& op) {
  return !kFourThreads && op.opcode == 62 && op.opcode_ext == 2 && has(op.etype, 0x20) && op.sub_id == 0;
}

}  // namespace

void log_grup_properties(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  mapper& map = *d.map;
  inst& op = *d.op;
  const std::int64_t t = d.t();
  const std::int64_t now = dispatch::now();

  if (map.nop_dcbts != 0 && op.dcbt != 0) {
    op.dcbt = 0;
    op.access = 0;
    ++d.st->FDCP[153].count;
    if (debug(*d.st, d.st->issue_debug != 0))
      std::fprintf(stderr, "id %d trace %d disable DCBT at %f\n", w(op.id), w(t), pass_time());
  }
  op.cycle_decode = now;
  if (map.backward_br_next_inst != 0 && map.backward_br_next_inst < op.id) {
    op.issue_flag |= 0x1000;  // a loop starts here
    map.backward_br_next_inst = 0;
  }
  if (widens_quadword_address(op)) op.addr_end += 8;
  if (short_backward_taken_branch(op)) map.backward_br_next_inst = op.id;
  if (op.id == map.flush[t].decode_undo_bcp8 && op.bcp8 == 10) {
    if (kScrollPrints) std::fprintf(stderr, " resolve bcp8 10 id %d undoing t %f \n", w(op.id), pass_time());
    op.br_type = 3;
    op.bcp8 = 12;
  }

  map.next_grup = map.grup_next[t].next_grup;
  Grup_tag& g = map.grup[t][map.next_grup];
  d.point(op.my_grup, &g);
  g.last_int_op_id = op.id;
  g.last_seq_num = op.expand_seq;
  g.last_max_num = op.expand_max;
  op.super_load = 0;
  if (g.number == 0) {
    g.ttrace = t;
    g.ggtag = op.gtag;
    g.iid = op.id;
  }

  follow_decode_cycle(map, op, t);
  if (!kFourThreads && has(op.etype, 0x10000)) op.etype |= 0x20000;
  assign_decode_slot(d, g);

  const std::int64_t y = g.number;
  if (y >= kMembers) index_stop(op, "group member", y);
  op.y = op.op_number = y;
  Op_tag& m = g.op[y];
  m.use_uniq = m.own_uniq = 0;
  for (Op_reg_tag& r : m.reg) r.use = r.rea_d = 0;
  m.lkct_write = 0;
  m.slot = op.groop_slot;
  ++g.number;
  if (op.expand_seq == 1) ++g.number_in_group_arch;
  if (g.has_trace[t].iid == 0) g.has_trace[t].iid = op.id;

  switch (op.complex) {
    case 4: case 5: case 10: case 11: case 17: case 18: {
      std::int64_t& window = d.st->decoder[t].div_pri_t;
      if (now > window + 32)
        window = now + 4;
      else if (now > window)
        window = now;
      break;
    }
    default:
      break;
  }

  auto* ring = deref<trace_read>(map.traces[t].trace_read);
  Inst_tag& slot = ring->I[op.id % kRingSize];
  op.ftag = slot.ftag;
  slot.ftag = 0;

  if (map.fuse_any != 0) apply_fusion(map, op, t);

  if (op.noop != 0) {
    ++g.all_noops;
    m.noop = 1;
    if (op.expand_seq == 1 && op.expand_type == 0) ++g.noops;
    if (op.groop_slot < 0 || op.groop_slot >= static_cast<std::int64_t>(std::size(g.reg)))
      index_stop(op, "group decode slot", op.groop_slot);
    g.reg[op.groop_slot].swap = 0;
    return;
  }

  m.noop = 0;
  if (op.access == 1) {
    ++g.loads;
    run_now<methods::L1Dcache::identify_guarded_inst>(map.dcache);
  } else if (op.access != 0 && op.access != 2) {
    fail_unhandled();
    return;
  }
  if (op.super_load != 0) ++g.super_loads;
  if (unit_class(op) == 8 && (op.really_a_storagen == 1 || has(op.etype, 0x20) || has(op.etype, 0x20000))) {
    ++g.stores;
    op.uses_a_srq = 1;
    run_now<methods::L1Dcache::identify_guarded_inst>(map.dcache);
  } else {
    op.uses_a_srq = 0;
  }

  m.etype = op.etype;
  m.access = op.access;
  m.iid = op.id;
  m.expand_seq = op.expand_seq;
  m.trace_op = op.trace;
  m.trace_grup_op = op.trace_grup;
  m.trace_grup_vsx_op = op.trace_grup_vsx;
  for (std::int64_t v : {op.reg_write_A, op.reg_write_B, op.reg_write_C}) {
    if (v < 0 || v >= kNoRegister) continue;
    const std::int64_t k = group_class(v);
    op.reg = k;
    if (k == 3) {
      if (v == 300 || v == 350) ++g.num_lk_write;
      if (v == 301 || v == 351) ++g.num_ct_write;
      if (v == 300 || v == 350 || v == 301 || v == 351) m.lkct_write = g.num_lk_write + g.num_ct_write;
    }
    ++g.reg_type[k].nwrite;
    m.reg[k].use = 1;
    if (op.groop_slot < 0 || op.groop_slot >= static_cast<std::int64_t>(std::size(g.reg_type[k].slot)))
      index_stop(op, "register-class decode slot", op.groop_slot);
    g.reg_type[k].slot[op.groop_slot].write = 1;
  }

  if (op.bcp8 == 10) ++g.num_branches;
  if (op.guarded != 0) g.guarded = 1;
  if (op.br_type > 1) {
    if (op.guess_info.guess_taken == 1) g.seen_taken = 1;
    ++g.num_branches;
    g.has_branch[t].iid = op.id;
    m.br = 1;
  } else {
    m.br = 0;
  }
  if (g.seen_taken != 0) op.issue_flag |= 2;
  if (op.br_type == 0 && op.bcp8 != 10 && unit_class(op) == 1) ++g.has_cr_logicals;

  m.vmx_type = 0;
  const bool vector = has(op.etype, 0x1000000) && unit_class(op) == 0;
  if (vector) m.vmx_type = op.vmx_type = vector_type(op);
  if (vector_store_form(op) && (!vector || op.vmx_type == 1)) op.vmx_type = 40;
}

namespace {

const bool defined = define_method<&assign_next_grup>(methods::mapper::assign_next_grup_ctrl) &&
                     define_method<&log_grup_properties>(methods::mapper::log_grup_properties_inst);

}  // namespace
}  // namespace model
