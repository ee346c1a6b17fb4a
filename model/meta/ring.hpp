// Conventions of the ring records (model::Inst_tag) in a thread's trace reader.
#pragma once

#include <cstdint>
#include <type_traits>

#include "model/meta/vocabulary.hpp"

namespace ring {

// Slots of a thread's ring `I` (and of its wrong-guess window `Iw`); a record
// with running count n sits in slot n mod kSlots.
inline constexpr int kSlots = static_cast<int>(std::extent_v<decltype(model::trace_read::I)>);

// A register field that names no register; a value is a register when it is
// at most kLastRegister.
inline constexpr std::int64_t kNoRegister = 999999999;
inline constexpr std::int64_t kLastRegister = 999;
constexpr bool valid_register(std::int64_t r) { return r <= kLastRegister; }

// Wrong-path records carry ids from kFirstWrongPathId upward; a thread's
// counter restarts there once it has passed kLastWrongPathId.
inline constexpr std::int32_t kFirstWrongPathId = 800000000;
inline constexpr std::int32_t kLastWrongPathId = 999000000;

}  // namespace ring
