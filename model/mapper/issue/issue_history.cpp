// Looks into the FX/LS issue-queue slots after the fact, for methods that no
// agent of the model calls: whether the op of a data-ERAT miss-queue entry has
// issued (and, for a `bb`, more than 31 cycles ago), and whether an op sits
// above its partner in the side-1 slots.
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/meta/vocabulary.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr int kSlots = static_cast<int>(std::extent_v<decltype(mapper::fx_slot), 1>);
// In the four-thread build an op more than this many positions before its
// partner issues back to back; elsewhere no op ever is that far.
constexpr std::int64_t kB2bDistance = CORVANE_THREADS == 4 ? 6 : 10000;
constexpr std::int64_t kOldIssue = 31;  // cycles after which an issue counts as old

// The first position of side `side` whose slot matches; -1 when none does.
template <class Match>
int find_slot(const mapper& map, int side, Match match) {
  for (int k = 0; k < kSlots; ++k)
    if (match(fx_entry(map, side, k))) return k;
  return -1;
}

// The op's mailbox has let it go and it has issued.
bool issued(const Fx_slot_tag& s) {
  const auto* mail = static_cast<const Mail_tag*>(s.exec.addr);
  return mail != nullptr && mail->go > 1 && s.last_issue_time != 0;
}

// The miss-queue entry named by `index`, or null outside the build's entries.
const Emq_tag* emq_entry(const mapper& map, std::int64_t index) {
  const auto& emq = deref<L1Dcache>(map.dcache)->emq;
  if (index < 0 || index >= static_cast<std::int64_t>(std::size(emq))) return nullptr;
  return &emq[index];
}

bool find_x_last_issued(Ctx c) {
  const auto* map = c.self<mapper>();
  auto* op = c.data<inst>();
  const Emq_tag* e = emq_entry(*map, op->x);
  if (e == nullptr) {
    kernel::fail_body(15, here().value);
    return false;
  }
  op->a = e->iid;
  op->b = e->ggtag;
  op->c = e->trace_emq;
  const auto match = [op](const Fx_slot_tag& s) { return s.iid == op->a && s.trace_iss == op->c; };
  for (int side = 0; side < 2; ++side) {
    const int k = find_slot(*map, side, match);
    if (k < 0) continue;
    op->v = k;
    op->c = side;
    return issued(fx_entry(*map, side, k));
  }
  return false;
}

bool find_last_issued(Ctx c) {
  const auto* map = c.self<mapper>();
  auto* b = c.data<bb>();
  const Emq_tag* e = emq_entry(*map, b->x);
  if (e == nullptr) {
    kernel::fail_body(15, here().value);
    return false;
  }
  b->u = e->iid;
  b->z = e->trace_emq;
  b->x = e->sub_id;
  const auto match = [b](const Fx_slot_tag& s) { return s.iid == b->u && s.sub_iid == b->x && s.trace_iss == b->z; };
  for (int side = 0; side < 2; ++side) {
    const int k = find_slot(*map, side, match);
    if (k < 0) continue;
    b->y = k;
    b->z = side;
    const Fx_slot_tag& s = fx_entry(*map, side, k);
    return issued(s) && cycle() - static_cast<std::uint64_t>(s.last_issue_time) > kOldIssue;
  }
  return false;
}

// True when the op may issue back to back with its partner (id in
// `prefetch`, thread in `touch_L3`); an op found above its partner before
// the final statistics stops the run with the queue and rename dumps.
Task<bool> check_fxu_b2b_iss(Ctx c) {
  auto* map = c.self<mapper>();
  auto* op = c.data<inst>();
  if (map->issueing_fx_ops_to_lsu != 0) co_return true;
  const int own = find_slot(*map, 1, [op](const Fx_slot_tag& s) { return s.iid == op->id && s.trace_iss == op->trace; });
  if (own < 0) {
    std::fprintf(stderr, "FX_SLOT missing id %d trace %d time %f\n", as_int(op->id), as_int(op->trace), pass_time());
    java_exit(pass_time());
  }
  op->y = own;
  const int partner =
      find_slot(*map, 1, [op](const Fx_slot_tag& s) { return s.iid == op->prefetch && s.trace_iss == op->touch_L3; });
  op->move_in = partner >= 0 ? partner : op->y;
  if (op->y <= op->move_in) co_return op->move_in - op->y > kB2bDistance;
  if (deref<stat_>(map->stat_)->last_print_out != 0) co_return false;
  std::fprintf(stderr, "ops out of position in fx_slot, id %d at %d is below id %d at %d on %f\n", as_int(op->id),
               as_int(op->y), as_int(op->prefetch), as_int(op->move_in), pass_time());
  if (!co_await test(methods::mapper::print_order_fx_issue_inst, c.object)) co_await fail(15, here());
  if (!co_await test(methods::mapper::print_gpr_rename_inst, c.object)) co_await fail(15, here());
  co_await wait_for(1);
  java_exit(pass_time());
}

const bool defined = define_method<&find_x_last_issued>(methods::mapper::find_x_last_issued_inst) &&
                     define_method<&find_last_issued>(methods::mapper::find_last_issued_bb) &&
                     define_method<&check_fxu_b2b_iss>(methods::mapper::check_fxu_b2b_iss_inst);

}  // namespace
}  // namespace model
