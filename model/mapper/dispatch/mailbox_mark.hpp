// The dispatch mailboxes' lowest-free mark: every box below it is taken, so
// dispatch's search for the lowest free box starts there. It is kept for the
// one statistics object named by its creation serial (serials are never
// reused); a search in another starts at box 0 and takes the mark over.
// Dispatch's take raises it past the box taken; every write that frees a box
// lowers it, all through `free_mailbox` or `MailboxMark::freed`: the load,
// store, store-data, FX and FP completions, `noop_complete` and `op_end`'s
// release. A new writer of a box's `iid = 0` must go through them too.
#pragma once

#include <algorithm>
#include <cstdint>

#include "model/common/common.hpp"

namespace model {

class MailboxMark {
 public:
  // The first box the search need look at in `st`'s table.
  static std::uint64_t start(const stat_& st) { return serial_of(&st) == serial_ ? low_ : 0; }
  // Box `k` of `st`'s table taken, every box below it taken.
  static void took(const stat_& st, std::uint64_t k) {
    serial_ = serial_of(&st);
    low_ = k + 1;
  }
  // The box `box` leads to freed; a box outside the marked table (another
  // statistics object, a stand-in box of a test) leaves the mark.
  static void freed(const FatPtr& box) {
    if (box.hdr == nullptr || box.hdr->serial != serial_) return;
    const auto* table = static_cast<const stat_*>(user_part(box.hdr))->mail;
    const std::uint64_t k = (reinterpret_cast<std::uintptr_t>(box.addr) - reinterpret_cast<std::uintptr_t>(table)) /
                            sizeof(Mail_tag);
    low_ = std::min(low_, k);  // past the table's end (unsigned) for a box outside it
  }

 private:
  inline static std::int32_t serial_ = 0;  // serials start at 1
  inline static std::uint64_t low_ = 0;
};

// An operation's end frees its mailbox, if it took one.
inline void free_mailbox(const inst& op) {
  if (op.id == 0 || op.mailbox.addr == nullptr) return;
  deref<Mail_tag>(op.mailbox)->iid = 0;
  MailboxMark::freed(op.mailbox);
}

}  // namespace model
