// Two small methods of the mapper beside the prefetch methods that nothing
// starts: the register reuse of a dispatch group across its swap-marked
// slots, and the flush stamp of a load-miss queue entry.
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr std::int64_t kFirstNonRegister = 900;  // register numbers at or above it name none
constexpr std::int64_t kNoTarget = 1000;
constexpr std::int64_t kSlots = std::extent_v<decltype(Grup_tag::reg)>;

bool names_register(std::int64_t r) { return r < kFirstNonRegister; }

// The operation's sources that read a target of the earlier slot while that
// slot is marked as a swap, each source at most once.
std::int64_t reads_from(const inst& op, const Grup_reg_tag& earlier) {
  if (earlier.swap == 0) return 0;
  std::int64_t n = 0;
  for (const std::int64_t src : {op.reg_read_A, op.reg_read_B, op.reg_read_C}) {
    if (!names_register(src)) continue;
    for (const Num_tag& w : earlier.write)
      if (w.num == src) {
        ++n;
        break;
      }
  }
  return n;
}

// The earlier slot's first target of the register is retired.
void retire(Grup_reg_tag& earlier, std::int64_t reg) {
  for (Num_tag& w : earlier.write)
    if (w.num == reg) {
      w.num = kNoTarget;
      return;
    }
}

void assess_swap(Ctx c) {
  const inst& op = *c.data<inst>();
  Grup_tag* g = deref<Grup_tag>(op.my_grup);
  const std::int64_t s = op.groop_slot;
  if (g == nullptr || s < 0 || s >= kSlots) return fail_body(15, here().value);
  switch (s) {
    case 1: g->permute += reads_from(op, g->reg[0]); break;
    case 2: g->nopermute += reads_from(op, g->reg[1]); break;
    case 3:
      g->permute += reads_from(op, g->reg[2]);
      g->nopermute += reads_from(op, g->reg[0]);
      break;
    default: break;
  }
  const std::int64_t targets[] = {op.reg_write_A, op.reg_write_B, op.reg_write_C};
  for (std::size_t k = 0; k < std::size(targets); ++k) {
    const std::int64_t t = targets[k];
    g->reg[s].write[k].num = names_register(t) ? t : kNoTarget;
    if (!names_register(t)) continue;
    switch (s) {
      case 0:
      case 3: break;
      case 1: retire(g->reg[0], t); break;
      case 2:
        retire(g->reg[0], t);
        retire(g->reg[1], t);
        break;
      default: return fail_body(15, here().value);
    }
  }
}

// The nest agent's entry a of the load-miss queue is stamped with this cycle.
void L1_5_flush_lhx(Ctx c) {
  L1Dcache& dc = dcache_of(*c.self<mapper>());
  const std::int64_t x = c.data<gpsctrlx>()->a;
  if (x < 0 || x >= std::ssize(dc.LMQ)) return fail_body(15, here().value);
  dc.LMQ[x].flush_lhx_t = static_cast<std::int64_t>(cycle());
}

const bool defined = define_method<&assess_swap>(methods::mapper::assess_swap_inst) &&
                     define_method<&L1_5_flush_lhx>(methods::mapper::L1_5_flush_lhx_gpsctrlx);

}  // namespace
}  // namespace model
