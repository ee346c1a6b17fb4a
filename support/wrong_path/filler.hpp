// Building blocks of wrong-path records, shared by the window code and the
// wrong-path fill.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/meta/structure_catalog.hpp"
#include "model/meta/vocabulary.hpp"
#include "support/wrong_path/wrong_path.hpp"

namespace wrong_path {

// The register fields, reg_read_A to reg_write_C, lie side by side; an empty
// record names no register in any of them.
inline constexpr std::size_t kRegisterFieldsBegin = offsetof(model::Inst_tag, reg_read_A);
inline constexpr std::size_t kRegisterFieldsEnd = offsetof(model::Inst_tag, reg_write_C) + sizeof(std::int64_t);
static_assert(offsetof(model::Inst_tag, reg_read_B) == kRegisterFieldsBegin + 1 * sizeof(std::int64_t) &&
                  offsetof(model::Inst_tag, reg_read_C) == kRegisterFieldsBegin + 2 * sizeof(std::int64_t) &&
                  offsetof(model::Inst_tag, reg_read_D) == kRegisterFieldsBegin + 3 * sizeof(std::int64_t) &&
                  offsetof(model::Inst_tag, reg_read_E) == kRegisterFieldsBegin + 4 * sizeof(std::int64_t) &&
                  offsetof(model::Inst_tag, reg_write_A) == kRegisterFieldsBegin + 5 * sizeof(std::int64_t) &&
                  offsetof(model::Inst_tag, reg_write_B) == kRegisterFieldsBegin + 6 * sizeof(std::int64_t) &&
                  offsetof(model::Inst_tag, reg_write_C) == kRegisterFieldsBegin + 7 * sizeof(std::int64_t),
              "the eight register fields are one run");

// The eight fields written as one run: vector stores of a constant, where
// eight field stores of their own would each take an instruction.
inline void name_no_registers(model::Inst_tag& r) {
  static constexpr std::int64_t kNone[8] = {kNoRegister, kNoRegister, kNoRegister, kNoRegister,
                                            kNoRegister, kNoRegister, kNoRegister, kNoRegister};
  static_assert(sizeof kNone == kRegisterFieldsEnd - kRegisterFieldsBegin);
  __builtin_memcpy_inline(reinterpret_cast<char*>(&r) + kRegisterFieldsBegin, kNone, sizeof kNone);
}

// Writes the fields an empty record of thread `thread` holds other than 0:
// a single filler instruction that names no register.
inline void name_empty_fields(model::Inst_tag& r, std::int64_t thread) {
  r.trace = thread;
  r.etype = kFillerEtype;
  r.expand_seq = 1;
  r.expand_max = 1;
  r.norm_store_forward = 1;
  name_no_registers(r);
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
