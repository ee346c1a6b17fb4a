// The return-address stack of a thread: a taken branch to the link register
// pops its predicted target, a taken branch-and-link pushes its return
// address. One, two and eight threads keep a linked stack in a circular array
// with a top and a free pointer; four threads keep a seven-entry circular
// stack with a pending push, committed when its branch executes, and a
// top-of-stack register that follows two cycles later. A mispredicted branch
// puts the stack back as if it had been fetched with its true outcome.
#include <unistd.h>

#include <cstdio>

#include "kernel/method.hpp"
#include "model/front/branch/groups.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace branch;

constexpr std::int64_t kLinked = std::extent_v<decltype(ifetch_unit::link_stack_cosk)>;
constexpr std::int64_t kCircular = 7;
// A push collapses the stack when the free pointer has run this far above the
// top (after pops): it then overwrites the entry just above the top.
constexpr std::int64_t kCollapseDistance = kLinked == 8 ? 1 : 11;
// The top-of-stack register changes this many cycles after a push or pop.
constexpr std::int64_t kTopDelay = 2;

template <class Op>
bool returns(const Op& op) {
  return op.br_type == 4 || op.br_type == 5;
}

void flush_stderr() {
  std::fflush(stderr);
  fsync(fileno(stderr));
}

// The I-form branches the absolute-branch corrections look at.
bool i_form(const Inst_tag& in, std::int64_t aa_lk) { return in.opcode == 18 && (in.image & 3) == aa_lk; }

// With bit 0 of bla_corrections a taken absolute branch-and-link pushes
// nothing; with bit 1 neither does a relative one that is followed by an
// absolute branch without link.
bool correction_skips(ifetch_unit& ifu, ctrl& d, Decode_buf_save0_tag& g, const Inst_tag& in) {
  const std::int64_t corrections = deref<mapper>(ifu.cmpl)->bla_corrections;
  if ((corrections & 1) && i_form(in, 3)) return true;
  if (!(corrections & 2) || !i_form(in, 1)) return false;
  Inst_tag* next;
  Header* holder;
  if (in.id < kWrongPath) {
    next = &deref<trace_read>(ifu.trace_read)->I[(in.id + 1) % ring::kSlots];
    holder = ifu.trace_read.hdr;
  } else if (ifu.br_decode_ptr + 1 < kGroupSlots) {
    next = &g.inst[ifu.br_decode_ptr + 1];
    holder = header_of(&ifu);
  } else {
    return false;
  }
  ptr_assign(&d.inst_1, header_of(&d), next, holder);
  return i_form(*next, 2);
}

// Starts the delayed write of the top-of-stack register.
[[maybe_unused]] void follow_top(Ctx c, std::int64_t address) {
  auto& later = *static_cast<ctrl*>(user_part(spawn(methods::ifetch_unit::update_b_a_link_stack_ctrl, c.object)));
  later.dummy = address;
  later.dummy1 = kTopDelay;
}

// Writes the pending push into the stack entry it names.
void settle_pending(ifetch_unit& ifu) {
  Temp_stack_ruvan_tag& p = ifu.temp_stack_ruvan[0];
  if (!p.valid) return;
  Link_stack_ruvan_tag& e = ifu.link_stack_ruvan[p.lnk_stack_index % kCircular];
  e.address = p.address;
  e.iid = p.iid;
  p.valid = 0;
}

// The predicted return address; the top moves down.
void pop(Ctx c, ifetch_unit& ifu, Inst_tag& in) {
  if constexpr (CORVANE_THREADS == 4) {
    in.guess_info.target_addr = ifu.top_of_stack_address;
    const std::int64_t old_top = ifu.link_stack_index;
    Temp_stack_ruvan_tag& p = ifu.temp_stack_ruvan[0];
    if (p.valid && p.lnk_stack_index == old_top) settle_pending(ifu);
    ifu.link_stack_index = ifu.link_stack_index == 0 ? kCircular - 1 : ifu.link_stack_index - 1;
    // A branch flush of this cycle has already put the top back.
    const std::int64_t top = now() == ifu.bclr_taken_bru_flush_t ? old_top : ifu.link_stack_index;
    const std::int64_t address =
        p.valid && p.lnk_stack_index == top ? p.address : ifu.link_stack_ruvan[top % kCircular].address;
    follow_top(c, address);
  } else {
    const Link_stack_cosk_tag& top = ifu.link_stack_cosk[ifu.link_stack_index % kLinked];
    in.guess_info.target_addr = top.address;
    ifu.link_stack_index = top.prev;
  }
}

