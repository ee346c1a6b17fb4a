// The check at the normal end of a run: the machine gives back everything the
// run took. Stores that completed go on draining into the nest after their
// group, the reorder queues' counts drop a few cycles after their operations,
// and the last operations give back their renames and queue places a few
// cycles after their group completed, so the check first waits (a bounded
// number of cycles) until nothing is held; then it stops the run naming the
// first structure that still holds something: a load-miss-queue, load- or
// store-reorder-queue entry or count, a core store queue, the nest's store
// queue, credits or sync and store-conditional reply queues, a read/claim,
// prefetch or castin/castout machine of the L1.5 or L2, an L3 slice's queue,
// a request on its way to or in the memory controller, a data prefetch
// machine, a data ERAT-miss queue entry or TLB arbitration request, a
// completion-table entry, a rename entry or count, or an issue-queue place.
// Completion-table entries and queue places of the groups that fill the pipe
// behind the trace's end are not the run's: the check only looks at those of
// the trace's own operations.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/front/fetch/fetch_build.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/mapper/completion/completion_agent.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/operands/register_pools.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::completion {
namespace {

using namespace kernel;

constexpr std::int64_t kDrainLimit = 10000;  // cycles the releases may take

// What the run still holds: the structure, the entry and what it holds, with
// a note on what the value counts.
struct Held {
  const char* what;
  std::int64_t index;
  std::int64_t value;
  const char* note = "";
};
using Found = std::optional<Held>;

constexpr const char* kCreditsTaken = " (credits taken)";
constexpr const char* kBeyondEntries = " (beyond its entries)";
constexpr const char* kSecondEntry = " (a second entry of its register)";

struct Machine {
  mapper& map;
  const L1Dcache& l1;
  const gps& nest;
  const L2cache& tlb;
};

// The first entry of a table whose value is not 0.
template <class Entry, class Value>
Found first_of(const char* what, std::span<const Entry> table, Value value) {
  for (std::size_t k = 0; k < table.size(); ++k)
    if (const std::int64_t v = value(table[k]); v != 0) return Held{what, static_cast<std::int64_t>(k), v};
  return std::nullopt;
}

Found count_held(const char* what, std::int64_t value, std::int64_t expected = 0, const char* note = "") {
  if (value == expected) return std::nullopt;
  return Held{what, 0, value - expected, note};
}

// An operation of the trace: ids past its end belong to the groups that fill
// the pipe behind it, and the marks of given-back entries lie above those.
std::int64_t of_trace(std::int64_t iid) { return iid > 0 && iid < kFirstWrongPathId ? iid : 0; }

// The load-store unit and the nest's store side.

Found load_miss_queue(const Machine& m) {
  return first_of<LMQ_tag>("LMQ", std::span(m.l1.LMQ).first(lsu::kLmqEntries), [](const auto& e) { return e.using_; });
}

Found reorder_queues(const Machine& m) {
  if (Found f = first_of<LRQ_tag>("LRQ", m.l1.LRQ, [](const auto& e) { return e.iid; })) return f;
  return first_of<LRQ_tag>("SRQ", std::span(m.l1.SRQ).first(lsu::kSrqEntries), [](const auto& e) { return e.iid; });
}

Found reorder_queue_counts(const Machine& m) {
  const std::pair<const char*, std::int64_t> counts[] = {{"load_q_used", m.l1.load_q_used},
                                                         {"r_load_q_used", m.l1.r_load_q_used},
                                                         {"store_q_used", m.l1.store_q_used},
                                                         {"r_store_q_used", m.l1.r_store_q_used},
                                                         {"load_q_used_miss", m.l1.load_q_used_miss}};
  for (const auto& [name, count] : counts)
    if (Found f = count_held(name, count)) return f;
  return std::nullopt;
}

// The credits of the two interleaves, `start` each. On four threads a store
// takes its credit by its address's interleave while the nest gives it back by
// its entry's index parity, so only the two together return to their start.
Found interleave_credits(const gps& n, std::int64_t start) {
  const std::int64_t odd = n.L1_5_store_q_avail_o, even = n.L1_5_store_q_avail_e;
  if constexpr (kFourThreads) {
    return count_held("L1_5_store_q_avail_o+e", 2 * start, odd + even, kCreditsTaken);
  } else {
    if (Found f = count_held("L1_5_store_q_avail_o", start, odd, kCreditsTaken)) return f;
    return count_held("L1_5_store_q_avail_e", start, even, kCreditsTaken);
  }
}

Found store_queues(const Machine& m) {
  if (Found f =
          first_of<Core_store_q_tag>("core_store_q", m.l1.core_store_q, [](const auto& q) { return q.request_num; }))
    return f;
  const gps& n = m.nest;
  const std::int64_t credits = fetch::kBuild.l15_store_q;
  // A credit not yet returned holds as much as it is short of its start value.
  for (Found f : {count_held("L1_5_store_q", n.L1_5_store_q_num),
                  count_held("L1_5_store_q_avail", credits, n.L1_5_store_q_avail, kCreditsTaken),
                  interleave_credits(n, credits / 2), count_held("sync_queue", n.sync_request_num),
                  count_held("stwcx_queue", n.stwcx_request_num)})
    if (f) return f;
  return std::nullopt;
}

// The nest's machines: the L1.5 read/claim and store-prefetch machines, the
// L2 read/claim machines and the castin/castout machines.
Found nest_machines(const Machine& m) {
  const gps& n = m.nest;
  const auto cmd = [](const Request_tag& r) { return r.cmd; };
  for (Found f : {first_of<Request_tag>("rc_L1_5", n.rc_L1_5, cmd), first_of<Request_tag>("pf2", n.pf2, cmd),
                  first_of<Request_tag>("L2 rc", n.L2_slice[0].rc, cmd)})
    if (f) return f;
  for (std::size_t g = 0; g < std::size(n.L2_ci_co_mach); ++g)
    if (Found f = first_of<Request_tag>("L2_ci_co_mach", n.L2_ci_co_mach[g], cmd)) {
      f->index += static_cast<std::int64_t>(g * std::size(n.L2_ci_co_mach[g]));
      return f;
    }
  return std::nullopt;
}

// The L3 slices' command, read and castout queues, and the memory
// controller's in-transit rings and read and write queues.
Found l3_and_memory(const Machine& m) {
  const gps& n = m.nest;
  for (std::size_t s = 0; s < std::size(n.L3_slice); ++s) {
    const L3_slice_tag& slice = n.L3_slice[s];
    for (Found f : {count_held("L3 command", slice.command_L3_num), count_held("read_L3", slice.read_L3_num),
                    count_held("castout_L3", slice.castout_L3_num)})
      if (f) {
        f->index = static_cast<std::int64_t>(s);
        return f;
      }
  }
  const auto cmd = [](const auto& r) { return r.cmd; };
  for (Found f : {first_of<Request3_tag>("mem in_transit", n.mem_req_buf[0].in_transit, cmd),
                  first_of<Request3_tag>("mem read", n.mem_req[0].request, cmd),
                  first_of<Request2_tag>("mem write in_transit", n.mem_req_write_buf[0].request, cmd),
                  first_of<Request2_tag>("mem write", n.mem_req_write[0].request, cmd)})
    if (f) return f;
  return std::nullopt;
}

// Data address translation: no ERAT-miss queue entry and no TLB arbitration
// request of either side still held.
Found translation_misses(const Machine& m) {
  if (Found f = first_of<Emq_tag>("EMQ", m.l1.emq, [](const auto& e) { return e.iid; })) return f;
  return first_of<Tlb_arb_req_tag>("tlb_arb_req", m.tlb.tlb_arb_req, [](const auto& r) { return r.valid; });
}

// The data prefetch engine's machines: no prefetch operation in flight.
Found prefetch_machines(const Machine& m) {
  return first_of<L1_prefetch_machine_tag>("L1_prefetch_machine", m.l1.L1_prefetch_machine,
                                           [](const auto& pm) { return pm.count; });
}

// The completion table: no entry of the trace's groups, and each thread's
// count the number of its valid entries.
Found completion_table(const Machine& m) {
  if (Found f = first_of<Cmpl_tag>("GCT", m.map.cmpl, [](const auto& e) { return e.valid != 0 ? of_trace(e.iid) : 0; }))
    return f;
  for (std::size_t t = 0; t < std::size(m.map.flush); ++t) {
    const auto valid = std::count_if(std::begin(m.map.cmpl), std::end(m.map.cmpl), [t](const Cmpl_tag& e) {
      return e.valid != 0 && e.trace_cmp == static_cast<std::int64_t>(t);
    });
    if (m.map.flush[t].gct_used != valid)
      return Held{"gct_used", static_cast<std::int64_t>(t), m.map.flush[t].gct_used - valid, kBeyondEntries};
  }
  return std::nullopt;
}

// The rename pools: each holds at most one entry per architected register of
// each thread (the latest completed writer's), and its count is its valid
// entries. The GPR and FPR values also live in the register cache and the SAR:
// with more than one thread the start-up's placement in the cache frees the
// entry of each value it moves to the SAR without lowering the count, and a
// swap into the cache through the group's swap entry makes that entry valid
// without raising it (its later castout lowers it), so there their counts do
// not follow their valid entries.
struct PoolName {
  std::int64_t reg_class;
  const char* entries;
  const char* used;
  bool cached = false;  // values in the register cache and the SAR
};
constexpr PoolName kPoolNames[] = {
    {0, "gpr_rename", "gpr_used", true}, {1, "fpr_rename", "fpr_used", true}, {2, "cr_rename", "cr_used"},
    {3, "lkct_rename", "lkct_used"},     {4, "xer_rename", "xer_used"},       {5, "fpscr_rename", "fpscr_used"},
    {6, "non_rename", "non_used"},       {8, "vmx_rename", "vmx_used"},
};
constexpr bool kCachedCountsFollowEntries = CORVANE_THREADS == 1;
constexpr std::int64_t kRenameGroups = std::extent_v<decltype(mapper::gpr_used)>;

Found rename_pool(mapper& map, const PoolName& name, std::int64_t group) {
  const operands::PoolClass& pc = *operands::pool_class(name.reg_class);
  const std::span<Rename_entry_tag> pool = pc.entries(map, group);
  // (thread, register) of each valid entry the trace's operations or the
  // start-up wrote, with its index.
  std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, std::size_t>> regs;
  std::int64_t valid = 0;
  for (std::size_t k = 0; k < pool.size(); ++k) {
    const Rename_entry_tag& e = pool[k];
    if (e.valid == 0) continue;
    ++valid;
    if (e.wid < kFirstWrongPathId) regs.push_back({{e.trace_reg, e.arch_reg}, k});
  }
  std::sort(regs.begin(), regs.end());
  const auto twice =
      std::adjacent_find(regs.begin(), regs.end(), [](const auto& a, const auto& b) { return a.first == b.first; });
  if (twice != regs.end())
    return Held{name.entries, static_cast<std::int64_t>(twice[1].second), pool[twice[1].second].wid, kSecondEntry};
  if (name.cached && !kCachedCountsFollowEntries) return std::nullopt;
  if (const std::int64_t used = pc.used(map, group); used != valid)
    return Held{name.used, group, used - valid, kBeyondEntries};
  return std::nullopt;
}

Found renames(const Machine& m) {
  for (const PoolName& name : kPoolNames) {
    const bool grouped = operands::pool_class(name.reg_class)->group_by != operands::GroupBy::None;
    for (std::int64_t g = 0; g < (grouped ? kRenameGroups : 1); ++g)
      if (Found f = rename_pool(m.map, name, g)) return f;
  }
  return first_of<Umapper_tag>("umapper", m.map.umapper, [](const auto& e) { return of_trace(e.iid); });
}

// The issue queues' places held by the trace's operations.
Found issue_queues(const Machine& m) {
  const mapper& map = m.map;
  const auto iid = [](const auto& e) { return of_trace(e.iid); };
  constexpr int kFxSide = static_cast<int>(std::extent_v<decltype(mapper::fx_slot), 1>);
  for (int s = 0; s < 2; ++s)  // one index over both sides
    for (int p = 0; p < kFxSide; ++p)
      if (const std::int64_t v = iid(fx_entry(map, s, p)); v != 0) return Held{"fx_slot", s * kFxSide + p, v};
  for (Found f :
       {first_of<Fp_slot_tag>("fp_slot", map.fp_slot, iid), first_of<Cr_slot_tag>("cr_slot", map.cr_slot, iid),
        first_of<Br_slot_tag>("br_slot", map.br_slot, iid), first_of<Uniq_pos_tag>("uniq_pos", map.uniq_pos, iid),
        first_of<Vmx_shared_slot_tag>("vmx_shared_slot", map.vmx_shared_slot, iid),
        first_of<Vmx_private_slot_tag>("vmx_private_slot", map.vmx_private_slot, iid)})
    if (f) return f;
  return std::nullopt;
}

constexpr Found (*kStructures[])(const Machine&) = {
    load_miss_queue,    reorder_queues,   reorder_queue_counts, store_queues, nest_machines, l3_and_memory,
    translation_misses, prefetch_machines, completion_table,     renames,      issue_queues};

Found first_held(const Machine& m) {
  for (const auto structure : kStructures)
    if (Found f = structure(m)) return f;
  return std::nullopt;
}

[[noreturn]] void stop(const Held& h) {
  std::fflush(stdout);
  std::fprintf(stderr, "ERROR: at the end of the run %s%s[%lld] still holds %lld\n", h.what, h.note,
               static_cast<long long>(h.index), static_cast<long long>(h.value));
  java_exit(pass_time());
}

}  // namespace

Task<> check_run_end(Ctx c) {
  mapper& map = *c.self<mapper>();
  const L1Dcache& l1 = *deref<L1Dcache>(map.dcache);
  const Machine m{map, l1, *deref<gps>(l1.newgps), *deref<L2cache>(l1.L2)};
  for (std::int64_t n = 0; n < kDrainLimit && first_held(m); ++n) co_await wait_for(1);
  if (const Found f = first_held(m)) stop(*f);
}

}  // namespace model::completion
