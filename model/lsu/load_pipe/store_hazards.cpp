/*
 * Runs one visitor over the store queue and fills five independent results for a load. The visitor
 * is a chain of early exits, so the order of its tests decides which entries can reach which
 * result. The results that keep the first match, and the ties between equal ids, depend on the
 * order of the walk.
 */
#include "model/lsu/load_pipe/store_hazards.hpp"

#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/fx_pipes/srq_search.hpp"
#include "model/lsu/fx_pipes/srq_threads.hpp"
#include "model/lsu/load_pipe/load_pipe.hpp"

namespace model::load_pipe {
namespace {

using U = std::uint64_t;
U u(std::int64_t v) { return static_cast<U>(v); }

constexpr U kLow20 = 0xfffff, kLineTag = 0x1ffffff;

// Keeps entry i when it is the youngest so far.
void keep_youngest(std::int64_t& found, U& found_id, std::int64_t i, U id) {
  if (found < 0 || id >= found_id) {
    found = i;
    found_id = id;
  }
}

}  // namespace

// Lines are 128 bytes: 0x1280 and 0x12ff both shift to 0x25 and match if tag2 agrees too.
bool dcbz_of_line(const LRQ_tag& s, const inst& op) {
  if ((s.dcbzx & 1) == 0 || s.load_test_time == 0) return false;
  return kShortPipe || (s.tag2 == op.addr_b && ((u(s.start) >> 7) & kLineTag) == ((u(op.addr) >> 7) & kLineTag));
}

StoreHazards store_hazards(const L1Dcache& l1, const inst& op, std::int64_t now) {
  StoreHazards h;
  U dcbz_id = 0, real_id = 0, effective_id = 0;
  const U lo = u(op.addr) & kLow20, hi = u(op.addr_end) & kLow20;
  const U ea_lo = u(op.xaddr_a) & kLow20, ea_hi = u(ea_end(op)) & kLow20;
  const U line_class = (u(op.xaddr_a) >> 7) & 0x1f;
  const auto visit = [&](std::int64_t i) {
    const LRQ_tag& s = l1.SRQ[i];
    if (!lsu::older_of_thread(s, op)) return;
    const U id = u(s.iid);
    if (h.same_cycle < 0 && s.load_test_time == now && s.barrier == 0 && (u(s.cache_index) & 0x1f) == line_class)
      h.same_cycle = i;
    if (s.load_test_time == 0) return;
    if (dcbz_of_line(s, op)) keep_youngest(h.dcbz, dcbz_id, i, id);
    if (h.stwcx < 0 && s.stwcx_pending == 1 && u(s.start) <= u(op.addr_end) && u(op.addr) <= u(s.end)) h.stwcx = i;
    // A barrier entry can still be the dcbz or stwcx result above, but never an overlap below.
    if (s.barrier != 0) return;
    // Both ends are inclusive: a load at 0x100 to 0x107 meets a store at 0x104 to 0x10b.
    if (u(s.start0) <= hi && lo <= u(s.end0)) keep_youngest(h.real, real_id, i, id);
    if (u(s.ea_start0) <= ea_hi && ea_lo <= u(s.ea_end0)) keep_youngest(h.effective, effective_id, i, id);
  };
  // Only the entries of the load's thread can pass: those of its set, where
  // the sets hold for the cache (in the builds of several threads).
  if (std::uint64_t* set = lsu::SrqThreads::of(&l1, op.trace)) {
    lsu::each_store_of_thread(l1, set, op.trace, visit);
  } else {
    lsu::each_taken_store(l1, visit);
    lsu::SrqThreads::mark_all(l1);
  }
  return h;
}

}  // namespace model::load_pipe
