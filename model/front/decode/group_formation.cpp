// Dispatch-group formation: after each decoded instruction (inst_1) the rules
// decide whether the next one (inst_2) joins the group; a group end records
// its reason in grup_end.
#include "kernel/method.hpp"
#include "model/front/decode/decode_callees.hpp"
#include "model/front/decode/register_writers.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/built_calls.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace decode;

// Group-end reasons written here.
enum GroupEnd : std::int64_t {
  kSingleOrCut = 1,     // single-instruction mode, precise-flush point, decode-cache miss
  kSingleMember = 2,
  kSlotZero = 4,        // two-way cracked pair or slot-0 operation
  kWidth = 5,           // also: the next instruction's targets do not fit the writer table
  kBranchCount = 6,
  kTakenOrLink = 7,
  kNonBranchSlots = 8,
  kBranchClass = 9,     // branch-class and link/count-writer rules
  kCrackedFit = 10,
  kSerialise = 11,
  kRegisterReads = 15,
};

// Lines are 128 bytes and instructions 4, so only the last word of a line crosses: 0x7c gives 0
// against 1, 0x78 gives 0 against 0.
bool crosses_line(const Inst_tag& last) { return (last.iaddr >> 7) != ((last.iaddr + 4) >> 7); }

}  // namespace

