// The parts of the L1.5 directory stage (the request in car34): the data
// rules it applies and the steps of its store reads and L2 prefetches, which
// the stage runs as sub-steps of its own.
#pragma once

#include "kernel/method.hpp"
#include "model/nest/l15/l15.hpp"

namespace model::l15 {

inline constexpr int kPmuArrival = 0, kPmuFail = 1, kPmuPass = 2;  // L1_5_PMU events

// The states of a request parked in core queue 7: waiting for an older store
// or a machine of its set, or for a castout of its line.
inline constexpr std::int64_t kSuspendedForSet = 10, kSuspendedForCastout = 11;

// The stage's RC machine for a request of interleave b: a free machine with no
// castout left, else any free one; -1 when all of the interleave are busy.
int directory_stage_machine(const gps& g, std::int64_t b);

// The hit update of a CIU request in way `way` of its set; false for a
// command with no class.
bool ciu_hit_update(gps& g, const Request_tag& r, int way, Cycle now);

// The recently-used marks of a hit in way `way`: the side of the set, `RB`,
// and at most two ways of the set keep their mark.
void mark_recently_used(gps& g, int set, int way);

// The L1.5-to-L2 request signals of the core record.
struct L2Signal {
  std::int64_t valid, cmd, rc_id, cancel, stq_id, PF, dcbz;
};
void signal_l2(gps& g, const Request_tag& r, const L2Signal& signal);

// The read slot of the request's interleave is free again at once.
void free_read_pipe(gps& g, const Request_tag& r, Cycle now);

// The entry of the request in its own core queue (`ciu_queue`); -1 when
// none.
int own_queue_entry(const gps& g, const Request_tag& r);

// A hit that leaves the stage takes back the return dispatch planned for it:
// its records on return bus 2 and its recycled pieces.
void drop_planned_return(gps& g, std::int64_t request_id);

// Sub-steps of the stage on the request in car34.
kernel::Task<> leave_own_queue(kernel::Ctx c);             // its core-queue entry goes; it must be there
kernel::Task<> suspend_in_queue_7(kernel::Ctx c, std::int64_t state);  // it waits in core queue 7 instead
kernel::Task<> directory_stage_prefetch(kernel::Ctx c);    // command 5
kernel::Task<> store_read_checks(kernel::Ctx c);           // before the machine choice
void store_read_replies(kernel::Ctx c);                    // the store-conditional rules
kernel::Task<> store_read_pass(kernel::Ctx c);             // hit or miss, then the store line
kernel::Task<> store_read_fail(kernel::Ctx c);

}  // namespace model::l15
