// Pins of ERAT-miss-queue entries to a hardware thread, so that a thread whose
// next-to-complete operation keeps being refused an entry gets one reserved,
// and their release. The four-thread build pins nothing.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr std::int64_t kNotPinned = 1000;  // locked_tr of an entry pinned to no thread
constexpr std::int64_t kMaxPins = 3;       // counter_ntc_locked stops here

[[maybe_unused]] L1Dcache& l1d(Ctx c) { return *deref<L1Dcache>(c.self<mapper>()->dcache); }

// Pins the unpinned entry of the side's pair with the smallest owner id (free
// entries first; on equal ids the higher index) to the thread and leaves its
// index in y; counts the pin attempt for the thread.
template <class Record>
void pin(L1Dcache& l1, Record& r) {
  const std::int64_t pair = emq_pair_of_side(r.myside);
  std::uint64_t best = 4294967295u;
  Emq_tag* chosen = nullptr;
  std::int64_t index = 0;
  for (std::int64_t i = 0; auto& e : l1.emq) {
    if (e.side == pair && e.locked_tr == kNotPinned && static_cast<std::uint64_t>(e.iid) <= best) {
      best = static_cast<std::uint64_t>(e.iid);
      chosen = &e;
      index = i;
    }
    ++i;
  }
  if (chosen != nullptr) {
    r.y = index;
    chosen->locked_tr = r.trace;
  }
  std::int64_t& pins = l1.counter_ntc_locked[r.trace].count;
  if (pins < kMaxPins) ++pins;
}

[[maybe_unused]] void unpin(L1Dcache& l1, std::int64_t thread) {
  for (Emq_tag& e : l1.emq)
    if (e.locked_tr == thread) e.locked_tr = kNotPinned;
}

bool pin_emq_i(Ctx c) {
  if constexpr (CORVANE_THREADS != 4) pin(l1d(c), *c.data<inst>());
  return true;
}

bool pin_emq_r(Ctx c) {
  if constexpr (CORVANE_THREADS != 4) pin(l1d(c), *c.data<ref>());
  return true;
}

bool unpin_emq_i(Ctx c) {
  if constexpr (CORVANE_THREADS != 4) unpin(l1d(c), c.data<inst>()->trace);
  return true;
}

bool unpin_emq_r(Ctx c) {
  if constexpr (CORVANE_THREADS != 4) unpin(l1d(c), c.data<ref>()->trace);
  return true;
}

const bool defined = define_method<&pin_emq_i>(methods::mapper::pin_emq_i_inst) &&
                     define_method<&pin_emq_r>(methods::mapper::pin_emq_r_ref) &&
                     define_method<&unpin_emq_i>(methods::mapper::unpin_emq_i_inst) &&
                     define_method<&unpin_emq_r>(methods::mapper::unpin_emq_r_ref);

}  // namespace
}  // namespace model
