// Two data-side methods that nothing in the model starts: the finish of a
// translation miss whose page-table group a prefetch slot brings in (its
// four parts awaited, then the ERAT update as after a table walk, without
// the TLB install), and the install of a prefetched line into the L1 data
// directory (a present line refreshed, otherwise the oldest way that is not
// pending taken with all four sectors valid).
#include <cstdint>
#include <iterator>
#include <limits>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/nest_words.hpp"
#include "model/nest/translation/tlb_words.hpp"

namespace model::tlb {
namespace {

using namespace kernel;
using nest::now;
using nest::stop;
using nest::w;

constexpr std::int64_t kParts = 4;        // page-table parts of a group
constexpr std::int64_t kInstallWait = 8;  // after the last part, as after a table walk
constexpr std::int64_t kAfterWalk = 3;    // mode of the ERAT update
constexpr std::int64_t kLineFound = 11, kLineInstalled = 12;  // MISC counters

Task<> co_opt_prefetched_pteg(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  ref& r = *c.data<ref>();
  L2cache& t = *deref<L2cache>(dc.L2);
  if (r.c < 0 || r.c >= static_cast<std::int64_t>(std::size(t.tlb_pteg_prefetch))) co_await fail(15, here());
  const Tlb_pteg_prefetch_tag* slot = &t.tlb_pteg_prefetch[r.c];
  if (slot->sectors_back != kParts) co_await wait_until([slot] { return slot->sectors_back == kParts; });
  std::int64_t& walks = t.tlb_pteg_fetch_on[1][r.trace].on;
  if (walks == 0)
    stop(" co_opt id %d tr %d tlb_pteg_fetch_on going negative t %f \n", w(r.id), w(r.trace), pass_time());
  --walks;
  co_await wait_for(kInstallWait);
  stat_of(dc).pteg_fetch[r.trace].xtime = 0;
  r.abcd = 0;
  if (kFourThreads) co_await transfer(methods::L1Dcache::update_d_erat_new_ref, c.object);
  r.a = kAfterWalk;
  co_await transfer(methods::L1Dcache::update_d_erat_cosk_ref, c.object);
}

void set_up_d_prefetch(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  ref& r = *c.data<ref>();
  const auto line = static_cast<std::uint64_t>(r.y) >> 7;
  // The set in the build's directory (64 sets; 32 with four threads, where a
  // 64-set index would write past it).
  constexpr auto kSets = static_cast<std::uint64_t>(std::extent_v<decltype(L1Dcache::dir)>);
  Dir4_tag* set = dc.dir[line & (kSets - 1)];
  const auto tag = static_cast<std::int64_t>(line & 0x1ffffff);
  stat_& st = stat_of(dc);
  const auto ways = static_cast<std::int64_t>(std::size(dc.dir[0]));
  for (std::int64_t k = 0; k < ways; ++k)
    if (set[k].tag == tag) {
      r.repl_slot = k;
      set[k].tstamp = now();
      ++st.MISC[kLineFound].count;
      return;
    }
  // The oldest way that is not pending, ties to the later way.
  std::int64_t victim = -1;
  for (std::int64_t k = 0, oldest = std::numeric_limits<std::int64_t>::max(); k < ways; ++k)
    if ((set[k].pending & 1) == 0 && set[k].tstamp <= oldest) {
      victim = k;
      oldest = set[k].tstamp;
    }
  if (victim < 0) return;
  r.repl_slot = victim;
  ++st.MISC[kLineInstalled].count;
  Dir4_tag& way = set[victim];
  way.tstamp = now();
  way.tag = tag;
  for (auto& s : way.sector) s.valid = 1;
}

const bool defined = define_method<&co_opt_prefetched_pteg>(methods::L1Dcache::co_opt_prefetched_pteg_ref) &&
                     define_method<&set_up_d_prefetch>(methods::L1Dcache::set_up_d_prefetch_ref);

}  // namespace
}  // namespace model::tlb
