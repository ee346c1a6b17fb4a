// Records inserted by the trace feed: branches where the trace jumps or ends,
// and the touch in front of a load-and-reserve.
#include <cstdio>
#include <type_traits>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "support/rewrite/inline_text.hpp"
#include "support/rewrite/rewrite.hpp"
#include "support/threads/kept_thread_groups.hpp"

namespace rewrite {
namespace {

inline constexpr std::int64_t kBranchImage = 0x48000000;
inline constexpr std::int64_t kBranchEtype = 0x10000000;
inline constexpr std::int64_t kEndTarget = 0xFFFFFFFF;
inline constexpr std::int64_t kUnconditionalBranch = 2;
inline constexpr std::int64_t kInsertedBranchMark = 2;  // br_wrong of the completion-trace slot
inline constexpr std::int64_t kPartitionSwitchLpar = 100;
inline constexpr int kCompletionSlots = std::extent_v<decltype(model::stat_::cmpl_trace_info), 1>;
const char kInsertName[] = "insert";

// A pending first member of a two-member pair before the branch becomes a
// single-member instruction, and the branch goes 4 bytes further on.
void end_pending_pair(model::trace_read& reader) {
  model::Inst_tag& before = ring_at(reader, reader.tail_count - 1);
  if (before.expand_seq != 1 || before.expand_max != 2) return;
  std::fprintf(stderr, " found !! id %d bcp8 %d \n", static_cast<int>(before.id), static_cast<int>(before.bcp8));
  before.expand_max = 1;
  before.expand_type = 0;
  reader.next_iaddr += 4;
  reader.copy_regs_forward_type = 0;
}

// The thread's own: at the trace's end the slot holds no record read for it,
// and a stale slot's groups (0 in a first lap of the ring) would send the
// branch through another thread group's decode stages and dispatch serializer,
// ahead of its thread's older groups.
void set_thread(model::Inst_tag& r, const model::trace_read& reader) {
  r.trace = reader.trace_number;
  const thread_groups::Groups& groups = thread_groups::of(static_cast<std::uint64_t>(reader.trace_number));
  r.trace_grup = groups.grup;
  r.trace_grup_ifu = groups.ifu;
  r.trace_grup_vsx = groups.vsx;
}

void make_branch(model::Inst_tag& r, model::trace_read& reader) {
  set_thread(r, reader);
  r.iaddr = reader.next_iaddr;
  r.iaddr_b = reader.next_iaddr_b;
  r.iaddr_c = reader.next_iaddr_c;
  r.iaddr_d = reader.next_iaddr_d;
  r.raddr_a = reader.next_raddr_a;
  r.raddr_b = reader.next_raddr_b;
  r.br_type = kUnconditionalBranch;
  r.actually_taken = 1;
  r.priori = 4;
  r.branch_and_link = 0;
  r.id = reader.tail_count;
  r.arch_id = ++reader.tail_arch_count;
  r.btag = 0;
  driver::stat_object->cmpl_trace_info[reader.trace_number][r.arch_id % kCompletionSlots].br_wrong =
      kInsertedBranchMark;
  r.etype = kBranchEtype;
  r.complex = 0;
  clear_registers(r);
  set_name_text(r, kInsertName);
  set_inline_text(r, kInsertName);
  r.slot_0_op = r.noop = r.flags = r.really_a_storagen = r.not_really_a_load = r.store_agen_for_stwcx = 0;
  r.spr_usage = r.xform_string_usage = r.spr_group = r.serialize = r.single_member_grup = r.lwarx = 0;
  r.expand_type = 0;
  r.expand_seq = 1;
  r.expand_max = 1;
}

}  // namespace
}  // namespace rewrite

using namespace rewrite;

int insert_branch(model::Inst_tag* r, model::trace_read* reader) {
  ++driver::stat_object->inserted_branches[reader->trace_number].count;
  model::Inst_tag& next = ring_at(*reader, reader->tail_count + 1);
  if (reader->end_of_trace != 0) {
    r->target_addr = kernel::run_parameters.ifetch_at_end_same_page != 0 ? reader->next_iaddr : kEndTarget;
    next.id = reader->tail_count + 1;
    next.arch_id = reader->tail_arch_count + 1;
  } else {
    next = *r;
    next.br_confidence = 0;
    if (r->br_confidence != 0) {
      r->br_confidence = 0;
      r->lpar_id = kPartitionSwitchLpar;
    }
    r->image = kBranchImage;
    r->opcode = 18;
    r->opcode_ext = 0;
    r->target_addr = next.iaddr;
  }
  end_pending_pair(*reader);
  make_branch(*r, *reader);
  return 1;
}

int insert_touch_lwarx(model::Inst_tag* r, model::trace_read* reader) {
  ring_at(*reader, reader->tail_count + 1) = *r;
  r->id = reader->tail_count;
  r->arch_id = ++reader->tail_arch_count;
  r->lwarx = 1;
  r->serialize = 0;
  clear_registers(*r);
  r->expand_type = 2;
  r->expand_seq = 1;
  r->expand_max = 2;
  r->slot_0_op = kernel::run_parameters.lwarx_in_slot_0 != 0 ? 1 : 0;
  r->noop = r->flags = r->really_a_storagen = r->not_really_a_load = r->store_agen_for_stwcx = 0;
  r->spr_usage = r->xform_string_usage = r->single_member_grup = 0;
  return 1;
}
