// The pieces of an FX/LS issue that every selector of the unified queue
// shares: the mailbox code that tells an op where it issues, the debug lines
// of a test and an issue, and the stop on a mailbox that names another op.
#pragma once

#include <cstdint>

#include "kernel/method.hpp"
#include "model/common/common.hpp"

namespace model::issue {

// The mailbox code of an op issued to unit `unit`: units 0 and 1 by number,
// the others by number + 10, any unit by number + 20 for a fixed-point op
// going to its LSU.
constexpr std::int64_t issue_go_code(std::int64_t unit, bool to_lsu) {
  return to_lsu ? unit + 20 : unit < 2 ? unit : unit + 10;
}

// The debug lines of the scratch op's test failing and of its issue, from
// fx_slot[z][p] to unit `side` (issue gate above 1).
void print_fx_test_failed(const mapper& m, const inst& s, int p, std::int64_t side);
void print_fx_issued(const mapper& m, const inst& s, int p, std::int64_t side);

// The mailbox of fx_slot[z][p] names another op than the scratch op: the
// error line, which starts with `digit` and `word`, the queue dump on a copy
// of the scratch op when `dump`, and after two cycles the end of the run.
kernel::Task<> mailbox_mismatch(kernel::Ctx c, const Mail_tag* box, int digit, const char* word, bool dump, int p);

}  // namespace model::issue
