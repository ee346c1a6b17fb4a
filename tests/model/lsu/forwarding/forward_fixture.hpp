// Tests of store forwarding and the issue-time hold on the fx-pipe fixture:
// a load of thread 0 enters the forwarding pipe (or a check) on side 0, and
// recording stand-ins take the place of the load-side services it calls.
#pragma once

#include <array>
#include <cstdint>

#include "tests/model/lsu/fx_pipes/fx_fixture.hpp"

namespace forward_test {

using fx_test::calls;
using fx_test::kIssue;
namespace m = model::methods;

inline constexpr bool kFour = CORVANE_THREADS == 4;

enum Service { DepLoadWrite, BankRequest, Misaligned, LoadReject, LoadComplete, kServices };

inline std::array<fx_test::Calls, kServices> services;
inline std::int64_t dep_write_w = -1;  // the load-use latency set_dep_load_write saw

template <Service K>
kernel::Task<std::int64_t> record(kernel::Ctx c) {
  auto* op = c.data<model::inst>();
  fx_test::Calls& r = services[K];
  ++r.count;
  r.cycle = static_cast<std::int64_t>(model::cycle());
  r.x = op->x;
  r.z = op->state;  // the load's state then
  if constexpr (K == DepLoadWrite) dep_write_w = op->w;
  if constexpr (K == LoadComplete) co_await kernel::end_agent();
  co_return 1;
}

inline const bool services_in_place =
    model::replace_method_for_test<&record<DepLoadWrite>>(m::mapper::set_dep_load_write_inst) &&
    model::replace_method_for_test<&record<BankRequest>>(m::fx_unit::set_load_bank_request_inst) &&
    model::replace_method_for_test<&record<Misaligned>>(m::fx_unit::check_misalligned_load_inst) &&
    model::replace_method_for_test<&record<LoadReject>>(m::fx_unit::load_reject_inst) &&
    model::replace_method_for_test<&record<LoadComplete>>(m::fx_unit::load_complete_inst);

class ForwardTest : public fx_test::FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    services = {};
    dep_write_w = -1;
  }

  // A load of thread 0 (id 500, GCT entry 3, member 2) on side 0 holding LRQ
  // entry 5, reading 0x1000..0x1007.
  model::inst& load_record() {
    model::inst& op = record();
    op.id = 500;
    op.access = 1;
    op.cmpl_index = 3;
    op.op_number = 2;
    op.gtag = 40;
    op.addr = op.xaddr_a = 0x1000;
    op.addr_end = 0x1007;
    op.reg_write_A = op.reg_write_B = op.reg_write_C = 999999999;
    op.expand_seq = op.expand_max = 1;
    op.cmpl_r = 200;
    model::LRQ_tag& e = l1->LRQ[5];
    e.iid = op.id;
    ptr_assign(&op.cmp_slot_held, header_of(&op), &e, header_of(l1));
    model::Cmpl_tag& g = map->cmpl[3];
    g.count[0].count = 1;
    g.finished[2].done = 500;
    g.grp_number[0].number_in_group = g.grp_number[0].number_in_group_arch = 1;
    g.grp_number[0].number_arch = g.grp_number[0].slots_used = 1;
    return op;
  }

  // The load enters the forwarding pipe in cycle kIssue.
  model::inst& forwarded(std::int64_t state = 0, std::int64_t x = 0) {
    model::inst& op = load_record();
    op.state = state;
    op.x = x;
    T_inject(&op, fxu, model::method_fn(m::fx_unit::load_store_forward_inst), 1.0);
    return op;
  }

  // The helpers the tables of cases use.
 public:
  // An SRQ entry of a store of a thread covering [start, end].
  model::LRQ_tag& store(std::int64_t slot, std::int64_t iid, std::int64_t start, std::int64_t end,
                        std::int64_t thread = 0) {
    model::LRQ_tag& s = l1->SRQ[slot];
    s.iid = iid;
    s.trace_cpr = thread;
    s.start = s.start0 = start;
    s.end = s.end0 = end;
    s.load_test_time = 1;
    return s;
  }

  model::Result_bus_lsu_tag& bus_slot(std::int64_t at) { return map->result_bus_lsu[0][at % 10]; }
  std::int64_t side_delay() const { return map->delay_lsu_ops_side[0].count; }
};

}  // namespace forward_test
