// The issue-time hold of a load rejected for a load-hit-store: while an older
// entry of its thread stands in its way (a barrier ahead of a touch, a dcbz
// of another group, a pending store-conditional of its L1 set, or the store
// it hit, not yet out of the pipe and either not containing it or with its
// data not ready) the load stays in its issue wait.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/srq_search.hpp"
#include "model/lsu/load_pipe/load_pipe.hpp"

namespace model::forwarding {
namespace {

using namespace kernel;
using load_pipe::View;
using lsu::older_of_thread;
using U = std::uint64_t;

constexpr bool kFour = CORVANE_THREADS == 4;
constexpr U kAddressBits = kFour ? 0xffff : 0xfffff;
constexpr U kSets = lsu::kSizes.l1d_sets;
constexpr std::int64_t kNotReady = 1, kNotContained = 2;  // rejected_other

bool hold(const View& v, const char* why) {
  const inst& op = *v.op;
  if (v.st->shl_debug != 0 && in_print_window(*v.st))
    std::fprintf(stderr, "LHS hold %s id %d trace %d rejected_other %d at %f\n", why, as_int(op.id), as_int(op.trace),
                 as_int(op.rejected_other), pass_time());
  return true;
}

// The first older entry of the thread that passes the test: its index, or -1.
template <class Test>
std::int64_t first_older(const View& v, Test&& passes) {
  for (std::int64_t i = 0; i < lsu::kSrqEntries; ++i)
    if (older_of_thread(v.l1->SRQ[i], *v.op) && passes(v.l1->SRQ[i])) return i;
  return -1;
}

// The hit store decides once an older overlapping store is still there.
bool judge_hit_store(const View& v) {
  const inst& op = *v.op;
  const auto* s = static_cast<const LRQ_tag*>(op.cmp_slot_hit.addr);
  if (s == nullptr || s->post_pipe != 0) return false;
  const bool contained = U(op.addr) >= U(s->start) && U(op.addr_end) <= U(s->end) && op.addr_b == s->tag2;
  if (!contained) return op.rejected_other == kNotContained && hold(v, "NOT CONTAINED");
  const bool ready = s->in_sdq != 0 && U(s->tstamp) < U(v.now());
  return op.rejected_other == kNotReady && !ready && hold(v, "sdq not ready");
}

bool check_shl_issue(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if ((op.dcbt == 4 || op.dcbt == 5) && first_older(v, [](const LRQ_tag& s) { return s.barrier == 2; }) >= 0)
    return hold(v, "DCBT");

  if (op.prefetch == 0) {
    const std::int64_t k = lsu::youngest_store(
        *v.l1, [&](const LRQ_tag& s) { return older_of_thread(s, op) && (s.dcbzx & 1) != 0; });
    if (k >= 0) {
      op.j = k;
      LRQ_tag& s = v.l1->SRQ[k];
      ptr_assign(&op.cmp_slot_hit, header_of(&op), &s, v.unit->dcache.hdr);
      if (!lsu::same_group(*v.map, op, s.gtag)) return hold(v, "DCBZ");
    }
  }

  const auto set = static_cast<std::int64_t>((U(op.xaddr_a) >> 7) % kSets);
  if (const std::int64_t k =
          first_older(v, [&](const LRQ_tag& s) { return s.stwcx_pending == 1 && s.cache_index == set; });
      k >= 0) {
    op.j = k;
    return hold(v, "STWCX");
  }

  op.u = static_cast<std::int64_t>(U(op.addr) & kAddressBits);
  op.v = static_cast<std::int64_t>(U(op.addr_end) & kAddressBits);
  const std::int64_t k = lsu::youngest_store(*v.l1, [&](const LRQ_tag& s) {
    return older_of_thread(s, op) && s.start != 0 && s.end != 0 && s.barrier == 0 && U(s.end0) >= U(op.u) &&
           U(s.start0) <= U(op.v);
  });
  if (k < 0) return false;
  op.j = k;
  return judge_hit_store(v);
}

const bool defined = define_method<&check_shl_issue>(methods::fx_unit::check_shl_issue_inst);

}  // namespace
}  // namespace model::forwarding
