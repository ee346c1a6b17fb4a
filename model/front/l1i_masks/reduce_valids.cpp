// The removal of a thread from a line whose real tags no longer match the
// thread's translation of its effective address (an EA alias): a line of two
// threads is left to the other one, a line of more threads loses one of the
// thread's mask bits, chosen to keep the most threads and no refused mask.
#include <type_traits>

#include "kernel/method.hpp"
#include "model/front/fetch/l1i_directory.hpp"
#include "model/front/l1i_masks/masks.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace l1i_masks;

// The threads a reduction counts: those of the build, at least two.
constexpr std::int64_t kCounted = std::extent_v<decltype(L1Icache::thr)>;

bool preferred_thread(std::int64_t t) { return t == 0 || t == 1 || t == 2 || t == 5; }

void score(const L1Icache& ic, Choice2_tag& choice) {
  for (const Value_tag& v : ic.invalid) choice.invalid_cnt += v.value == choice.valid_pat ? 1 : 0;
  for (std::int64_t t = 0; t < kCounted; ++t) {
    if (!covers(choice.valid_pat, ic.thread[t].bits)) continue;
    ++choice.thrds;
    choice.thrds_best += preferred_thread(t) ? 1 : 0;
  }
}

// The mask a line of three or more threads keeps.
std::int64_t reduced(L1Icache& ic, std::int64_t own_bits) {
  int c = 0;
  for (std::int64_t bit = 1; bit <= 16 && c < 2; bit <<= 1)
    if ((own_bits & bit) != 0) ic.choice[c++].valid_pat = ic.valids & ~bit;
  Choice2_tag& first = ic.choice[0];
  Choice2_tag& second = ic.choice[1];
  score(ic, first);
  score(ic, second);
  const bool first_refused = first.invalid_cnt > 0, second_refused = second.invalid_cnt > 0;
  if (first_refused && second_refused) return 0;
  if (first_refused) return second.valid_pat;
  if (second_refused) return first.valid_pat;
  if (second.thrds != first.thrds) return second.thrds > first.thrds ? second.valid_pat : first.valid_pat;
  return second.thrds_best > first.thrds_best ? second.valid_pat : first.valid_pat;
}

void reduce_valids(Ctx c) {
  L1Icache& ic = *c.self<L1Icache>();
  const ref& r = *c.data<ref>();
  if (r.a < 0 || r.a >= fetch::kL1iSets || r.x < 0 || r.x >= fetch::kL1iWays) return kernel::fail_body(15, __LINE__);
  fetch::L1iWay& w = ic.dir[r.a][r.x];
  ic.valids = w.trace_field;
  for (Choice2_tag& choice : ic.choice) choice = {};
  for (Vd_tag& t : ic.thr) t.vd = 0;
  std::int64_t covered = 0;
  for (std::int64_t t = 0; t < kCounted; ++t) {
    if (!covers(ic.valids, ic.thread[t].bits)) continue;
    ++covered;
    if (t != r.trace) ic.thr[t].vd = 1;
  }
  if (covered == 1) {
    w.trace_field = 0;
  } else if (covered == 2) {
    for (std::int64_t t = 0; t < kCounted; ++t)
      if (ic.thr[t].vd == 1) {
        w.trace_field = ic.thread[t].bits;
        break;
      }
  } else if (covered >= 3) {
    w.trace_field = reduced(ic, ic.thread[r.trace].bits);
  }
}

const bool defined = define_method<&reduce_valids>(methods::L1Icache::reduce_valids_ref);

}  // namespace
}  // namespace model
