// The partial overlaps of a load with the stores of its thread, which nothing
// in the model asks: whether a load overlapping one older store can take that
// store's bytes together with the rest of its line (from the L1 or from a
// miss that brought the load's sector back); the overlap of an access with
// the stores or loads of its thread on the low 12 address bits; and the hold
// of a load behind an older store overlapping on the low 20 bits (16 with
// four threads), which has no release and stops the run.
#include <iterator>

#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/srq_search.hpp"
#include "model/lsu/load_pipe/load_pipe.hpp"

namespace model::forwarding {
namespace {

using namespace kernel;
using load_pipe::View;
using lsu::older_of_thread;
using U = std::uint64_t;

constexpr U kLineBits = 0xfff;  // the bits the partial load-hit-store compares (start1, end1)
constexpr U kSetMask = lsu::kSizes.l1d_sets - 1;
constexpr U kLineTag = 0x1ffffff;
constexpr int kLoadAccess = 1;
constexpr std::int64_t kPartialForwards = 2;  // LHS column
constexpr int kForwardStall = 92;
constexpr std::int64_t kMissForwarded = 2;  // load_L1_miss of a forwarded load
constexpr U kSectorSettle = 5;              // cycles from a sector's arrival to its forward

U line_of(std::int64_t addr) { return (U(addr) >> 7) & kLineTag; }

bool overlaps(const inst& op, const LRQ_tag& s) { return U(op.addr) <= U(s.end) && U(op.addr_end) >= U(s.start); }

// An older ordinary store of the thread with both ends set whose masked range
// [lo, hi] overlaps the load's masked [u, v].
bool masked_older_store(const inst& op, const LRQ_tag& s, std::int64_t lo, std::int64_t hi) {
  return older_of_thread(s, op) && s.barrier == 0 && s.start != 0 && s.end != 0 && U(op.u) <= U(hi) &&
         U(op.v) >= U(lo);
}

void mask_range(inst& op, U bits) {
  op.u = static_cast<std::int64_t>(U(op.addr) & bits);
  op.v = static_cast<std::int64_t>(U(op.addr_end) & bits);
}

// The first way of the load's L1 set that gives it its line: every way with
// inf_DL1 set, a way holding the line otherwise; never for a load-and-reserve.
bool line_in_l1(const View& v) {
  inst& op = *v.op;
  const bool always = v.st->inf_DL1 != 0;
  const auto& set = v.l1->dir[(U(op.xaddr_a) >> 7) & kSetMask];
  for (std::int64_t w = 0; op.lwarx == 0 && w < static_cast<std::int64_t>(std::size(set)); ++w) {
    const auto& way = set[w];
    if (always || (U(way.tag) == line_of(op.addr) && (way.valid & 1) != 0 && way.tstamp != 0 &&
                   way.tag2 == op.addr_b)) {
      op.repl_slot = w;
      return true;
    }
  }
  return false;
}

// The LMQ entry bringing the load's line has its sector back, long enough ago.
bool line_in_lmq(const View& v) {
  inst& op = *v.op;
  op.lmq_slot = 0;
  for (std::int64_t i = 0; i < lsu::kLmqEntries; ++i) {
    LMQ_tag& e = v.l1->LMQ[i];
    if (e.using_ == 0 || line_of(e.miss_addr) != line_of(op.addr) || e.store_forward != 0 || e.tag2 != op.addr_b)
      continue;
    op.lmq_slot = i;
    ptr_assign(&op.lmq_slot_held, header_of(&op), &e, v.unit->dcache.hdr);
    if (e.store_invalidate != 0) return false;
    const U arrived = U(e.sector[(U(op.addr) >> 5) & 3].valid);
    op.y = static_cast<std::int64_t>(arrived);
    return arrived != 0 && U(v.now()) >= arrived + kSectorSettle;
  }
  return false;
}

Task<bool> check_partial_store_forward(Ctx c) {
  View v(c);
  inst& op = *v.op;
  const auto* s = static_cast<const LRQ_tag*>(op.cmp_slot_hit.addr);
  if (s == nullptr || !overlaps(op, *s) || s->tag2 != op.addr_b) co_return false;
  op.x = 0;
  for (const LRQ_tag& e : v.l1->SRQ)
    if (older_of_thread(e, op) && overlaps(op, e) && e.barrier == 0) ++op.x;
  if (op.x > 1) co_return false;
  ++v.st->LHS[kPartialForwards].count;
  if ((s->in_sdq != 1 && s->in_sdq != 2) || U(v.now()) <= U(s->tstamp)) co_return false;
  op.x = line_in_l1(v) ? 1 : 0;
  if (op.x == 0 && !line_in_lmq(v)) co_return false;
  op.x = 1;
  op.load_L1_miss = kMissForwarded;
  co_await call(methods::mapper::unset_targets_inst, v.unit->cmpl);
  add_stall(*v.map, op, kForwardStall);
  if constexpr (CORVANE_THREADS == 4) spawn_on_copy(methods::fx_unit::cancel_load_inst, c.agent_data, c.object);
  co_return true;
}

bool check_partial_lhs(Ctx c) {
  View v(c);
  inst& op = *v.op;
  mask_range(op, kLineBits);
  std::int64_t k = -1;
  if (op.access == kLoadAccess) {
    k = lsu::youngest_store(*v.l1, [&](const LRQ_tag& s) { return masked_older_store(op, s, s.start1, s.end1); });
  } else {
    for (std::int64_t i = 0; k < 0 && i < static_cast<std::int64_t>(std::size(v.l1->LRQ)); ++i) {
      const LRQ_tag& l = v.l1->LRQ[i];
      if (l.iid != 0 && U(l.iid) > U(op.id) && U(op.u) <= U(l.end1) && U(op.v) >= U(l.start1) &&
          l.trace_cpr == op.trace)
        k = i;
    }
  }
  if (k < 0) return false;
  op.j = k;
  return true;
}

void ld_hold_lhs(Ctx c) {
  View v(c);
  inst& op = *v.op;
  mask_range(op, lsu::kSrqAddressBits);
  const std::int64_t k =
      lsu::youngest_store(*v.l1, [&](const LRQ_tag& s) { return masked_older_store(op, s, s.start0, s.end0); });
  if (k < 0) return;
  const LRQ_tag& s = v.l1->SRQ[k];
  op.j = k;
  op.a = s.iid;
  op.b = s.trace_cpr;
  fail_body(15, here().value);  // the hold has no release
}

const bool defined =
    define_method<&check_partial_store_forward>(methods::fx_unit::check_partial_store_forward_inst) &&
    define_method<&check_partial_lhs>(methods::fx_unit::check_partial_lhs_inst) &&
    define_method<&ld_hold_lhs>(methods::fx_unit::ld_hold_lhs_inst);

}  // namespace
}  // namespace model::forwarding