// The branch's return address becomes the top.
void push(Ctx c, ifetch_unit& ifu, const Inst_tag& in, bool tracking) {
  if constexpr (CORVANE_THREADS == 4) {
    settle_pending(ifu);
    ifu.link_stack_index = (ifu.link_stack_index + 1) % kCircular;
    ifu.temp_stack_ruvan[0] = {1, in.id, in.iaddr + 4, ifu.link_stack_index};
    ifu.temp_stack_index = 0;
    follow_top(c, in.iaddr + 4);
  } else {
    std::int64_t& top = ifu.link_stack_index;
    std::int64_t& free = ifu.free_stack_index;
    const std::int64_t distance = free + (free < top ? kLinked : 0) - top;
    if (distance > kCollapseDistance) {
      free = (top + 1) % kLinked;
      if (tracking)
        std::fprintf(stderr, " collapse      : id %10d tr %d lsp %d fsp %d \n", static_cast<int>(in.id),
                     static_cast<int>(ifu.trace_if), static_cast<int>(top), static_cast<int>(free));
    }
    Link_stack_cosk_tag& e = ifu.link_stack_cosk[free % kLinked];
    e.address = in.iaddr + 4;
    e.iid = in.id;
    e.prev = top;
    e.used = 0;
    top = free;
    free = (free + 1) % kLinked;
  }
}

bool check_branch_to_and_link(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  auto& d = *c.data<ctrl>();
  auto& st = *deref<stat_>(ifu.stat_);
  const auto& map = *deref<mapper>(ifu.cmpl);
  Decode_buf_save0_tag& g = current_group(ifu);
  Inst_tag& in = g.inst[ifu.br_decode_ptr];
  Guess_info_tag& gi = in.guess_info;
  if (in.id > kWrongPath && st.fetch_wg[ifu.trace_if][3].count == 0) return false;
  if (map.bla_corrections != 0 && correction_skips(ifu, d, g, in)) return false;
  if (in.inst_flags & 1) {
    if (!condition_ok(gi.guess_taken)) return false;
    if (gi.guess_taken == 1) ifu.pending_BHT_redirect = ifu.temp_btag;
    return true;
  }
  const bool pops = returns(in) && gi.guess_taken != 0;
  if (pops) {
    if (st.perfect_link_stack != 0)
      gi.target_addr = in.target_addr;
    else
      pop(c, ifu, in);
  }
  const bool tracking = in_track_window(map);
  const std::int64_t links = gi.guess_taken & in.branch_and_link;
  if (!condition_ok(links)) return false;
  if (links == 1) push(c, ifu, in, tracking);
  if (tracking && (returns(in) || in.branch_and_link != 0)) {
    std::fprintf(stderr, "\n");
    std::fprintf(stderr, " lk exit  predict : id %10d tr %d type %d and_link %d guess %d lsp %d fsp %d t %f \n",
                 static_cast<int>(in.id), static_cast<int>(ifu.trace_if), static_cast<int>(in.br_type),
                 static_cast<int>(in.branch_and_link), static_cast<int>(gi.guess_taken),
                 static_cast<int>(ifu.link_stack_index), static_cast<int>(ifu.free_stack_index), pass_time());
    std::fprintf(stderr, "\n");
    auto& dump = *static_cast<inst*>(user_part(spawn(methods::ifetch_unit::look_at_link_stack_inst, c.object)));
    dump.id = in.id;
    dump.iaddr = in.iaddr;
    dump.trace = in.trace;
    dump.br_type = in.br_type;
    dump.branch_and_link = in.branch_and_link;
    flush_stderr();
  }
  if (!pops) return false;
  ifu.pending_BHT_redirect = ifu.temp_btag;
  return true;
}

