// The plain methods of the instruction-fetch unit that the fetch agent, the
// master fetch agent's selection and the fetch requests call on a unit each
// cycle, for them to run their built bodies as functions (call_built,
// run_built_here); each is still defined as its method for its other callers.
#pragma once

#include <cstdint>

#include "kernel/method.hpp"

namespace model {

struct ctrl;

void check_ifu_go(kernel::Ctx c);
// The addresses of thread t's fetch (get_ifetch_addresses) into the ctrl
// record: fetch_id, the address and translation words, the page size and the
// path (dummy3).
void take_fetch_addresses(int t, ctrl& d);
void update_clb_stat(kernel::Ctx c);
void Bren_eat_update(kernel::Ctx c);
bool check_access_go(kernel::Ctx c);
std::int64_t check_ifu_cg(kernel::Ctx c);

}  // namespace model
