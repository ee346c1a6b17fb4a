// The dispatch mailboxes' go codes kept dense: a byte per box of the one
// statistics table named by its creation serial, beside each box's own `go`.
// The FX/LS queue's occupancy pass and the queue wait read a held entry's go
// every cycle; the live boxes' codes (dispatch takes the lowest free box) lie
// on a few lines, where each box has a line of its own. Every write of a
// box's `go` goes through `set_go`, which writes both; the table is kept
// from the occupancy pass on, its codes taken from the boxes. A box of
// another table (or a test's stand-in) has no code and is read itself. A
// code is `go` held to a byte, which every test made of it (against 2 and 3,
// the selection range 2 to 9, the LSQA's codes up to 101) takes as `go` does.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "kernel/structures.hpp"
#include "model/common/common.hpp"

namespace model {

class MailboxGo {
 public:
  // Makes st's table the one with codes, taken from its boxes, unless it is.
  static void keep(const stat_& st) {
    if (serial_of(&st) == serial_) return;
    serial_ = serial_of(&st);
    table_ = reinterpret_cast<std::uintptr_t>(st.mail);
    for (std::size_t k = 0; k < kBoxes; ++k) codes_[k] = code_of(st.mail[k].go);
  }
  // The go of `box`, a box of st's table or any other.
  static std::int64_t code(const stat_& st, const Mail_tag& box) {
    if (serial_of(&st) != serial_) [[unlikely]]
      return box.go;
    return kept_code(st, box);
  }
  // The same where st's table is the kept one (after keep(st)).
  static std::int64_t kept_code(const stat_& st, const Mail_tag& box) {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(&box) - reinterpret_cast<std::uintptr_t>(st.mail);
    if (at >= sizeof(stat_::mail)) [[unlikely]]
      return box.go;
    return codes_[at / sizeof(Mail_tag)];
  }
  // `box` now says `go`.
  static void wrote(const Mail_tag& box, std::int64_t go) {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(&box) - table_;
    if (at < sizeof(stat_::mail)) codes_[at / sizeof(Mail_tag)] = code_of(go);
  }
  // Whether every code of st's table equals its box's go (st's table kept).
  static bool agree(const stat_& st) {
    if (serial_of(&st) != serial_) return true;
    for (std::size_t k = 0; k < kBoxes; ++k)
      if (codes_[k] != code_of(st.mail[k].go)) return false;
    return true;
  }

 private:
  static constexpr std::size_t kBoxes = std::extent_v<decltype(stat_::mail)>;
  static std::int8_t code_of(std::int64_t go) {
    using Code = std::numeric_limits<std::int8_t>;
    return static_cast<std::int8_t>(std::clamp<std::int64_t>(go, Code::min(), Code::max()));
  }
  inline static std::int32_t serial_ = 0;  // serials start at 1
  inline static std::uintptr_t table_ = 0;
  inline static std::int8_t codes_[kBoxes] = {};
};

// Writes a box's `go` and its code.
inline void set_go(Mail_tag& box, std::int64_t go) {
  box.go = go;
  MailboxGo::wrote(box, go);
}

}  // namespace model