// Writes the new top-of-stack address (`dummy`) once its delay (`dummy1`) has
// run out, unless fetch restarts first.
Task<> update_b_a_link_stack(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  auto& d = *c.data<ctrl>();
  for (;;) {
    co_await wait_for(1);
    const std::int64_t left = d.dummy1;
    d.dummy1 = left - 1;
    const bool restart = ifu.fetch_state == 3 || ifu.fetch_state == 6 || ifu.fetch_state == 9;
    if (restart || now() == ifu.clear_clb_time) co_return;
    if (left == 1) {
      ifu.top_of_stack_address = d.dummy;
      co_return;
    }
  }
}

// An executed branch commits the pending push it made (never filled in the
// linked organisation).
void complete_br_link_stack(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  auto& b = *c.data<inst>();
  const Temp_stack_ruvan_tag& p = ifu.temp_stack_ruvan[0];
  if (p.valid == 0 || p.iid != b.id) return;
  b.y = p.lnk_stack_index;
  settle_pending(ifu);
  b.x = 0;
}

// The linked stack after a mispredicted branch: the pointers from the
// branch's fetch, then its own pop (past the entry of its true target when
// the branch unit searches for it) and push.
[[maybe_unused]] void repair_linked(ifetch_unit& ifu, inst& b) {
  const auto& bru = *deref<br_unit>(ifu.bru);
  auto& st = *deref<stat_>(ifu.stat_);
  const std::int64_t saved = ring_index(b.px_ls_index, kLinked);
  ifu.link_stack_index = b.px_ls_index;
  if (returns(b) && b.actually_taken == 1) {
    ifu.link_stack_index = ifu.link_stack_cosk[saved].prev;
    const std::int64_t y = ring_index(ifu.link_stack_index, kLinked);
    const Link_stack_cosk_tag& below = ifu.link_stack_cosk[y];
    if (bru.search_ls_for_tgt != 0 && below.address == b.target_addr && below.used == 0) {
      st.BHT_ACC[b.id >= kWrongPath ? 9 : 8].count += 1;
      ifu.link_stack_index = below.prev;
      b.a = b.px_ls_index;
      b.b = y;
    }
  }
  if (b.actually_taken == 1 && b.branch_and_link == 1) {
    ifu.link_stack_index = (saved + 1) % kLinked;
    Link_stack_cosk_tag& e = ifu.link_stack_cosk[ifu.link_stack_index];
    e.address = b.iaddr + 4;
    e.iid = b.id;
    e.prev = b.px_ls_index;
  }
  ifu.free_stack_index = (ring_index(ifu.link_stack_index, kLinked) + 1) % kLinked;
}

// The circular stack after a mispredicted branch: the pending pushes of the
// branch and younger ones are dropped, the top goes back to the branch's
// fetch and takes its pop or push; the top-of-stack register follows
// (returned: the cycles until it does).
[[maybe_unused]] std::int64_t repair_circular(ifetch_unit& ifu, inst& b) {
  Temp_stack_ruvan_tag& p = ifu.temp_stack_ruvan[0];
  if (p.iid >= b.id) p.valid = 0;
  ifu.link_stack_index = b.px_ls_index;
  b.a = 1;
  if (returns(b) && b.actually_taken == 1) {
    ifu.bclr_taken_bru_flush_t = now() + kTopDelay;
    ifu.link_stack_index = ifu.link_stack_index == 0 ? kCircular - 1 : ifu.link_stack_index - 1;
  }
  if (b.actually_taken == 1 && b.branch_and_link == 1) {
    b.a = 0;
    ifu.link_stack_index = (ifu.link_stack_index + 1) % kCircular;
    ifu.temp_stack_index = 0;
    settle_pending(ifu);
    p = {1, b.id, b.iaddr + 4, ifu.link_stack_index};
  }
  b.b = p.valid && p.lnk_stack_index == ifu.link_stack_index
            ? p.address
            : ifu.link_stack_ruvan[ring_index(ifu.link_stack_index, kCircular)].address;
  return b.a == 1 ? kTopDelay : kTopDelay - 1;  // the pushed address is known at once
}

