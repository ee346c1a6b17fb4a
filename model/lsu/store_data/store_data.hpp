// The store-data pipe: the data half of a store on one of the three pipes
// that carry it (fx_on_lsu 0 a fixed-point pipe of the side, 1 the
// fixed-point pipe on the load-store side, 2 the store-data port of the
// load-store pipe). It shares the fixed-point pipes' records and statistics;
// its pipe step, flush rows and reject rows are its own.
#pragma once

#include "kernel/method.hpp"
#include "model/lsu/fx_pipes/pipe.hpp"

namespace model::sd {

// The cycles of an execution, as the activity and flush counts tell them
// apart. Cycles up to Finish hold the issue-queue entry; Data (the data and
// hand-over cycles) come after its release.
enum class Cycle { Pipe1, Pipe2, Pipe3, Pipe45, ExtraLs, Finish, Data };

// The pipe step of a cycle: the activity count and stage + 1. True when the
// operation was flushed: the caller runs flush_test, which gives back its
// issue-queue entry when it still holds it, and hands it to the common end.
bool pipe_step(fx::View& v, Cycle k);

// The flush test after the pipe step of a cycle of kind k, and the release of
// a flushed operation; true when it was flushed.
kernel::Task<bool> flush_test(kernel::Ctx c, Cycle k);

// The flush test of a reject's waiting cycle; true when the operation was
// flushed and has given back its issue-queue entry.
kernel::Task<bool> reject_wait_flushed(kernel::Ctx c, fx::Reject r);

// A reject of the store-data pipe: its counters and actions, its stall charge
// and its waiting cycles, with the retry values set. True when a flush ended
// it during the wait, false when it goes back to its issue queue.
kernel::Task<bool> reject(kernel::Ctx c, fx::Reject r);

}  // namespace model::sd
