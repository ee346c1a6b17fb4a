// The dispatch mailboxes' lowest-free mark: the address of a box of the
// statistics table below which every box is taken, so that dispatch's search
// for the lowest free box starts there. The take keeps it for the one table
// named by its creation serial (serials are never reused) and sets it past the
// box taken; every write that frees a box lowers it to that box, all through
// `free_mailbox` or `MailboxMark::freed`: the load, store, store-data, FX and
// FP completions, the branch unit's `leave_machine`, `noop_complete` and
// `op_end`'s release. A new writer of a box's `iid = 0` must go through them
// too. A box of another table (or a test's stand-in) may lower the mark below
// the kept table: the search then starts at box 0, as it does in another
// table.
#pragma once

#include <algorithm>
#include <cstdint>

#include "model/common/common.hpp"

namespace model {

class MailboxMark {
 public:
  // The first box the search need look at in `st`'s table.
  static std::uint64_t start(const stat_& st) {
    const auto table = reinterpret_cast<std::uintptr_t>(st.mail);
    if (serial_of(&st) != serial_ || low_ < table) return 0;
    return (low_ - table) / sizeof(Mail_tag);
  }
  // Box `k` of `st`'s table taken, every box below it taken.
  static void took(const stat_& st, std::uint64_t k) {
    serial_ = serial_of(&st);
    low_ = reinterpret_cast<std::uintptr_t>(&st.mail[k + 1]);
  }
  // The box at `box` freed.
  static void freed(const void* box) { low_ = std::min(low_, reinterpret_cast<std::uintptr_t>(box)); }

 private:
  inline static std::int32_t serial_ = 0;  // serials start at 1
  inline static std::uintptr_t low_ = 0;
};

// An operation's end frees its mailbox, if it took one.
inline void free_mailbox(const inst& op) {
  if (op.id == 0 || op.mailbox.addr == nullptr) return;
  deref<Mail_tag>(op.mailbox)->iid = 0;
  MailboxMark::freed(op.mailbox.addr);
}

}  // namespace model
