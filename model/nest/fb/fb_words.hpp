// What the castin, FB and beat methods share: the data sources of a line's
// beats, their spacing and their end, the interleave of the castin/castout
// machines, the claim of an offered machine, the L1.5 set of a machine's
// address and the report of a request to the load-miss queue.
#pragma once

#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l2/dir_lookup.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {

inline constexpr std::int64_t kFromL3 = 4, kFromMemory = 7;  // `from` of a line's beats

// The wait before memory beat a (0 to 3), by `e` (1: the L1.5 machine is a
// store's), and the spacing of the beats from the L3.
inline constexpr std::int64_t kMemoryBeatSpacing[2][4] = {{kFourThreads ? 4 : 60, kFourThreads ? 8 : 6, 6, 6},
                                                          {4, 6, 6, kFourThreads ? 28 : 62}};
inline constexpr std::int64_t kL3BeatSpacing = 4;

// After the last beat of a line: a memory read leaves the memory bus index
// 0; data from the L3 free the L3-to-L2 bus; another source is a runtime
// error.
inline kernel::Task<> end_of_beats(kernel::Ctx c) {
  gps& g = *c.self<gps>();
  const gpsctrlx& d = *c.data<gpsctrlx>();
  if (d.from == kFromMemory) {
    if (d.i != 0) stop(" mem bus i %d t %f \n", w(d.i), kernel::pass_time());
  } else if (d.from == kFromL3) {
    g.one_L3_bus_to_L2 = 0;
  } else {
    co_await unhandled_value();
  }
}

// Kinds of a castin/castout machine (its `cast_out`), and the mark of one
// just released, which no claimant takes until it is offered again.
inline constexpr std::int64_t kFillMachine = 0, kCastoutMachine = 1, kReleasedMachine = 999999999;

// The castin/castout machines' interleave of a line: address bit 7, or the
// one interleave of the four-thread nest.
inline std::int64_t ci_co_interleave(std::int64_t addr) { return kFourThreads ? 0 : (addr >> 7) & 1; }

// The L1.5 directory set of an address.
inline std::int64_t l15_set(std::int64_t addr) {
  return (addr >> 7) & (static_cast<std::int64_t>(std::extent_v<decltype(gps::L1_5_dir)>) - 1);
}

// The L1.5 read/claim machine named by a context word, or null.
inline Request_tag* l15_machine(gps& g, std::int64_t x) {
  return x < 0 || x >= size_of(g.rc_L1_5) ? nullptr : &g.rc_L1_5[x];
}

// Claims for request `id` the machine of the interleave that the offer of
// the L2 dispatch made to `kind` for cycle t: the first free one of that kind
// whose `ready_time` is t. Raises the interleave's count of the kind; false
// when no machine is on offer.
inline bool claim_ci_co_machine(gps& g, std::int64_t interleave, std::int64_t kind, std::int64_t id,
                                std::int64_t t) {
  for (Request_tag& m : g.L2_ci_co_mach[interleave]) {
    if (m.cmd != 0 || m.cast_out != kind || m.ready_time != t) continue;
    L2_ci_co_mach_used_tag& used = g.L2_ci_co_mach_used[interleave];
    ++(kind == kCastoutMachine ? used.co : used.pf);
    m.cmd = 1;
    m.request_id = id;
    return true;
  }
  return false;
}

// The report of `report_to_lmq` as a step of an agent, which stops the run
// when the reload-bus pattern has no data beat.
inline kernel::Task<> report_to_lmq_or_stop(kernel::Ctx c, std::int64_t code, std::int64_t lmqid) {
  if (!report_to_lmq(c, code, lmqid)) co_await unhandled_value();
}

}  // namespace model::nest
