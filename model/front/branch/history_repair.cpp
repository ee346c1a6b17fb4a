// The repair of a thread's global history after a flush. A mispredicted
// branch puts back the history it saw at fetch and appends its true outcome
// (with the deferred not-taken bits of its fetch); the refetch point of any
// other flush rotates its own fetch-time snapshot into the ring so that fetch
// goes on from the history that operation saw.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/front/branch/groups.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace branch;

constexpr std::int64_t kRing = std::extent_v<decltype(ifetch_unit::ghist)>;
constexpr std::int64_t kRestoreCycles = 16;  // POWER_IFU row of the first thread's restores

std::int64_t& entry(ifetch_unit& ifu, std::int64_t cycle) { return ifu.ghist[cycle % kRing].pat; }
std::int64_t snapshot(const Flush_info_tag& g, std::int64_t k) { return g.ghist[(g.gclock + k) % kRing].pat; }

// The history shifted left by `bits` (mod 64) with `in` as its newest bit.
std::int64_t shifted(std::int64_t h, std::int64_t bits, std::int64_t in) {
  const std::uint64_t by = static_cast<std::uint64_t>(bits) % 64;
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(h) << by) | static_cast<std::uint64_t>(in));
}

// The last word slot of an eight-instruction block ends a fetch line of the
// history: a not-taken branch there counts like a shift.
bool last_word_slot(const inst& b) { return ((b.iaddr >> 2) & 7) == 7; }

// The pattern-cache history goes back with the global history when the
// branch unit asks for it.
Task<> restore_pattern_cache(Ctx c) {
  const FatPtr bru = c.self<ifetch_unit>()->bru;
  const std::int64_t restore = deref<br_unit>(bru)->bcctr_restore_on_flush;
  if (restore != 0 && restore != 1) co_await unhandled_value();
  if (restore == 1) co_await call(methods::br_unit::restore_pattern_cache_inst, bru);
}

Task<> correct_global_pattern(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  auto& b = *c.data<inst>();
  const auto& st = *deref<stat_>(ifu.stat_);
  const Flush_info_tag& g = b.flush_info;
  const std::int64_t t = now();
  co_await kernel::call<&restore_pattern_cache>(c.object);
  if (b.actually_taken != 0 && b.actually_taken != 1) co_await unhandled_value();
  const bool taken = b.actually_taken == 1;

  entry(ifu, t) = snapshot(g, 0);
  if (kScrollPrints && st.bht_print)
    std::fprintf(stderr, " BRupgv: id %8d ghv %8x iaddr %8x ifar %8x dir %d pad %d padv %8x ", static_cast<int>(b.id),
                 static_cast<unsigned>(entry(ifu, t)), static_cast<unsigned>(b.iaddr),
                 static_cast<unsigned>(b.ifar_xaddr), static_cast<int>(b.actually_taken), static_cast<int>(b.pad_ghv),
                 static_cast<unsigned>(b.pad_ghv_val));
  // With four threads nothing is deferred: the branch's own fetch shifted its
  // bits in.
  if constexpr (CORVANE_THREADS != 4) {
    if (taken) {
      b.u = b.pad_ghv;
      co_await call(methods::ifetch_unit::big_ghv_shift_u_inst, c.object);
      b.a = entry(ifu, t);
      entry(ifu, t) = shifted(b.a, b.pad_ghv, 0);
      b.b = entry(ifu, t);
      ifu.pad_ghv_cosk = 0;
    } else {
      ifu.pad_ghv_cosk = b.pad_ghv;
      ifu.pad_ghv_cosk_val = b.pad_ghv_val;
    }
  }
  for (std::int64_t j = 1; j < kRing; ++j) entry(ifu, t + j) = snapshot(g, j);

  if (taken) {
    b.u = 1;
    co_await call(methods::ifetch_unit::big_ghv_shift_u_inst, c.object);
    ifu.big_ghv[0].pat += 1;
    entry(ifu, t + 1) = shifted(entry(ifu, t), 1, 1);
  } else if (last_word_slot(b)) {
    if constexpr (CORVANE_THREADS == 4)
      entry(ifu, t + 1) = shifted(entry(ifu, t), 1, 0);
    else
      ifu.pad_ghv_cosk += 1;  // the next cycle's entry keeps the snapshot's value
  } else {
    entry(ifu, t + 1) = entry(ifu, t);
  }
  const bool shifts = taken || last_word_slot(b);
  ifu.global_pattern = g.global_pattern + (shifts ? 1 : 0);
  ifu.compress_flag = shifts ? 1 - g.compress_flag : g.compress_flag;
  if (kScrollPrints && st.bht_print)
    std::fprintf(stderr, " ghv %8x t %f \n", static_cast<unsigned>(entry(ifu, t + 1)), pass_time());
}

// The refetch point of a flush: its fetch-time history, pattern state and
// link-stack pointers come back, its own history value as the next cycle's.
Task<> restore_global_pattern(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  auto& op = *c.data<inst>();
  auto& st = *deref<stat_>(ifu.stat_);
  auto& map = *deref<mapper>(ifu.cmpl);
  const Flush_info_tag& g = op.flush_info;
  const std::int64_t t = now();
  co_await kernel::call<&restore_pattern_cache>(c.object);
  if (ifu.restored_LK_t != t) {
    ifu.restored_LK_t = t;
    st.POWER_IFU[kRestoreCycles + op.trace].count += 1;
  }
  co_await call(methods::ifetch_unit::flush_px_link_stack_inst, c.object);
  map.flush[op.trace].restored_ghv_xt = t;
  for (std::int64_t j = 0; j < kRing; ++j) entry(ifu, t + 1 + j) = snapshot(g, j);
  ifu.global_pattern = g.global_pattern;
  ifu.compress_flag = g.compress_flag;
  ifu.no_br_counter = g.no_br_counter;
  if constexpr (CORVANE_THREADS != 4) {
    ifu.pad_ghv_cosk = op.pad_ghv;
    ifu.pad_ghv_cosk_val = op.pad_ghv_val;
  }
}

// The long history is not shifted by the model (as for the fetch agent's
// own form of this step).
void big_ghv_shift_u(Ctx) {}

const bool defined =
    define_method<&correct_global_pattern>(methods::ifetch_unit::correct_global_pattern_inst) &&
    define_method<&restore_global_pattern>(methods::ifetch_unit::restore_global_pattern_inst) &&
    define_method<&big_ghv_shift_u>(methods::ifetch_unit::big_ghv_shift_u_inst);

}  // namespace
}  // namespace model
