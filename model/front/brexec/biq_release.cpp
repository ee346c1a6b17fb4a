// The three releases of a branch's resources in its thread's fetch unit: the
// confidence mark two cycles after resolution, the outcome rings three cycles
// after the finish (each in an agent of its own on a small record holding the
// few fields of the branch it reads), and the release of the BIQ entry and the
// branch counts after its group completed, which ends the branch's agent.
#include "model/front/brexec/biq_release.hpp"

#include <cstdio>

#include "kernel/agents.hpp"
#include "model/common/shapes.hpp"
#include "model/front/branch/biq_busy.hpp"
#include "model/front/branch/groups.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/brcr_queue/brcr.hpp"
#include "model/mapper/operands/operand_records.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using brcr::now;

constexpr std::int64_t kConfidenceClasses = 4;
constexpr std::int64_t kAllClasses = 4;  // shared_biqs row of every class
constexpr std::int64_t kOutcomes = std::extent_v<decltype(ifetch_unit::branch_outcome)>;
constexpr std::int64_t kRecentOutcomes = 2;

template <class Record>
My_BIQ_tag& biq_entry(ifetch_unit& ifu, const Record& b) {
  return ifu.BIQ[ring_index(b.btag, kBiqEntries)];
}

// The register work at the end of a branch (the register cache has no part
// in it with four threads).
Task<> complete_registers(Ctx c) {
  const FatPtr& map = c.self<ifetch_unit>()->cmpl;
  if constexpr (!brcr::kFourThreads) co_await call(methods::mapper::update_amc_inst, map);
  co_await call(methods::mapper::complete_dependency_inst, map);
}

// The entry is free: the occupancy counts by confidence class fall.
void free_entry(ifetch_unit& ifu, inst& b) {
  auto& bru = *deref<br_unit>(ifu.bru);
  My_BIQ_tag& e = biq_entry(ifu, b);
  branch::set_biq_used(ifu, &e - ifu.BIQ, 0);
  --bru.shared_biqs[kAllClasses].count;
  b.x = e.br_confidence;
  if (b.x < 0 || b.x >= kConfidenceClasses) {
    std::fprintf(stderr, " id %d tr %d brconf %d ? t %f \n", static_cast<int>(b.id), static_cast<int>(b.trace),
                 static_cast<int>(b.x), pass_time());
    java_exit(pass_time());
  }
  --bru.shared_biqs[b.x].count;
  deref<stat_>(ifu.stat_)->biq_mn[b.trace].last_cmpl_branch_id = b.id;
  --deref<mapper>(ifu.cmpl)->biqs_used;
}

// The link and count counters of the fetch unit and of the mapper.
template <class Counters>
void give_back_link_counts(Counters& u, const inst& b) {
  if (b.br_type > 3) --u.number_br_link_ctr;
  if (b.branch_and_link != 0) --u.number_br_and_link;
}

Task<> drop_BIQ(Ctx c) {
  // Kept in the frame across the waits.
  auto& ifu = *operands::pinned(c.self<ifetch_unit>());
  auto& map = *operands::pinned(deref<mapper>(ifu.cmpl));
  auto& b = *operands::pinned(c.data<inst>());
  if constexpr (!brcr::kFourThreads) co_await call(methods::mapper::check_false_casout_inst, ifu.cmpl);
  if (b.bcp8 == brcr::kConverted) {
    co_await wait_for(3);
    co_await kernel::call<&complete_registers>(c.object);
    --map.biqs_used;
    co_await end_agent();
  }
  b.a = now() + 3;  // register work
  b.b = now() + 2;  // BIQ entry
  b.z = now() + 3;  // link and count counters
  for (;;) {
    if (b.a != 0 && b.a == now()) {
      co_await kernel::call<&complete_registers>(c.object);
      b.a = 0;
    }
    if (b.b != 0 && b.b == now()) {
      free_entry(ifu, b);
      b.b = 0;
    }
    if (b.z != 0 && b.z == now()) {
      give_back_link_counts(ifu, b);
      give_back_link_counts(map, b);
      b.z = 0;
    }
    if (b.a == 0 && b.b == 0 && b.z == 0) co_await end_agent();
    co_await wait_for(1);
  }
}

// Two cycles on, the mark of the branch's BIQ entry; it reads the branch's id,
// thread and BIQ tag (the resolution starts it on a bb record, the inventory
// method runs it on a copy of the branch).
template <class Record>
Task<> mark_BIQ_done(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  auto& b = *c.data<Record>();
  for (b.x = 2;; --b.x) {
    if (brcr::covers(deref<mapper>(ifu.cmpl)->flush[b.trace], b.id)) co_await end_agent();
    if (b.x == 0) break;
    co_await wait_for(1);
  }
  My_BIQ_tag& e = biq_entry(ifu, b);
  if (e.br_confidence == 0 && ifu.br_confidence_counter != 0) --ifu.br_confidence_counter;
  e.br_confidence_t = 0;
}

// Three cycles on, the branch's outcome in the rings; it reads whether the
// branch was mispredicted (the finish starts it on a bb record, the inventory
// method runs it on a copy of the branch).
template <class Record>
Task<> log_branch_outcome(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  const auto& b = *c.data<Record>();
  co_await wait_for(3);
  if (b.branch_wrong != 0 && b.branch_wrong != 1) co_await unhandled_value();
  const std::int64_t correct = b.branch_wrong == 1 ? 0 : 1;
  ifu.branch_outcome[ifu.last_branch_num].correct = correct;
  ifu.branch_outcome_recent[ifu.last_branch_num_recent].correct = correct;
  if (b.branch_wrong == 1) ifu.last_branch_wrong_t = now();
  ifu.last_branch_num = (ifu.last_branch_num + 1) % kOutcomes;
  ifu.last_branch_num_recent = (ifu.last_branch_num_recent + 1) % kRecentOutcomes;
}

const bool defined = define_method<&drop_BIQ>(methods::ifetch_unit::drop_BIQ_inst) &&
                     define_method<&mark_BIQ_done<inst>>(methods::ifetch_unit::mark_BIQ_done_inst) &&
                     define_method<&log_branch_outcome<inst>>(methods::ifetch_unit::log_branch_outcome_inst);

}  // namespace

void brexec::start_biq_mark(kernel::Target ifu) { kernel::spawn<&mark_BIQ_done<bb>>(type_id::bb, ifu); }

void brexec::start_outcome_log(kernel::Target ifu) { kernel::spawn<&log_branch_outcome<bb>>(type_id::bb, ifu); }

}  // namespace model
