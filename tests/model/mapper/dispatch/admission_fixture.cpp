#include "tests/model/mapper/dispatch/admission_fixture.hpp"

#include "kernel/agents.hpp"
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"

namespace dispatch_test {

std::vector<FrontFlush> hold_flushes;
std::vector<FrontFlush> balance_flushes;

namespace {

using kernel::Ctx;
using kernel::Task;

FrontFlush seen(const model::inst& o) { return {o.trace, o.cmp_slot_match, o.z, o.x, o.w, o.id, kernel::pass_time()}; }

Task<> hold_flush_stand_in(Ctx c) {
  hold_flushes.push_back(seen(*c.data<model::inst>()));
  co_await kernel::end_agent();
}

Task<> balance_flush_stand_in(Ctx c) {
  balance_flushes.push_back(seen(*c.data<model::inst>()));
  co_await kernel::end_agent();
}

// The && stops at the first failure, so true means both methods were replaced.
const bool replaced =
    model::replace_method_for_test<&hold_flush_stand_in>(m::ifetch_unit::flush_on_dispatch_hold_inst) &&
    model::replace_method_for_test<&balance_flush_stand_in>(m::ifetch_unit::flush_to_balance_inst);

}  // namespace

void AdmissionTest::SetUp() {
  DispatchTest::SetUp();
  hold_flushes.clear();
  balance_flushes.clear();
  kept_.clear();
  map_->the_real_number_of_traces = kThreads;
  run_cycles(3);  // away from cycle 0, which every time stamp starts at
}

// Thread 1 gets id 200; with several threads the group is the thread's parity, so thread 3 goes to
// group 1.
model::inst* AdmissionTest::leader(std::initializer_list<model::MethodId> calls, int members, std::int64_t t) {
  model::inst* o = op(calls, t);
  keep(o);
  o->id = 100 * (t + 1);
  o->gtag = 7;
  o->trace_grup = o->trace_grup_ifu = o->trace_grup_vsx = kThreads == 1 ? 0 : t % 2;
  o->expand_seq = 2;
  model::Grup_tag& g = group(t);
  g.ggtag = o->gtag;
  g.ttrace = t;
  g.number = members;
  for (int i = 0; i < members; ++i) g.op[i].slot = i;
  in_group(o, g);
  return o;
}

// One counter runs through all the register files, so no two entries share an s_index and none is
// 0.
void AdmissionTest::fill_rails() const {
  std::int64_t n = 0;
  for (auto& row : map_->gpr)
    for (auto& r : row) r.s_index = ++n;
  for (auto& row : map_->fpr)
    for (auto& r : row) r.s_index = ++n;
  for (auto& row : map_->vmx)
    for (auto& r : row) r.s_index = ++n;
  for (auto& r : map_->cr) r.s_index = ++n;
  for (auto& r : map_->xer) r.s_index = ++n;
  for (auto& r : map_->lkct) r.s_index = ++n;
  for (auto& r : map_->umapper_buffer) r.s_index = ++n;
}

void AdmissionTest::keep(model::inst* op) {
  kept_.emplace_back();
  ptr_assign(&kept_.back(), nullptr, op, header_of(op));
}

bool AdmissionTest::alive(const model::inst* op) { return has_agent(op); }

}  // namespace dispatch_test
