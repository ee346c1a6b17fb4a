// Building blocks of wrong-path records, shared by the window code and the
// wrong-path fill.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "model/meta/structure_catalog.hpp"
#include "model/meta/vocabulary.hpp"
#include "support/wrong_path/wrong_path.hpp"

namespace wrong_path {

// The eight register fields lie in two runs, in the order a dispatch record
// takes them: reg_read_B, reg_read_C, reg_read_D, reg_read_E, reg_write_C,
// and reg_write_A, reg_write_B, reg_read_A. An empty record names no register
// in any of them.
inline constexpr std::size_t kWord = sizeof(std::int64_t);
inline constexpr std::size_t kReadRunBegin = offsetof(model::Inst_tag, reg_read_B);
inline constexpr std::size_t kWriteRunBegin = offsetof(model::Inst_tag, reg_write_A);
static_assert(offsetof(model::Inst_tag, reg_read_C) == kReadRunBegin + 1 * kWord &&
                  offsetof(model::Inst_tag, reg_read_D) == kReadRunBegin + 2 * kWord &&
                  offsetof(model::Inst_tag, reg_read_E) == kReadRunBegin + 3 * kWord &&
                  offsetof(model::Inst_tag, reg_write_C) == kReadRunBegin + 4 * kWord &&
                  offsetof(model::Inst_tag, reg_write_B) == kWriteRunBegin + 1 * kWord &&
                  offsetof(model::Inst_tag, reg_read_A) == kWriteRunBegin + 2 * kWord,
              "the eight register fields are two runs");

// Writes `Words` fields from byte `begin` of `r` on as one run: vector stores
// of a constant, where a field store of its own each would take an
// instruction.
template <std::size_t Words>
void name_no_register_run(model::Inst_tag& r, std::size_t begin) {
  static constexpr auto kNone = [] {
    std::array<std::int64_t, Words> none{};
    none.fill(kNoRegister);
    return none;
  }();
  __builtin_memcpy_inline(reinterpret_cast<char*>(&r) + begin, kNone.data(), sizeof kNone);
}

inline void name_no_registers(model::Inst_tag& r) {
  name_no_register_run<5>(r, kReadRunBegin);
  name_no_register_run<3>(r, kWriteRunBegin);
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
