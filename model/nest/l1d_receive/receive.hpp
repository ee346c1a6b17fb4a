// The L1 data cache's receipt of what the nest returns through the core
// interface record: the objects the receive agent works on, the codes of a
// return and the pieces of its per-cycle pass.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernel/agents.hpp"
#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/nest/l1d_receive/lmq_empty.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest_return {

using nest::kFourThreads;
using nest::now;
using nest::size_of;
using nest::stop;
using nest::w;

// The L1 data cache and the objects its references lead to.
struct Receive {
  L1Dcache* dc;
  core* ci;     // the core interface record (`gps`)
  gps* nest;    // the nest (`newgps`)
  L2cache* tlb; // the TLB object (`L2`)
  stat_* st;

  explicit Receive(Header* object)
      : dc(static_cast<L1Dcache*>(user_part(object))),
        ci(deref<core>(dc->gps)),
        nest(deref<gps>(dc->newgps)),
        tlb(deref<L2cache>(dc->L2)),
        st(&stat_of(*dc)) {}
};

constexpr std::int64_t kLmqEntries = std::extent_v<decltype(L1Dcache::LMQ)>;

// Where a return index leads (`valid_lmqid`, an announcement's `lmqid`).
constexpr std::int64_t kInstWalkBase = 800;
constexpr std::int64_t kDataWalkBase = 900;
constexpr std::int64_t kNothingToDo = 10000;

// Sectors one beat delivers: the addressed one and its complement for the
// two-sector codes of the L2 and the L1.5.
inline bool two_sectors(std::int64_t source) { return source == 1 || source == 5; }

// The sources of a line (a source code modulo 10), as the source tables of
// the report know them.
constexpr std::int64_t kL2Source = 1, kL3Source = 4, kL15Source = 5, kMemorySource = 7;

// In the summary's names the L1.5 is the L2 and the nest's L2, L3 and memory
// lie beyond it: the hit and beyond counts of a miss add up to the source
// table's rows.
inline bool from_summary_l2(std::int64_t source) { return source == kL15Source; }
inline bool beyond_summary_l2(std::int64_t source) {
  return source == kL2Source || source == kL3Source || source == kMemorySource;
}

// A load beat or its announcement reaches its LMQ entry only while the
// entry is in use for the beat's line. A sectored cache releases an entry
// once the 64-byte half of its miss is in, while the nest still brings the
// line's other half to the entry, free by then or serving another miss.
inline bool takes_beat(const LMQ_tag& e, std::int64_t addr) {
  const auto line = [](std::int64_t a) { return (static_cast<std::uint64_t>(a) >> 7) & 0x1ffffff; };
  return e.using_ != 0 && line(e.miss_addr) == line(addr);
}

// The pipe-viewer milestone `value` of the entry's load and of its data
// prefetch (builds with scroll prints).
void entry_milestones(const L1Dcache& dc, const LMQ_tag& e, std::int64_t value);

// The pieces of the pass, in the order it runs them.
void require_receive_links(const L1Dcache& dc);
void take_data_return(kernel::Ctx c);
void take_announcement(kernel::Ctx c);
// One walk of the load-miss queue marks the entries' L2 misses and counts the
// occupancy; it tells which entries are in use (bit k for entry k: without
// one the ways' claims, the lines' installs and the stale announcements have
// nothing to look at), whether some entry in use claims its way or installs
// its line in this cycle, and which entries in use have a sector announced.
// Only the claim of the ways, which the pass enters before the installs, may
// change what the install test reads; a sector announced later in the cycle
// is announced now, which is never stale. The walk visits the entries of
// `maybe` (LmqInUse): an entry outside it is not in use.
struct LmqWalk {
  std::uint32_t in_use = 0;
  bool claim_due = false;
  bool install_due = false;
  std::uint32_t announced = 0;
};
static_assert(kLmqEntries <= 32, "an entry a bit");
LmqWalk walk_lmq(Receive& r, std::uint32_t maybe);
LmqWalk count_empty_lmq(Receive& r);  // the occupancy count of a queue known to have no entry in use
// Some entry in use has its step `when` (the way's claim, the line's
// install) in this cycle: the pass calls the step only then.
bool some_entry_due(const L1Dcache& dc, std::int64_t LMQ_tag::*when);
kernel::Task<> claim_ways(kernel::Ctx c);
kernel::Task<> install_lines(kernel::Ctx c);
void take_instruction_return(Receive& r, ref& d);

}  // namespace model::nest_return
