// One cycle of an operation in a decode stage, after the pipe's flush test:
// whether the next stage is free, whether a held dispatcher backs the pipe
// up, the owner of the thread's XER string count (stage 2) and the bubble
// after a long microcoded sequence (stage 4); the first that holds the op
// counts a stall, otherwise the op moves on to the next stage. The pipe takes
// the step for every op in every stage cycle: the next stage's test is in
// line, the rest of the step in decode_stage.cpp.
#pragma once

#include <cstdint>

#include "kernel/pipeview/pipeview.hpp"
#include "model/front/decode_pipe/pipe.hpp"

namespace model::decode_pipe {

inline constexpr std::int64_t kXerStage = 2;
inline constexpr std::int64_t kUcodeStage = kPipe.setup_stage - 1;
inline constexpr std::int64_t kLongSequence = 6;  // microcoded sequences longer than this cost a bubble

// Whether a held dispatcher backs the pipe up to the op's stage.
inline bool dispatch_busy(const Pipe& p) {
  mapper& map = *p.map();
  map.stall_stage_valid = map.stall_stage0_valid = 0;
  p.op->c = p.dispatcher_held();
  if (p.op->c == 0) return false;
  if constexpr (kPipe.stage3_busy_rule) {
    map.stall_stage_valid = p.used_anywhere(3);
    map.stall_stage0_valid = p.used_anywhere(2);
    return map.stall_stage_valid != 0;
  }
  map.stall_stage_valid = p.used(4);
  map.stall_stage0_valid = p.used(2);
  return map.stall_stage_valid != 0 && (p.stage > 2 || map.stall_stage0_valid != 0);
}

// Stops the run: the thread's XER string count is claimed twice (decode_stage.cpp).
[[noreturn]] void xer_owner_claimed_twice(const Pipe& p, const Mf_xer_id_tag& e);

// An op that claims the thread's XER string count takes it; another
// group's claim holds the op.
inline bool xer_owner_holds(const Pipe& p) {
  inst& op = *p.op;
  Mf_xer_id_tag& e = p.map()->mf_xer_id[p.t()];
  if (e.iid != 0 && e.gtag != op.gtag) return true;
  if (p.claims_xer) {
    if (e.iid != 0) xer_owner_claimed_twice(p, e);
    e = {op.id, op.arch_id, op.gtag};
  }
  return false;
}

// The microcoded sequence that last passed the stage: one longer than six
// ops costs the next op of the thread group a cycle.
inline bool ucode_bubble(const Pipe& p) {
  inst& op = *p.op;
  Ucode_tag& u = p.map()->ucode[p.group()];
  const auto now = static_cast<std::int64_t>(cycle());
  if (p.starts_sequence) {
    u = {op.expand_seq, now};
    return false;
  }
  if (!kPipe.ucode_bubble || u.xt + 1 != now || u.cnt <= kLongSequence) return false;
  if (kScrollPrints && op.id >= 1 && op.id <= kLastTracedId) milestone(6, op.trace + 100, op.id);
  return true;
}

// The next stage holds an op of the column (in some builds: of any column).
inline bool next_stage_marked(const Pipe& p) {
  const std::int64_t next = p.stage + 1;
  return kPipe.next_stage_any_column ? p.used_anywhere(next) : p.used(next);
}

// The next stage's hold, which ends the thread group's decode bypass. The
// commonest hold, tested in line: a pipe backed up holds each op behind the
// first in every cycle.
[[gnu::always_inline]] inline bool next_stage_holds(const Pipe& p) {
  if (!next_stage_marked(p)) return false;
  if constexpr (kPipe.stall_clears_bypass) p.map()->decode_bypass_active[p.group()].on = 0;
  return true;
}

// The rest of the op's cycle in its stage once the next stage is free
// (decode_stage.cpp): true when it moved on.
bool step_past_free_stage(Pipe& p);

// One cycle of the op in its stage (the fetch unit's one_decode_stage): true
// when it moved on (the pipe then waits a cycle and enters the next stage),
// false when the stage held it for this cycle.
inline bool one_stage(Pipe& p) {
  if (next_stage_holds(p)) {
    count_stall(p);
    return false;
  }
  return step_past_free_stage(p);
}

}  // namespace model::decode_pipe
