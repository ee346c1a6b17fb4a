// The store-merge queue of the L1 data cache: completed stores to the same
// 16-byte block and address word share an entry while it is open, whatever
// their thread; the store drain closes and frees the entries, the issue-queue
// router recounts them.
#include <cstdio>
#include <iterator>

#include "model/common/operation.hpp"
#include "model/lsu/store_pipe/completion.hpp"
#include "model/lsu/store_pipe/store_pipe.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::store {

using namespace kernel;

namespace {

constexpr std::int64_t kMergeDebug = 16;  // lsqa_debug bit of the merge-queue lines
constexpr std::int64_t kBlockBits = 0xfffffff;

bool merge_lines(const L1Dcache& l1) { return (l1.lsqa_debug & kMergeDebug) != 0 && in_lsqa_window(l1); }

// A plain store with a real SRQ entry may join another store's entry.
bool may_merge(const inst& op) {
  return op.uses_a_srq == 1 && (op.etype & kEtypeStore) != 0 && (op.etype & kEtypeSync) == 0 &&
         op.store_agen_for_stwcx == 0;
}

std::int64_t block_of(std::int64_t addr) { return (addr >> 4) & kBlockBits; }

// The first open entry of the store's 16-byte block and address word, or -1.
std::int64_t open_entry_of_block(const L1Dcache& l1, const inst& op) {
  for (std::int64_t x = 0; x < std::ssize(l1.lsqa_store_merge); ++x) {
    const Lsqa_store_merge_tag& e = l1.lsqa_store_merge[x];
    if (e.iid != 0 && e.addrr_b == op.addr_b && e.signal == 0 && block_of(e.addrr) == block_of(op.addr)) return x;
  }
  return -1;
}

// The store joins entry x: it counts as merged; it is listed among the
// entry's stores unless the same bytes are listed already or the list is full.
void join(L1Dcache& l1, inst& op, std::int64_t x) {
  Lsqa_store_merge_tag& e = l1.lsqa_store_merge[x];
  op.x = x;
  op.a = e.iid;
  op.b = e.trx;
  op.c = l1.lsqa_store_merge_num;
  const bool lines = merge_lines(l1);
  if (lines)
    std::fprintf(stderr, " store id %d tr %d merges with entry %d with id %d tr %d total %d t %f \n", as_int(op.id),
                 as_int(op.trace), as_int(x), as_int(op.a), as_int(op.b), as_int(op.c), pass_time());
  l1.merged = 1;
  l1.merged_id = op.a;
  l1.merged_tr = op.b;
  l1.merged_entry = x;
  Add_stores_tag* free_slot = nullptr;
  for (Add_stores_tag& s : e.add_stores) {
    if (s.iid != 0 && s.addrr == op.addr && s.addrr_end == op.addr_end) {
      if (lines)
        std::fprintf(stderr, " store id %d tr %d duplicate merge entry %d with id %d tr %d total %d t %f \n",
                     as_int(op.id), as_int(op.trace), as_int(x), as_int(op.a), as_int(op.b), as_int(op.c),
                     pass_time());
      return;
    }
    if (s.iid == 0 && free_slot == nullptr) free_slot = &s;
  }
  if (free_slot == nullptr) {
    std::fprintf(stderr, " NO ADD STORES .. store id %d tr %d merge entry %d with id %d tr %d total %d t %f \n",
                 as_int(op.id), as_int(op.trace), as_int(x), as_int(op.a), as_int(op.b), as_int(op.c), pass_time());
    return;
  }
  *free_slot = {op.id, op.addr, op.addr_end};
}

// The store opens the first free entry: open to later stores (signal 0) or
// closed at once (signal the cycle). No free entry stops the run.
void open_entry(L1Dcache& l1, inst& op, bool closed) {
  const auto now = static_cast<std::int64_t>(cycle());
  for (std::int64_t x = 0; x < std::ssize(l1.lsqa_store_merge); ++x) {
    Lsqa_store_merge_tag& e = l1.lsqa_store_merge[x];
    if (e.iid != 0) continue;
    e = {};
    e.iid = op.id;
    e.trx = op.trace;
    e.addrr = op.addr;
    e.addrr_end = op.addr_end;
    e.addrr_b = op.addr_b;
    e.ts = now;
    e.signal = closed ? now : 0;
    op.x = x;
    if (merge_lines(l1))
      std::fprintf(stderr, !closed ? " id %d tr %d u %d  gets store merge entry %d adds to tot %d  t %f \n"
                                       : " store id %d tr %d u %d  gets store merge entry %d adds to tot %d t %f \n",
                   as_int(op.id), as_int(op.trace), as_int(op.u), as_int(x), as_int(op.a), pass_time());
    ++l1.lsqa_store_merge_num;
    return;
  }
  std::fprintf(stderr, closed ? " id %d tr %d OUT OF store merge entries t %f \n"
                              : " id %d tr %d out of store merge entries t %f \n",
               as_int(op.id), as_int(op.trace), pass_time());
  java_exit(pass_time());
}

}  // namespace

Task<> enter_merge_queue(Ctx c) {
  inst& op = *c.data<inst>();
  L1Dcache& l1 = dcache_of(*c.self<fx_unit>());
  while (l1.lsqa_store_merge_q != 0 && l1.lsqa_store_merge_num > l1.lsqa_store_merge_q) {
    op.u = l1.lsqa_store_merge_num;
    if (merge_lines(l1))
      std::fprintf(stderr, " id %d tr %d stalls store merge entries %d t %f \n", as_int(op.id), as_int(op.trace),
                   as_int(op.u), pass_time());
    co_await wait_for(1);
  }
  op.u = may_merge(op) ? 1 : 0;
  l1.merged = l1.merged_id = l1.merged_tr = 0;
  if (l1.lsqa_store_merge_q == 0) co_return;
  // The four-thread core drains a quadword store as its second operation: the
  // first ends at the drain's entry, so an entry it opened or joined would
  // never be closed and freed, and the stores of its block would wait on it
  // for ever.
  if (kFourThreads && is_quad_store(op) && op.expand_seq == 1) co_return;
  op.a = l1.lsqa_store_merge_num;
  const std::int64_t x = op.u == 1 ? open_entry_of_block(l1, op) : -1;
  if (x >= 0)
    join(l1, op, x);
  else
    open_entry(l1, op, op.u == 0);
}

}  // namespace model::store
