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

// Whether an entry of kind `simple_op` fits a fixed-point unit's port of type
// `type` (0 any, 1 and 3 simple ops, 2 the others, 4 kind 2); -1 for a type
// outside 0 to 4.
constexpr int fx_port_fits(std::int64_t type, std::int64_t simple_op) {
  switch (type) {
    case 0: return 1;
    case 1:
    case 3: return simple_op == 1 ? 1 : 0;
    case 2: return simple_op == 0 ? 1 : 0;
    case 4: return simple_op == 2 ? 1 : 0;
    default: return -1;
  }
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