// Runs on a copy of the mispredicted branch's record.
Task<> correct_br_link_stack(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  auto& b = *c.data<inst>();
  const auto& st = *deref<stat_>(ifu.stat_);
  const auto& map = *deref<mapper>(ifu.cmpl);
  if (b.id > kWrongPath) {
    b.u = st.fetch_wg[ifu.trace_if][3].count;
    if (b.u == 0) co_return;
  }
  if (b.inst_flags & 1) co_return;
  if (b.actually_taken != 0 && b.actually_taken != 1) co_await unhandled_value();
  if (b.branch_and_link != 0 && b.branch_and_link != 1) co_await unhandled_value();
  if constexpr (CORVANE_THREADS == 4) {
    const std::int64_t delay = repair_circular(ifu, b);
    co_await wait_for(delay);
    ifu.top_of_stack_address = b.b;
    co_return;
  }
  const bool tracking = in_track_window(map);
  if (tracking) {
    std::fprintf(stderr, "\n");
    std::fprintf(stderr, " enter correct : id %10d tr %d taken %d type %d and_link %d save %d t %f \n",
                 static_cast<int>(b.id), static_cast<int>(b.trace), static_cast<int>(b.actually_taken),
                 static_cast<int>(b.br_type), static_cast<int>(b.branch_and_link), static_cast<int>(b.px_ls_index),
                 pass_time());
    flush_stderr();
  }
  repair_linked(ifu, b);
  if (!tracking) co_return;
  b.a = ifu.link_stack_index;
  b.b = ifu.free_stack_index;
  spawn_on_copy(methods::ifetch_unit::look_at_link_stack_inst, c.agent_data, c.object);
  std::fprintf(stderr, " lk exit  correct : id %10d tr %d lsp %d fsp %d t %f \n", static_cast<int>(b.id),
               static_cast<int>(b.trace), static_cast<int>(b.a), static_cast<int>(b.b), pass_time());
  std::fprintf(stderr, "\n");
  flush_stderr();
}

// The debug dump of the linked stack: its pointers, then every entry.
void look_at_link_stack(Ctx c) {
  const auto& ifu = *c.self<ifetch_unit>();
  const int tr = static_cast<int>(ifu.trace_if);
  std::fprintf(stderr, " tr %d link stack lsp %3d fsp %3d at t %f \n", tr, static_cast<int>(ifu.link_stack_index),
               static_cast<int>(ifu.free_stack_index), pass_time());
  for (std::int64_t k = 0; k < kLinked; ++k) {
    const Link_stack_cosk_tag& e = ifu.link_stack_cosk[k];
    std::fprintf(stderr, " tr %d entry %3d addr %8x iid %9d prev %3d used %d \n", tr, static_cast<int>(k),
                 static_cast<unsigned>(e.address), static_cast<int>(e.iid), static_cast<int>(e.prev),
                 static_cast<int>(e.used));
  }
}

const bool defined = define_method<&check_branch_to_and_link>(methods::ifetch_unit::check_branch_to_and_link_ctrl) &&
                     define_method<&update_b_a_link_stack>(methods::ifetch_unit::update_b_a_link_stack_ctrl) &&
                     define_method<&complete_br_link_stack>(methods::ifetch_unit::complete_br_link_stack_inst) &&
                     define_method<&correct_br_link_stack>(methods::ifetch_unit::correct_br_link_stack_inst) &&
                     define_method<&look_at_link_stack>(methods::ifetch_unit::look_at_link_stack_inst);

}  // namespace
}  // namespace model
