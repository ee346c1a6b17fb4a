// The thread mask of a line about to be installed: the first of the thread
// class's six candidates none of whose listed threads is already served by a
// way of the set with the line's EA tag (the ways' masks seen from the
// installing thread), else the class's fallback.
#include <type_traits>

#include "kernel/method.hpp"
#include "model/front/fetch/l1i_directory.hpp"
#include "model/front/l1i_masks/masks.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace l1i_masks;
using fetch::kL1iWays;

constexpr std::int64_t kCandidates = 6;
constexpr std::int64_t kFallback = 6;
constexpr std::int64_t kListLength = std::extent_v<decltype(L1Icache::test), 2>;
constexpr std::int64_t kThreads = std::extent_v<decltype(L1Icache::thread)>;

// Per thread, the old bit that each of new bits 3 to 0 takes (bit 4 stays,
// higher bits are cleared); threads 0 and 2 see the masks unchanged.
constexpr int kFrom[8][4] = {
    {3, 2, 1, 0}, {2, 3, 0, 1}, {3, 2, 1, 0}, {0, 1, 3, 2}, {0, 1, 3, 2}, {1, 0, 2, 3}, {1, 0, 2, 3}, {2, 3, 0, 1},
};

void rearrange_bits(Ctx c) {
  L1Icache& ic = *c.self<L1Icache>();
  const ref& r = *c.data<ref>();
  const std::int64_t m = ic.fld[ic.aa].val;
  for (int k = 0; k < 5; ++k) ic.bitp[k].val = m & (16 >> k);
  std::int64_t seen = m;
  if (r.trace != 0 && r.trace != 2) {
    const int(&from)[4] = kFrom[r.trace & 7];
    seen = ic.bitp[0].val;
    for (int k = 0; k < 4; ++k) seen |= ((m >> from[k]) & 1) << (3 - k);
  }
  ic.fld[ic.aa].val = ic.xx = seen;
}

// True when a way of the set with the new line's EA tag already serves
// listed thread e, as the installing thread sees the way's mask.
bool conflicts(const L1Icache& ic, const fetch::L1iSet& set, std::int64_t e) {
  const std::int64_t bits = ic.thread[e].bits;
  for (std::int64_t w = 0; w < kL1iWays; ++w)
    if (covers(ic.fld[w].val, bits) && set[w].ea_tag == ic.eatag) return true;
  return false;
}

Task<> set_valids(Ctx c) {
  L1Icache& ic = *c.self<L1Icache>();
  ref& r = *c.data<ref>();
  if (r.cache_index < 0 || r.cache_index >= fetch::kL1iSets) co_await fail(15, Line{__LINE__});
  for (ic.aa = 0; ic.aa < kL1iWays; ++ic.aa) {
    ic.fld[ic.aa].val = ic.dir[r.cache_index][ic.aa].trace_field;
    co_await call(methods::L1Icache::rearrange_bits_ref, c.object);
  }
  ic.aa = ic.bb = ic.cc = 0;
  ic.dd = thread_class(r.trace);
  r.b = kFallback;
  for (ic.aa = 0; ic.aa < kCandidates && r.b == kFallback; ++ic.aa) {
    bool rejected = false;
    for (ic.bb = 0; ic.bb < kListLength && !rejected; ++ic.bb) {
      ic.xx = ic.test[ic.dd][ic.aa][ic.bb].thred;
      if (ic.bb > 0 && ic.xx >= kThreads) break;
      if (ic.xx < 0 || ic.xx >= kThreads) co_await fail(15, Line{__LINE__});
      rejected = conflicts(ic, ic.dir[r.cache_index], ic.xx);
    }
    if (!rejected) r.b = ic.aa;
  }
  ic.yy = ic.fld[0].val = r.v = ic.install[ic.dd][r.b].trace_field;
  ic.aa = 0;
}

const bool defined = define_method<&set_valids>(methods::L1Icache::set_valids_ref) &&
                     define_method<&rearrange_bits>(methods::L1Icache::rearrange_bits_ref);

}  // namespace
}  // namespace model
