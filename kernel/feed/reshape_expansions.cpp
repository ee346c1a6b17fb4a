// Microcoded instructions handed on as cracked, quadword loads and stores kept
// whole or split, and the issue hint of serialising records.
#include <cstdio>
#include <cstdlib>

#include "kernel/feed/feed_state.hpp"
#include "kernel/feed/translation.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "support/rewrite/rewrite.hpp"

namespace feed {
namespace {

inline constexpr std::int64_t kQuadLoad = 56;
inline constexpr std::int64_t kQuadStore = 62;

// Reads and drops `n` iops of the instruction; false when the trace ends.
bool skip_iops(Translation& t, int n) {
  for (int k = 0; k < n; ++k)
    if (!read_record(t, t.reader.trace_number)) return false;
  return true;
}

void set_expansion(model::Inst_tag& I, std::int64_t type, std::int64_t seq, std::int64_t max) {
  I.expand_type = type;
  I.expand_seq = seq;
  I.expand_max = max;
}

void micro_split(model::Inst_tag& I) {
  FeedState& s = feed_state();
  const std::int32_t limit = kernel::run_parameters.micro_to_split;
  if (limit <= 0) return;
  if (I.expand_type == 1 && I.expand_seq == 1 && check_micro(static_cast<std::uint32_t>(I.image)) == 0 &&
      I.expand_max <= limit) {
    I.expand_type = 2;
    I.single_member_grup = 1;
    s.micro_split = 1;
    s.micro_split_length = I.expand_max;
  } else if (s.micro_split == 1 && I.expand_type == 1 && I.expand_seq > 1) {
    I.expand_type = 2;
    if (I.expand_seq == s.micro_split_length) s.micro_split = 0;
  }
}

// The quadword-load reshapes take a load of four iops apart (a load of each
// doubleword first and last, read and dropped by number); a quadword load the
// decode map expands otherwise keeps its own iops, where dropping three would
// drop the next instruction's.
bool quad_loads(Translation& t) {
  const kernel::RunParameters& p = kernel::run_parameters;
  model::Inst_tag& I = t.inst;
  FeedState& s = feed_state();
  I.super_load = 0;
  const bool quad = I.opcode == kQuadLoad;
  const bool four_iops = quad && I.expand_max == 4;
  if (four_iops && p.super_loads > 0) {
    I.addr_end += 8;
    set_expansion(I, 0, 1, 1);
    I.super_load = 1;
    I.reg_write_C = I.reg_write_A + 1;
    if (!skip_iops(t, 3)) return false;
  }
  if (quad && p.lq_to_split > 0) {
    I.expand_type = 2;
    if (p.lq_to_split == 3 && four_iops) {
      I.expand_max = 3;
      if (I.expand_seq == 2 && !skip_iops(t, 1)) return false;
      if (I.expand_seq == 4) I.expand_seq = 3;
    }
  }
  if (four_iops && p.lq_to_micro3 > 0) {
    I.expand_seq = 1;
    I.expand_max = 3;
    s.quad_micro = 1;
  } else if (s.quad_micro == 1) {
    if (I.expand_seq == 2) {
      I.expand_max = 3;
      if (!skip_iops(t, 1)) return false;
    } else if (I.expand_seq == 4) {
      I.expand_seq = 3;
      I.expand_max = 3;
      s.quad_micro = 0;
    }
  }
  if (four_iops && p.lq_to_lds > 0) {
    set_expansion(I, 2, 1, 2);
    s.quad_split = 1;
    if (!skip_iops(t, 2)) return false;
  } else if (s.quad_split == 1 && I.expand_seq == 4) {
    set_expansion(I, 2, 2, 2);
    s.quad_split = 0;
  }
  return true;
}

bool quad_stores(Translation& t) {
  const kernel::RunParameters& p = kernel::run_parameters;
  model::Inst_tag& I = t.inst;
  const bool quad = I.opcode == kQuadStore && I.opcode_ext == 2;
  I.norm_store_forward = 1;
  if (quad && (I.expand_type == 1 || I.expand_type == 2) && p.stq_can_store_forward == 0) I.norm_store_forward = 0;
  if (quad && p.super_stores > 0 && I.expand_type == 1) {
    if (I.expand_seq == 1) {
      I.expand_type = 2;
      I.expand_max = 2;
      I.addr_end += 8;
    } else if (I.expand_seq == 2) {
      I.addr_end += 8;
      I.expand_type = 2;
      I.expand_max = 2;
      I.reg_read_B = I.reg_read_A + 1;
      if (!skip_iops(t, 2)) return false;
    } else {
      std::printf(" expand_seq for stq = %d ??? max %d \n", static_cast<int>(I.expand_seq),
                  static_cast<int>(I.expand_max));
      std::exit(1);
    }
  }
  I.cracked_stq = 0;
  if (quad && p.stq_to_split > 0 && I.expand_type == 1) {
    I.expand_type = 2;
    if (I.expand_seq == 1) I.cracked_stq = 1;
  }
  return true;
}

}  // namespace

Reshape reshape_expansions(Translation& t) {
  model::Inst_tag& I = t.inst;
  micro_split(I);
  if (!quad_loads(t) || !quad_stores(t)) return Reshape::Ended;
  if (kernel::run_parameters.fcmp_serialize > 0 && I.opcode == 63 && (I.opcode_ext == 0 || I.opcode_ext == 32))
    I.serialize = 1;
  if (I.serialize != 0) I.issue_flag |= 0x20;
  return Reshape::Written;
}

}  // namespace feed
