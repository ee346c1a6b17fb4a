// The write procedure of the branch target address cache, which no update of
// the model reaches yet (an eligible update stops the run): one attempt to
// write the set in the branch record's `a` with the tag in its `b` in mode `c`
// (1 install, 0 weaken), with the path of its BIQ copy, its slot in `val1` and
// its redirect flag in `y`. A killed cycle or the random count's end drops the
// attempt; else it occupies the table in the next cycle and writes then.
#pragma once

#include "kernel/method.hpp"

namespace model::branch {

kernel::Task<> write_btac(kernel::Ctx c);

}  // namespace model::branch
