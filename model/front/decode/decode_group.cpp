// The per-instruction half of a thread's decode cycle: each instruction of
// the current fetch-group buffer gets its completion-trace slot, its group
// flags and counts and its dispatch agent; then decode advances to the next
// slot or buffer, and the decode side's own group ends or the group-formation
// rules decide whether the next instruction joins.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/front/decode/decode_callees.hpp"
#include "model/front/decode/decode_cycle.hpp"
#include "model/front/decode/expansion.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/built_calls.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::decode {
namespace {

using namespace kernel;

// Group-end reasons written here.
inline constexpr std::int64_t kBypassBoundary = 5;
inline constexpr std::int64_t kSpanningBuffers = 7;
inline constexpr std::int64_t kGhostQuad = 12;
inline constexpr std::int64_t kQuadWordsUsed = 13;

inline constexpr int kCmplTraceSlots = static_cast<int>(std::extent_v<decltype(stat_::cmpl_trace_info), 1>);
inline constexpr int kBcp8Rows = static_cast<int>(std::extent_v<decltype(stat_::bcp8), 1>);
inline constexpr int kBcp8GroupEnds = 6;  // column of the bc+8 statistics: a group ended at a converted branch

// The misaligned-expansion kind by the record's lsdx 0 to 5.
inline constexpr std::int64_t kMisalignedKind[] = {1, 2, 3, 5, 7, 9};

enum class Claim { kTaken, kHeld, kBadBranchType };


// The completion-trace slot of an instruction (arch_id mod 600 of the
// thread's ring) takes the instruction's translation and branch data.
Claim claim_cmpl_slot(stat_& st, std::int64_t t, const Decode_buf_save0_tag& b, const Inst_tag& i) {
  Cmpl_trace_info_tag& s = st.cmpl_trace_info[t][i.arch_id % kCmplTraceSlots];
  if (s.arch_id != 0 && s.arch_id != i.arch_id) return Claim::kHeld;
  std::int64_t kind = 0;
  switch (i.br_type) {
    case 0: case 1: kind = 0; break;
    case 2: case 3: kind = 1; break;
    case 4: case 5: case 6: case 7: kind = 2; break;
    default: return Claim::kBadBranchType;
  }
  if (i.branch_and_link != 0) kind = 3;
  s.arch_id = i.arch_id;
  if (s.i_data_src == 0) s.i_data_src = b.i_data_src;
  if (s.i_trans_src == 0) s.i_trans_src = b.i_trans_src;
  if (s.ipage_size == 0) s.ipage_size = b.ipage_size;
  s.iaddr_rpn_a = i.iaddr_rpn_a;
  s.iaddr_rpn_b = i.iaddr_rpn_b;
  s.daddr_rpn_a = i.daddr_rpn_a;
  s.daddr_rpn_b = i.daddr_rpn_b;
  s.raddr_a = i.raddr_a;
  s.raddr_b = i.raddr_b;
  if (i.expand_seq == 1) s.image = i.image;
  s.br_type = kind;
  return Claim::kTaken;
}

[[noreturn]] void cmpl_slot_held(const stat_& st, std::int64_t t, const Inst_tag& i) {
  const Cmpl_trace_info_tag& s = st.cmpl_trace_info[t][i.arch_id % kCmplTraceSlots];
  std::fprintf(stderr, "CMPL_BUFFER not free - found arch_id %d image %08x I am arch_id %d trace %d time %f \n",
               static_cast<int>(s.arch_id), static_cast<unsigned>(s.image), static_cast<int>(i.arch_id),
               static_cast<int>(t), pass_time());
  java_exit(pass_time());
}

// Whether slot s completes a quad word of the buffer: 1 or 0, -1 for a
// layout (duble) the decode side does not know.
int completes_quad_word(const Decode_buf_save0_tag& b, std::int64_t s) {
  switch (b.duble) {
    case 0: case 1: case 3: return s % 4 == 3;
    case 2: return ring_index(s - start_slot(b), 4) == 3;
    default: return -1;
  }
}

// The slot at which the buffer ends, by its layout; -1 for an unknown one.
std::int64_t end_slot_of(ifetch_unit& u, const Decode_buf_save0_tag& b) {
  switch (b.duble) {
    case 0: return u.total_sectors * 8;
    case 1: u.total_sectors = 2; return 16;
    case 2: return start_slot(b) + 8;
    case 3: return 12;
    default: return -1;
  }
}

// A predicted-taken or BTAC branch in the first quad word of the fetch.
int branch_in_first_quad_word(const ifetch_unit& u, const Decode_buf_save0_tag& b) {
  switch (b.duble) {
    case 0: case 1: return u.decode_slot_ptr - 1 <= 3;
    case 2: return u.decode_slot_ptr - 1 - start_slot(b) <= 3;
    case 3: return u.decode_slot_ptr <= 8;
    default: return -1;
  }
}

// Group flags and the single-member and precise-flush marks of a decoded
// instruction; false for an spr_group outside the three counts.
bool mark_group_flags(ifetch_unit& u, mapper& map, Inst_tag& i) {
  const auto now = static_cast<std::int64_t>(cycle());
  i.gtag = u.bb_count;
  map.last_decode_grup_time = now;
  map.t_g_d[u.tr_grup_num].last_decode_grup_time = now;
  if (i.br_type > 1) u.last_decode_branch_time = now;
  if (i.spr_usage == 1) {
    if (i.spr_group < 0 || i.spr_group > 2) return false;
    u.spr_reader_in_group[i.spr_group].count += 1;
  }
  if (i.lwarx == 2 || i.lwarx == 4) u.end_group_on_lwarx = 1;
  if (bit(i.etype, 16)) u.isync_in_group = 1;
  if (i.id != 0) u.actual_number_in_group += 1;
  if (map.flush[u.trace_if].decode_single_inst != 0) {
    i.single_member_grup = i.single_member_grup == 0 ? 2 : 3;
    u.decoded_a_sig_last = 1;
  } else {
    u.decoded_a_sig_last = 0;
  }
  if (!wrong_path(i.id) && i.single_member_grup == 1) {
    i.issue_flag |= 0x8000;
    trace_read& tr = ring_of(u);
    for (std::int64_t k = 1; k < i.expand_max && k < kMaxMembers; ++k) {
      Inst_tag& member = tr.I[(i.id + k) % ring::kSlots];
      if (member.arch_id != i.arch_id) break;
      member.issue_flag |= 0x8000;
    }
  }
  if (u.cosk_precise_flush_xt != 0 && slot_of(i.iaddr) == u.cosk_precise_flush_num) i.issue_flag |= 0x10000;
  return true;
}

// The group and cycle counts of a decoded instruction; false for a branch
// whose predicted direction is neither 0 nor 1.
bool count_instruction(ifetch_unit& u, mapper& map, const Inst_tag& i) {
  if (!(i.expand_type == 2 && bit(i.etype, 5))) {  // such a crack is counted by its expander, member by member
    u.decodes_this_cycle += 1;
    map.decodes_this_cycle += 1;
    u.instrs_this_cycle += 1;
    if (i.expand_type == 2) u.cracked_this_cycle += 1;
  }
  if (i.slot_0_op != 0) u.slot0_per_grup += 1;
  const bool branch = counted_branch(i);
  if (branch) {
    u.brus_per_grup += 1;
    map.brus_per_grup += 1;
    if (i.guess_info.guess_taken == 1)
      u.brus_tak_per_grup += 1;
    else if (i.guess_info.guess_taken != 0)
      return false;
  }
  if (i.bcp8 == 10) {  // a converted bc+8 also takes a fixed-point slot
    u.decodes_this_cycle += 1;
    map.decodes_this_cycle += 1;
    u.fxus_per_grup += 1;
    map.flush[u.trace_if].decode_undo_bcp8 = 0;
  }
  if (writes_link_or_count(i)) {
    u.brlc_per_grup += 1;
    map.brlc_per_grup += 1;
    if (i.br_type == 0) {
      u.brlc_per_grup_nonbr += 1;
      map.brlc_per_grup_nonbr += 1;
    } else {
      u.brlc_per_grup_br += 1;
      map.brlc_per_grup_br += 1;
      if (i.reg_write_A == 300 || i.reg_write_B == 300) {
        u.brl_per_grup += 1;
        map.brl_per_grup += 1;
      }
    }
  }
  switch (unit_class(i.etype)) {
    case 2: u.fpus_per_grup += 1; break;
    case 4: u.fxus_per_grup += 1; break;
    case 8: u.lsus_per_grup += 1; break;
    case 0: if (!branch) u.vmxs_per_grup += 1; break;
    default: break;
  }
  return true;
}

// Starts the agent that releases one decoded quad word.
void release_quad_word(Header* unit) { spawn(methods::ifetch_unit::count_quad_word_done_ctrl, unit); }

void quad_word_decoded(ifetch_unit& u, Decode_buf_save0_tag& b, Header* unit) {
  b.quartets_used -= 1;
  u.quartets_in_use -= 1;
  u.quad_word_done += 1;
  release_quad_word(unit);
}

// The decode side's own group ends once two quad words were used in the cycle,
// or one with the cache-line release deferred to this cycle; true when the
// group ends.
bool quad_words_end_group(ifetch_unit& u, mapper& map) {
  if (u.quad_word_done > 1) {
    u.decode_break_group_id = 0;
    u.grup_end = kQuadWordsUsed;
    return true;
  }
  if (u.quad_word_done == 1 && u.defer_clb_release_t == static_cast<std::int64_t>(cycle())) {
    map.flush[u.trace_if].decode_single_inst = 0;
    u.spanning_clbs = 0;
    u.defer_clb_release = 0;
    u.grup_end = kQuadWordsUsed;
    return true;
  }
  return false;
}

// The instruction takes more than one op: cracked, millicoded or a converted
// bc+8, but not a two-way crack of a cracked member.
bool expands(const Inst_tag& i) {
  return (i.expand_max > 1 || i.bcp8 == 10) && !(i.expand_max == 2 && bit(i.etype, 5));
}

// The debug lines of a misaligned access's expansion: issue_debug not 0 and a
// cycle strictly inside the print window, in the builds with scroll prints.
void print_misaligned(const stat_& st, const ifetch_unit& u, const Inst_tag& i) {
  const auto now = static_cast<std::int64_t>(cycle());
  if (!kScrollPrints || st.issue_debug == 0 || now <= st.scroll_begin2 || now >= st.scroll_end2) return;
  std::fprintf(stderr, " expand_moi id %d trace %d arch %d seq %d ", static_cast<int>(i.id),
               static_cast<int>(i.trace), static_cast<int>(i.arch_id), static_cast<int>(i.expand_seq));
  std::fprintf(stderr, " lsdx %d expand_misalligned %d \n", static_cast<int>(i.lsdx),
               static_cast<int>(u.expand_misalligned));
}

}  // namespace

