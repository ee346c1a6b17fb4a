// The issue test the queue agent applies to a CR candidate loaded into its
// record: the issue hold, serialisation, the CR unit's busy mark, both
// fixed-point sides of an SPR-read form, and the sources.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/brcr_queue/brcr.hpp"
#include "model/mapper/waiting/issue_rules.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace brcr;

constexpr std::int64_t kHoldMark = 455, kBusyMark = 44, kLoadWaitMark = 72, kSourceMark = 43;
constexpr std::int64_t kHoldWait = 33, kSerialWait = 18, kBusyWait = 2, kSourceWait = 7;
constexpr std::int64_t kLoadSource = 4;

// A refused candidate: its milestone (none for 0) and its wait reason.
void refuse(mapper& map, const inst& op, std::int64_t mark, std::int64_t reason) {
  if (mark != 0) op_milestone(mark, op);
  charge(map, op, reason);
}

// Asks the fixed-point busy test for the side; true when it is busy.
bool fx_side_busy(Ctx c, std::int64_t side) {
  c.data<inst>()->myside = side;
  return test_now<methods::mapper::check_fx_unit_busy_inst>(c.object);
}

bool test_brcr_issue(Ctx c) {
  auto& map = *c.self<mapper>();
  auto& op = *c.data<inst>();
  if (map.block_issue_id != 0 && (op.id != map.block_issue_id || op.trace != map.block_issue_trace)) {
    refuse(map, op, kHoldMark, kHoldWait);
    return false;
  }
  if (op.serialize != 0 && op.serialize != 1) {
    fail_body(15, here().value);
    return false;
  }
  if (op.serialize == 1 && !waiting::serialization_passes(map, op, cycle())) {
    refuse(map, op, 0, kSerialWait);
    return false;
  }
  if (now() + 2 < map.cr_unit_free_time) {
    refuse(map, op, kBusyMark, kBusyWait);
    return false;
  }
  if (!kFourThreads && spr_read_form(op)) {
    const std::int64_t side = op.myside;
    op.mode = 1;
    bool busy = fx_side_busy(c, side);
    if (failed()) return false;
    if (!busy) {
      busy = fx_side_busy(c, (side + 2) % 4);
      if (failed()) return false;
    }
    op.myside = side;
    op.mode = 0;
    if (busy) {
      refuse(map, op, kBusyMark, kBusyWait);
      return false;
    }
  }
  if (test_now<methods::mapper::get_sources_inst>(c.object)) return true;
  if (failed()) return false;
  if (!stall_reason_exists(kSourceWait + op.x)) {
    fail_body(15, here().value);
    return false;
  }
  refuse(map, op, op.x == kLoadSource ? kLoadWaitMark : kSourceMark, kSourceWait + op.x);
  return false;
}

const bool defined = define_method<&test_brcr_issue>(methods::mapper::test_brcr_issue_inst);

}  // namespace
}  // namespace model
