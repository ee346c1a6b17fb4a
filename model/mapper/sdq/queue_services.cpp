// Small services of the load-store queues: the store drain's two wake-up
// checks (nothing to wait for), the statistics of how many halves of the real
// load and store queues an operation's address compare searches, and the dump
// of the LSQA store-merge queue.
#include <cstdio>
#include <iterator>
#include <span>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr std::int64_t kStoreAccess = 0;
constexpr std::int64_t kLoadAccess = 1;

bool check_srq_wakeup(Ctx) { return true; }
bool check_srq_wakeup4(Ctx) { return true; }

// The halves of a real queue with an entry of the thread that counts.
template <class Entry, class Counts>
std::int64_t halves_searched(std::span<const Entry> q, Counts counts) {
  const std::size_t half = q.size() / 2;
  std::int64_t n = 0;
  for (const std::span<const Entry> h : {q.first(half), q.subspan(half)})
    for (const Entry& e : h)
      if (counts(e)) {
        ++n;
        break;
      }
  return n;
}

void cam_op_lsrq(Ctx c) {
  const mapper& m = *c.self<mapper>();
  stat_& st = stat_of(m);
  const inst& op = *c.data<inst>();
  if (op.access == kLoadAccess)
    ++st.load_cam_issues;
  else if (op.access == kStoreAccess)
    ++st.store_cam_issues;
  else {
    kernel::fail_body(15, here().value);
    return;
  }
  const auto now = static_cast<std::int64_t>(cycle());
  const std::int64_t n = halves_searched(std::span<const Real_lrq_tag>(m.real_lrq), [&](const Real_lrq_tag& e) {
    return e.iid != 0 && e.ttrace == op.trace && (e.invalid_time == 0 || e.invalid_time > now);
  });
  if (op.access == kStoreAccess) {
    ++st.store_cam_LRQ[n].count;
    return;
  }
  ++st.load_cam_LRQ[n].count;
  const std::int64_t stores = halves_searched(std::span<const Real_srq_tag>(m.real_srq), [&](const Real_srq_tag& e) {
    return e.iid != 0 && e.ttrace == op.trace;
  });
  ++st.load_cam_SRQ[stores].count;
}

void look_at_lsqa_store_merge(Ctx c) {
  const L1Dcache& l1 = dcache_of(*c.self<mapper>());
  const inst& op = *c.data<inst>();
  std::fprintf(stderr, "\n lsqa_store_merge queue id %d trace %d at %f\n", as_int(op.id), as_int(op.trace),
               pass_time());
  for (std::size_t k = 0; k < std::size(l1.lsqa_store_merge); ++k) {
    const Lsqa_store_merge_tag& e = l1.lsqa_store_merge[k];
    if (e.iid == 0) continue;
    std::fprintf(stderr, "  num %3d id %8d trace %d addr %8x addr_end %8x addr_b %8x ts %8d \n", static_cast<int>(k),
                 as_int(e.iid), as_int(e.trx), static_cast<unsigned>(e.addrr), static_cast<unsigned>(e.addrr_end),
                 static_cast<unsigned>(e.addrr_b), as_int(e.ts));
  }
}

const bool defined = define_method<&check_srq_wakeup>(methods::mapper::check_srq_wakeup_inst) &&
                     define_method<&check_srq_wakeup4>(methods::mapper::check_srq_wakeup4_inst) &&
                     define_method<&cam_op_lsrq>(methods::mapper::cam_op_lsrq_inst) &&
                     define_method<&look_at_lsqa_store_merge>(methods::mapper::look_at_lsqa_store_merge_inst);

}  // namespace
}  // namespace model
