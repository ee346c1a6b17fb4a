// The misaligned-access tests on the fixed-point pipe fixture: a load or
// store of thread 0 in GCT entry 3 (its group starts at id 498), checked in
// the next cycle as a sub-call of the load pipe, whose answer the probe
// keeps. Recording stand-ins take the place of the methods of other units
// that the checks and the vector pipe call or start.
#pragma once

#define FX_FIXTURE_REAL_LOAD_PIPE  // the probe below takes the load pipe's place
#include "tests/model/lsu/fx_pipes/fx_fixture.hpp"

namespace misaligned_test {

using namespace fx_test;

enum Extra { BlockLoad, AutoGenerate, NtfHold, CancelLoad, DepLoadWrite, LoadComplete, kExtras };

struct Seen {
  int count = 0;
  std::int64_t cycle = -1;   // of the last call
  std::int64_t x = 0, u = 0, w = 0;  // the record's fields then
};
inline std::array<Seen, kExtras> seen;
inline std::int64_t block_load_result = 1;

template <Extra K>
kernel::Task<std::int64_t> recorder(kernel::Ctx c) {
  const auto* op = c.data<model::inst>();
  Seen& s = seen[K];
  ++s.count;
  s.cycle = static_cast<std::int64_t>(model::cycle());
  s.x = op->x;
  s.u = op->u;
  s.w = op->w;
  if constexpr (K == LoadComplete) co_await kernel::end_agent();
  co_return K == BlockLoad ? block_load_result : 1;
}

inline const bool recorders =
    model::replace_method_for_test<&recorder<BlockLoad>>(m::L1Dcache::check_block_load_inst) &&
    model::replace_method_for_test<&recorder<AutoGenerate>>(m::fx_unit::check_auto_generate_inst) &&
    model::replace_method_for_test<&recorder<NtfHold>>(m::mapper::clear_ntf_issue_hold_inst) &&
    model::replace_method_for_test<&recorder<CancelLoad>>(m::fx_unit::cancel_load_inst) &&
    model::replace_method_for_test<&recorder<DepLoadWrite>>(m::mapper::set_dep_load_write_inst) &&
    model::replace_method_for_test<&recorder<LoadComplete>>(m::fx_unit::load_complete_inst);

// The load pipe's place: it sub-calls the method under test and keeps its
// answer (-1 while none came back).
inline model::MethodId probe_target{};
inline std::int64_t answer = -1;
inline kernel::Task<> probe(kernel::Ctx c) { answer = co_await model::call(probe_target, c.object); }
inline const bool probe_in_place = model::replace_method_for_test<&probe>(m::fx_unit::lsu_load_inst);

inline constexpr bool kFour = CORVANE_THREADS == 4;
inline constexpr std::int64_t kGroupStart = 498;

class MisalignedTest : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    seen = {};
    block_load_result = 1;
    answer = -1;
    map->cmpl[3].iid = kGroupStart;
  }

  // An access of thread 0 on side 0, the only operation of its dispatch
  // group (the group's counts are set afresh: a flushed access takes itself
  // off them).
  model::inst& access(std::int64_t addr, std::int64_t addr_end, std::int64_t mode = 0) {
    model::Cmpl_tag& e = map->cmpl[3];
    e.count[0].count = 1;
    e.finished[2].done = 500;
    e.grp_number[0] = {};
    e.grp_number[0].number_in_group = e.grp_number[0].number_in_group_arch = 1;
    e.grp_number[0].number_arch = e.grp_number[0].slots_used = 1;
    model::inst& op = record();
    op.id = 500;
    op.gtag = 40;
    op.cmpl_index = 3;
    op.op_number = 2;
    op.expand_seq = op.expand_max = 1;
    op.addr = addr;
    op.addr_end = addr_end;
    op.x = mode;
    return op;
  }

  // Runs the method in the next cycle as the load pipe's sub-call, then n
  // more cycles.
  void check(model::MethodId id, model::inst& op, int n = 0) {
    probe_target = id;
    answer = -1;
    T_inject(&op, fxu, model::method_fn(m::fx_unit::lsu_load_inst), 1.0);
    run_cycles(1 + n);
  }

  model::Inst_tag& ring(std::int64_t id) {
    auto* tr = model::deref<model::trace_read>(map->traces[0].trace_read);
    return tr->I[id % 2000];
  }

  std::int64_t misaligned(std::int64_t column) const { return st->MISALIGNED[0][column].count; }
  std::int64_t misaligned_all(std::int64_t column) const {
    return st->MISALIGNED[kernel::run_parameters.number_of_traces][column].count;
  }
};

}  // namespace misaligned_test