std::int64_t decode_group(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  auto* st = deref<stat_>(u->stat_);
  auto* map = deref<mapper>(u->mapper);
  trace_read& tr = ring_of(*u);
  const std::int64_t t = u->trace_if;
  const auto now = static_cast<std::int64_t>(cycle());
  constexpr auto kCycleEnds = static_cast<std::int64_t>(AfterGroup::kCycleEnds);
  for (;;) {
    Decode_buf_save0_tag& b = current_buffer(*u);
    if (u->decode_slot_ptr < 0 || u->decode_slot_ptr > 15) return stop_here();
    Inst_tag& i = b.inst[u->decode_slot_ptr];

    if (st->write_cmpl_trace_mode != 0 && i.id > 0 && !wrong_path(i.id)) {
      const Claim claim = claim_cmpl_slot(*st, t, b, i);
      if (claim == Claim::kHeld) cmpl_slot_held(*st, t, i);
      if (claim == Claim::kBadBranchType) return stop_here();
    }
    u->little_endian_penalty = 0;
    if (i.expand_moi != 0) {
      if (i.lsdx < 0 || i.lsdx > 5) return stop_here();
      u->expand_misalligned = i.expand_type == 2 && i.lsdx == 3 ? 1 : kMisalignedKind[i.lsdx];
      print_misaligned(*st, *u, i);
      i.expand_moi = 0;
      ring_record(tr, i.id).expand_moi = 0;
      i.expand_type = 1;  // expanded as a millicoded instruction
    }

    if (i.expand_type == 1) {  // a millicoded instruction stalls, then its expansion starts
      st->POWER_UCODE_START += 1;
      if (u->decode_milli_restart != 0) {
        u->decode_milli_ptr = u->decode_milli_restart;
        u->decode_milli_restart = 0;
      } else {
        u->decode_milli_ptr = i.id;
      }
      if (b.idu_bypassed == 4) b.idu_bypassed = 3;
      const int complete = completes_quad_word(b, u->decode_slot_ptr);
      if (complete < 0) return stop_here();
      if (complete == 1) quad_word_decoded(*u, b, c.object);
      u->decode_state = 2;
      u->first_milli = 1;
      u->milli_stalls = 3;
      st->decoder[t].milli = 1;
      st->decoder[t].milli_start_time = now;
      if (map->last_decode_milli_time == map->last_decode_grup_time) {
        const std::int64_t valid_for = now - b.valid_time;
        u->milli_stalls = valid_for <= 2 ? 3 - valid_for : u->grps_per_milli > 2 ? 2 : 1;
      }
      u->milli_stalls += u->little_endian_penalty;
      return u->decodes_this_cycle > 0 ? kCycleEnds : static_cast<std::int64_t>(AfterGroup::kMillicode);
    }

    if (u->tr_grup_num < 0 || u->tr_grup_num > 1) return stop_here();
    if (!mark_group_flags(*u, *map, i)) return stop_here();
    if (i.noop != 2) {  // a no-op of kind 2 keeps its slot but is not dispatched
      point(d->inst_2, *d, i, c.object);
      if (kRules.counts_register_reads) {
        run_built_here<methods::ifetch_unit::reg_read_count_ctrl, &reg_read_count>(c);
        if (kernel::failed()) return 0;
      }
      if (i.bcp8 >= 1 && i.bcp8 <= 9 && map->flush[t].decode_undo_bcp8 != 0) {
        run_now<methods::ifetch_unit::undo_bcp8_shadow_ctrl>(u->moi);
        if (kernel::failed()) return 0;
      }
      spawn_dispatch(u->mapper, i);
      u->formed_grup_this_t = now;
      u->formed_grup_this_t_slot = u->decode_slot_ptr;
      if (u->assigned_next_grup == 0) {
        d->dummy = t;
        run_now<methods::mapper::assign_next_grup_ctrl>(u->mapper);
        if (kernel::failed()) return 0;
        st->decoder[t].formed_grup_time = now;
        u->assigned_next_grup = 1;
      }
      if (!count_instruction(*u, *map, i)) return stop_here();
      d->abcd = i.id;
      if (i.expand_type == 2) {
        u->k = i.expand_max;
        u->m = i.id;
        if (wrong_path(i.id))
          run_now<methods::ifetch_unit::wrong_path_cracked_ctrl>(c.object);
        else
          run_now<methods::ifetch_unit::correct_path_cracked_ctrl>(c.object);
        if (kernel::failed()) return 0;
      }
    }
    if (map->fuse_any != 0) {
      point(d->inst_2, *d, i, c.object);
      run_built_here<methods::ifetch_unit::log_depend_regs_ctrl, &log_depend_regs>(c);
      if (kernel::failed()) return 0;
    }

    const std::int64_t left = u->decode_slot_ptr;
    u->decode_slot_ptr += 1;
    const int complete = completes_quad_word(b, left);
    if (complete < 0) return stop_here();
    if (complete == 1) quad_word_decoded(*u, b, c.object);
    u->end_slot = end_slot_of(*u, b);
    if (u->end_slot < 0) return stop_here();
    point(d->inst_1, *d, i, c.object);
    const bool finished = (i.iaddr == b.br_addr && b.guess_taken != 0) || u->decode_slot_ptr == u->end_slot;

    if (!finished) {
      if (u->decode_slot_ptr > 15) return stop_here();
      Inst_tag& next = b.inst[u->decode_slot_ptr];
      point(d->inst_2, *d, next, c.object);
      if (quad_words_end_group(*u, *map)) {
        u->decode_state = 1;
        return kCycleEnds;
      }
      // The next instruction's expansion fields are read only for a bypassed
      // buffer (the group rules read the lines they need themselves).
      if (b.idu_bypassed == 1 && (u->decodes_this_cycle > 1 || u->brus_per_grup > 0 || expands(next))) {
        b.idu_bypassed = 2;
        u->decode_state = 1;
        u->grup_end = kBypassBoundary;
        return kCycleEnds;
      }
      if (b.idu_bypassed == 4 && b.idu_bypassed_t == now) {
        b.idu_bypassed = 3;
        u->dwyn_idu_bypassed_t = now;
        u->decode_state = 1;
        u->grup_end = kBypassBoundary;
        return kCycleEnds;
      }
      const bool ends = test_built_here<methods::ifetch_unit::grup_formation_ctrl, &grup_formation>(c, c.object);
      if (kernel::failed()) return 0;
      if (ends) {
        u->decode_state = 1;
        return kCycleEnds;
      }
      if (u->decode_slot_ptr == 4) u->spanning_clbs = 1;
      continue;
    }

    // The buffer is finished and goes back to fetch.
    b.used = 0;
    u->single_branch_mode = 0;
    if (st->write_cmpl_trace_mode != 0) b.i_data_src = b.i_trans_src = 0;
    u->quartets_in_use -= b.quartets_used;
    b.valid_time = 0;
    if (b.guess_taken != 0 && slot_of(b.br_addr) < u->decode_slot_ptr &&
        (u->spanning_clbs == 1 || (u->decode_slot_ptr - 1 > 3 && u->decode_slot_ptr - u->instrs_this_cycle <= 3)))
      u->spanning_clbs = 2;
    if (b.quartets_used != 0) {
      release_quad_word(c.object);
      b.quartets_used = 0;
    }
    if (b.btac_redirect != 0 && b.bht_redirected == 0 && b.btac_clb == 1) {
      const int first_quad = branch_in_first_quad_word(*u, b);
      if (first_quad < 0) return stop_here();
      if (first_quad == 1) {
        u->spanning_clbs = 2;
        release_quad_word(c.object);
      }
    }
    u->decode_count += 1;
    u->decode_state = 0;
    Decode_buf_save0_tag& following = current_buffer(*u);
    u->decode_slot_ptr = start_slot(following);
    if (quad_words_end_group(*u, *map)) return kCycleEnds;
    if (u->spanning_clbs == 2) {
      map->flush[t].decode_single_inst = 0;
      u->spanning_clbs = 0;
      u->grup_end = kSpanningBuffers;
      return kCycleEnds;
    }
    if (!decodable(*u, following, now)) {
      const bool ghost = test_now<methods::ifetch_unit::look_for_ghost_quad_ctrl>(c.object);
      if (kernel::failed()) return 0;
      if (ghost) {
        u->ghost_quad[now % 10].xt = now;
        u->ghost_quad[(now + 1) % 10].xt = now + 1;
      }
      map->flush[t].decode_single_inst = 0;
      u->grup_end = kGhostQuad;
      if (i.bcp8 == 10 && i.id > 0 && !wrong_path(i.id) && i.val2 >= 0 && i.val2 < kBcp8Rows)
        st->bcp8[(i.image & 0xfffc) == 8 ? 0 : 1][i.val2][kBcp8GroupEnds].count += 1;
      return kCycleEnds;
    }
    point(d->inst_2, *d, following.inst[u->decode_slot_ptr], c.object);
    const bool ends = test_built_here<methods::ifetch_unit::grup_formation_ctrl, &grup_formation>(c, c.object);
    if (kernel::failed() || ends) return kCycleEnds;
    u->spanning_clbs = 1;
  }
}

}  // namespace model::decode
