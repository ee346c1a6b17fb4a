// Building blocks of wrong-path records, shared by the window code and the
// wrong-path fill.
#pragma once

#include <cstdint>

#include "model/meta/structure_catalog.hpp"
#include "model/meta/vocabulary.hpp"
#include "support/wrong_path/wrong_path.hpp"

namespace wrong_path {

// The register fields; an empty record names no register.
inline constexpr std::int64_t model::Inst_tag::*kRegisterFields[] = {
    &model::Inst_tag::reg_read_A,  &model::Inst_tag::reg_read_B,  &model::Inst_tag::reg_read_C,
    &model::Inst_tag::reg_read_D,  &model::Inst_tag::reg_read_E,  &model::Inst_tag::reg_write_A,
    &model::Inst_tag::reg_write_B, &model::Inst_tag::reg_write_C,
};

// Writes the fields an empty record of thread `thread` holds other than 0:
// a single filler instruction that names no register.
inline void name_empty_fields(model::Inst_tag& r, std::int64_t thread) {
  r.trace = thread;
  r.etype = kFillerEtype;
  r.expand_seq = 1;
  r.expand_max = 1;
  r.norm_store_forward = 1;
  for (auto field : kRegisterFields) r.*field = kNoRegister;
}

// `slot` becomes the filler record of thread `thread`: 0 but for the fields
// an empty record names, as the start-up's blank record (written rather than
// copied: a wrong-path fill puts several a cycle, and the stores of the zeros
// cost half a copy of the record).
inline void put_filler(model::Inst_tag& slot, std::int64_t thread) {
  clear_ring_record(slot);
  name_empty_fields(slot, thread);
}

// A thread and its three thread groups, as a wrong-path record carries them.
struct ThreadStamp {
  std::int64_t trace, trace_grup, trace_grup_ifu, trace_grup_vsx;
};

// The stamp of thread `thread` under the run's thread-group rules.
ThreadStamp thread_stamp(std::int64_t thread);

inline void stamp(model::Inst_tag& slot, const ThreadStamp& s) {
  slot.trace = s.trace;
  slot.trace_grup = s.trace_grup;
  slot.trace_grup_ifu = s.trace_grup_ifu;
  slot.trace_grup_vsx = s.trace_grup_vsx;
}

// Gives `slot` thread `thread` and that thread's three thread groups.
inline void stamp_thread(model::Inst_tag& slot, std::int64_t thread) { stamp(slot, thread_stamp(thread)); }

}  // namespace wrong_path
