// The release of an operation's branch or CR queue entry: the entry is held
// (counted as occupied) for three cycles (branch) or two (CR) before the
// queue agent empties it; an SPR-read form also gives back its unified
// issue-queue position with a two-cycle hold.
#include <cstdio>

#include "kernel/agents.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/brcr_queue/brcr.hpp"
#include "model/mapper/issue/uniq_held.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace brcr;

constexpr std::int64_t kBranchHold = 3, kCrHold = 2, kPositionHold = 2;
constexpr int kPositions = static_cast<int>(std::extent_v<decltype(mapper::uniq_pos)>);

void release_branch(mapper& map, const inst& op) {
  --map.br_issue_q_used;
  for (Br_slot_tag& e : map.br_slot) {
    if (e.iid != op.id || e.trace_iss != op.trace) continue;
    e.iid = kHeld;
    e.ready_time = now() + kBranchHold;
    return;
  }
  std::fprintf(stderr, " no br slot id %d trace %d time %f \n", static_cast<int>(op.id), static_cast<int>(op.trace),
               pass_time());
  java_exit(pass_time());
}

// Gives back the unified-queue position of an SPR-read form; false when the
// position does not name the operation.
bool release_position(mapper& map, const inst& op) {
  if (op.myqpos < 0 || op.myqpos >= kPositions) return false;
  Uniq_pos_tag& p = map.uniq_pos[op.myqpos];
  if (p.iid != op.id || p.ttrace != op.trace) {
    std::fprintf(stderr, "uniq_pos %d is not me4; id %d trace %d found id %d trace %d at %f\n",
                 static_cast<int>(op.myqpos), static_cast<int>(op.id), static_cast<int>(op.trace),
                 static_cast<int>(p.iid), static_cast<int>(p.ttrace), pass_time());
    java_exit(pass_time());
  }
  p.iid = 0;
  p.ttrace = 0;
  p.ready_time = now() + kPositionHold;
  issue::note_position(map, op.myqpos);
  return true;
}

void clear_brcr_issue(Ctx c) {
  auto& map = *deref<mapper>(c.self<br_unit>()->cmpl);
  const auto& op = *c.data<inst>();
  if (branch_kind(op)) {
    release_branch(map, op);
    return;
  }
  --map.cr_issue_q;
  Cr_slot_tag* e = find_cr_entry(map, op);
  if (e == nullptr) {
    std::fprintf(stderr, " no cr slot id %d time %f \n", static_cast<int>(op.id), pass_time());
    java_exit(pass_time());
  }
  NoCrEntry::drop();
  e->iid = kHeld;
  e->exec = 0;
  e->ready_time = now() + kCrHold;
  if (!kFourThreads && e->is_mfspr != 0 && !release_position(map, op)) return kernel::fail_body(15, here().value);
}

const bool defined = define_method<&clear_brcr_issue>(methods::br_unit::clear_brcr_issue_inst);

}  // namespace
}  // namespace model