// True ends the group before next. False lets next join, or follows a run error, which
// kernel::failed() tells apart. The first matching rule decides, so the order of the tests fixes
// which reason lands in grup_end. The dummy fields are scratch shared with the sub-calls and hold
// a value only until the next step that writes them.
bool grup_formation(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  auto* map = deref<mapper>(u->mapper);
  const auto* st = deref<stat_>(u->stat_);
  Inst_tag* last = record_at(d->inst_1);
  Inst_tag* next = record_at(d->inst_2);
  if (last == nullptr || next == nullptr) return stop_here();
  const std::int64_t t = u->trace_if;
  const auto end = [u](std::int64_t code) {
    u->grup_end = code;
    return true;
  };

  if (u->decode_cache_active == 2 && wrong_path(next->id)) {
    d->dummy1 = next->iaddr;
    d->dummy2 = u->decode_cache_path;
    d->dummy3 = next->id;
    spawn(methods::ifetch_unit::missed_decode_cache_ctrl, c.object);
    return end(kSingleOrCut);
  }
  Flush_tag& flush = map->flush[t];
  // While this is set the group ends after one instruction, until the next address is 16-byte
  // aligned: 0x108 gives 2 and keeps the mode, 0x110 gives 0 and clears it.
  if (flush.decode_single_inst != 0) {
    d->x = (next->iaddr >> 2) & 3;
    if (d->x == 0) flush.decode_single_inst = 0;  // the next instruction starts a quad word
    return end(kSingleOrCut);
  }
  if (u->cosk_precise_flush_xt != 0) {
    d->dummy1 = last->id;
    d->dummy4 = t;
    // The instruction in the marked slot stands alone: the group ends before it here, with the
    // flush still armed, and after it in the next test, which disarms it.
    if (slot_of(next->iaddr) == u->cosk_precise_flush_num) {
      if (next->single_member_grup == 0) next->single_member_grup = 2;
      next->issue_flag |= 0x10000;
      return end(kSingleOrCut);
    }
    if (slot_of(last->iaddr) == u->cosk_precise_flush_num) {
      u->cosk_precise_flush_xt = 0;
      return end(kSingleOrCut);
    }
    // Until that slot is reached, a group also ends after a branch or at a line's last word, and
    // the instruction opening the next group carries the 0x10000 flag.
    if (last->br_type != 0 || crosses_line(*last)) {
      next->issue_flag |= 0x10000;
      return end(kSingleOrCut);
    }
  }
  // A one-time break, cleared as it fires. Like the single-instruction rule below, it leaves
  // grup_end as it was.
  if (u->decode_break_group_id != 0 && next->id == u->decode_break_group_id) {
    u->decode_break_group_id = 0;
    return true;
  }
  if (u->decode_single_inst_group_id != 0) {
    // The id matches twice: as next it ends the group before it, as last it ends the group after
    // it. Only the second match clears the request, or later instructions could join it.
    if (last->id == u->decode_single_inst_group_id) {
      u->decode_single_inst_group_id = 0;
      d->dummy = last->id;
      return true;
    }
    if (next->id == u->decode_single_inst_group_id) return true;
  }
  if (next->single_member_grup != 0) return end(kSingleMember);
  if (last->single_member_grup != 0) {
    d->dummy1 = 1;
    d->dummy = last->flags;
    if (last->single_member_grup == 2) ring_record(ring_of(*u), last->id).single_member_grup = 0;
    return end(kSingleMember);
  }
  if (bit(last->flags, 27)) return end(kSingleMember);
  // State 1 only notes the pair; state 2 closes the group to everything but a branch type above 1.
  if (last->slot_0_op != 0 && last->expand_max == 2 && u->cracked_2_way == 0) u->cracked_2_way = 1;
  if (u->cracked_2_way == 2 && next->br_type <= 1) return end(kSlotZero);
  if (next->slot_0_op != 0) {
    d->abcd = 1;
    return end(kSlotZero);
  }
  // The mapper's count is shared by the threads, the unit's is its own, so a group may end short
  // of its width when another thread has used up the cycle.
  if (map->decodes_this_cycle >= kRules.cycle_limit || u->decodes_this_cycle >= kRules.group_width)
    return end(kWidth);

  const std::int64_t next_class = unit_class(next->etype);
  // Applies only once the group holds a branch. For class 8 the target's bank decides: 105 / 100
  // is 1 and 832 / 100 is 8, a floating-point and a vector register.
  if (u->brus_per_grup != 0 &&
      (bit(next->etype, 24) || next_class == 2 ||
       (next_class == 8 && (next->reg_write_A / 100 == 1 || next->reg_write_A / 100 == 8) && bit(next->etype, 4))))
    return end(kBranchClass);
  if (last->br_type == 3 && last->target_addr < last->iaddr && last->guess_info.guess_taken == 1 &&
      (last->image & 3) == 0) {
    d->dummy1 = last->id;
    d->dummy2 = last->iaddr;
    d->dummy3 = last->target_addr;
    d->dummy4 = last->image;
    return end(kBranchClass);
  }
  if (last->br_type == 4 || last->br_type == 5) return end(kBranchClass);

  // A thread with selected 2 gets twice the branch, slot and cracked-fit limits below.
  const std::int64_t width = st->decoder[t].selected == 2 ? 2 : 1;
  d->x = width;
  const bool next_branch = counted_branch(*next);
  if (next_branch && next->guess_info.guess_taken != 0 && next->guess_info.guess_taken != 1)
    return stop_here();
  if constexpr (kRules.four_thread_branch_rules) {
    if (u->brus_per_grup >= 2 * width || (u->single_branch_mode != 0 && u->brus_per_grup > 0) ||
        map->brus_per_grup >= 5)
      return end(kBranchCount);
    if (u->brus_tak_per_grup >= 2 * width) return end(kTakenOrLink);
  } else if (u->single_branch_mode != 0 || width == 2) {
    // Tested whatever next is, so at width 1 one branch closes the group even to a non-branch. In
    // the last case only a branch is turned away, and a non-branch may still follow one.
    if (u->brus_per_grup >= width || (u->single_branch_mode != 0 && u->brus_per_grup > 0) ||
        map->brus_per_grup >= 5)
      return end(kBranchCount);
    if (width == 2 && u->brus_tak_per_grup > 1) return end(kTakenOrLink);
    if (width == 1 && next_branch && next->guess_info.guess_taken == 1 && u->brus_tak_per_grup > 0)
      return end(kTakenOrLink);
  } else if (next_branch) {
    if (u->brus_per_grup > 0 || map->brus_per_grup >= 5) return end(kBranchCount);
    if (next->guess_info.guess_taken == 1 && u->brus_tak_per_grup > 0) return end(kTakenOrLink);
  }

  if (u->brl_per_grup != 0) return end(kTakenOrLink);
  d->y = u->slot2_used + u->slot5_used;
  if (d->y < 0 || d->y > 2) return stop_here();
  if (next->br_type == 0 && next->bcp8 != 10) {
    // Branches are taken out of the slot count: 5 decodes, one of slots 2 and 5 used and 2
    // branches give 5 + 1 - 2 = 4.
    d->dummy = u->decodes_this_cycle + d->y - u->brus_per_grup;
    if (d->dummy >= kRules.nonbranch_slots * width) return end(kNonBranchSlots);
  }
  if (writes_link_or_count(*next)) {
    // A link or count writer joins only below three in total, and below one among non-branches or
    // two among branches.
    if (u->brlc_per_grup >= 3) return end(kBranchClass);
    if (next->br_type == 0 && u->brlc_per_grup_nonbr >= 1) return end(kBranchClass);
    if (next->br_type != 0 && u->brlc_per_grup_br >= 2) return end(kBranchClass);
  }
  // Unit-class counts: the width rules end a group long before these.
  if (u->fxus_per_grup >= 100 || u->lsus_per_grup >= 100 || u->fpus_per_grup >= 100 || u->vmxs_per_grup >= 100 ||
      u->fpus_per_grup + u->vmxs_per_grup >= 100 || u->fxus_per_grup + u->lsus_per_grup >= 100)
    return true;

  if (next->expand_type == 2) {
    // A cracked instruction joins only if all its operations fit, so its size is weighed before
    // any is placed.
    d->dummy = u->decodes_this_cycle + d->y - u->brus_per_grup;
    if (!bit(next->etype, 5)) {
      run_now<methods::ifetch_unit::cracked_count_inst_ctrl>(c.object);
      if (kernel::failed()) return false;
      next = record_at(d->inst_2);  // the count leaves inst_2 on the last operation
      if (kRules.cracked_fit_slots * width < d->dummy1 + d->dummy ||
          kRules.cracked_fit_group * width < d->dummy1 + u->decodes_this_cycle)
        return end(kCrackedFit);
    } else {
      // Bit 5 operations take no decode slot and are deducted: expand_max 4 with cracked_stq 0,
      // after 3 decodes without branches or used slots, needs 4 + 3 - 1 = 6.
      d->u = next->cracked_stq == 0 ? 1 : 2;
      if (kRules.cracked_fit_slots * width < next->expand_max + d->dummy - d->u ||
          kRules.cracked_fit_group * width < u->decodes_this_cycle + next->expand_max - d->u)
        return end(kCrackedFit);
    }
  }

  if (bit(next->etype, 16) || bit(next->etype, 17)) return end(kSerialise);
  if (u->serializer_in_group != 0 && u->serializer_in_group != 1) return stop_here();
  if ((last->serialize != 0 && last->serialize != 1) || (next->serialize != 0 && next->serialize != 1))
    return stop_here();
  // The flag is raised only when the serializer has become last; a second one is refused whether
  // the first is last or further back.
  if (u->serializer_in_group == 1) {
    if (next->serialize == 1) return end(kSerialise);
  } else if (last->serialize == 1) {
    u->serializer_in_group = 1;
    if (next->serialize == 1) return end(kSerialise);
  }

  if constexpr (kRules.register_read_rule) {
    // The cracked count may have moved inst_2, so it returns to the buffer's entry before the
    // reads are counted. The container is the unit, which holds that buffer, not the ring.
    point(d->inst_2, *d, current_buffer(*u).inst[u->decode_slot_ptr], c.object);
    next = record_at(d->inst_2);
    run_built_here<methods::ifetch_unit::reg_read_count_inst_ctrl, &reg_read_count_inst>(c);
    if (kernel::failed()) return false;
    d->y = u->slot2_used + u->slot5_used;
    d->dummy = u->decodes_this_cycle + 1 - u->brus_per_grup;
    d->abcd = 3;
    // The count includes next: 3 decodes with 1 branch give 3. The first two non-branch operations
    // therefore never trip this rule, however many registers they read.
    if (d->dummy4 > 2 && d->dummy > 2) {
      d->dummy2 = next->id;
      u->decode_state = 1;
      return end(kRegisterReads);
    }
  }

  if (map->fuse_any != 0) {
    // The writer table lasts the decode cycle: an instruction whose targets
    // would not fit opens the next group, whose cycle starts with a free table.
    const Writers w = writers_of(*map, t);
    if (!room_for(w, writer_entries_needed(*u, *next)) && !logged(w.table, next->id))
      return end(kWidth);
    // Keeps the producer search to real entries; a look-ahead test leaves the mode at 1.
    u->test_mode = 0;
    // The answer is dropped because fusing works through the records and the writer table. It
    // comes last so that only an instruction that passed every rule is fused.
    test_built_here<methods::ifetch_unit::check_fusion_regs_ctrl, &check_fusion_regs>(c, c.object);
  }
  return false;
}

namespace {

// Started at a decode-cache miss in mode 2; what such a miss does is not
// built, so reaching it stops the run.
void missed_decode_cache(Ctx) { kernel::fail_body(15, here().value); }

// Runs at static initialisation and ties the bodies to their ids; the spawn above reaches
// missed_decode_cache only by id.
const bool defined = define_method<&grup_formation>(methods::ifetch_unit::grup_formation_ctrl) &&
                     define_method<&missed_decode_cache>(methods::ifetch_unit::missed_decode_cache_ctrl);

}  // namespace
}  // namespace model
