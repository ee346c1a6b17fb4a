// The dispatch mailboxes that may be free, a bit per box, so that dispatch's
// search for the lowest free box looks only at those: every free box has its
// bit set. The set is kept for the one statistics object named by its
// creation serial (serials are never reused); the first search in another
// table walks the table and takes the set over. The search drops the bits of
// the busy boxes it meets and of the box it takes; every write that frees a
// box sets its bit, all through `free_mailbox` or `MailboxMark::freed`: the
// load, store, store-data, FX and FP completions, the branch unit's
// `leave_machine`, `noop_complete` and `op_end`'s release. A new writer of a
// box's `iid = 0` must go through them too.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <type_traits>

#include "model/common/common.hpp"

namespace model {

class MailboxMark {
 public:
  static constexpr std::uint64_t kBoxes = std::extent_v<decltype(stat_::mail)>;

  // The lowest free box of `st`'s table, its bit dropped; kBoxes if none.
  static std::uint64_t take(const stat_& st) {
    if (serial_of(&st) != serial_) keep(st);
    for (std::uint64_t w = low_; w < kWords; ++w) {
      for (std::uint64_t& bits = maybe_free_[w]; bits != 0; bits &= bits - 1) {
        const std::uint64_t k = w * 64 + static_cast<std::uint64_t>(std::countr_zero(bits));
        if (st.mail[k].iid != 0) continue;
        bits &= bits - 1;
        low_ = w;
        return k;
      }
    }
    low_ = kWords;
    return kBoxes;
  }

  // The box `box` leads to freed; a box outside the kept table (another
  // statistics object, a stand-in box of a test) leaves the set.
  static void freed(const FatPtr& box) {
    if (box.hdr == nullptr || box.hdr->serial != serial_) return;
    const auto* table = static_cast<const stat_*>(user_part(box.hdr))->mail;
    const std::uint64_t k = (reinterpret_cast<std::uintptr_t>(box.addr) - reinterpret_cast<std::uintptr_t>(table)) /
                            sizeof(Mail_tag);
    if (k >= kBoxes) return;  // unsigned: below the table too
    maybe_free_[k / 64] |= std::uint64_t{1} << (k % 64);
    low_ = std::min(low_, k / 64);
  }

 private:
  static constexpr std::uint64_t kWords = kBoxes / 64;
  static_assert(kBoxes % 64 == 0, "whole words of boxes");

  static void keep(const stat_& st) {
    serial_ = serial_of(&st);
    low_ = 0;
    for (std::uint64_t w = 0; w < kWords; ++w) {
      maybe_free_[w] = 0;
      for (std::uint64_t b = 0; b < 64; ++b)
        if (st.mail[w * 64 + b].iid == 0) maybe_free_[w] |= std::uint64_t{1} << b;
    }
  }

  inline static std::int32_t serial_ = 0;  // serials start at 1
  inline static std::uint64_t low_ = 0;    // every word below it is empty
  inline static std::uint64_t maybe_free_[kWords] = {};
};

// An operation's end frees its mailbox, if it took one.
inline void free_mailbox(const inst& op) {
  if (op.id == 0 || op.mailbox.addr == nullptr) return;
  deref<Mail_tag>(op.mailbox)->iid = 0;
  MailboxMark::freed(op.mailbox);
}

}  // namespace model
