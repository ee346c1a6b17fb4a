// Tests of the vector pipes on the shipped parameter file's unit "VMX", with
// the floating-point pipes' stand-ins: an operation is issued to a pipe by
// hand, the pipes' issue-slot release reaches the stand-in of the release
// agent and their hand-back that of the issue wait.
#pragma once

#include <cstdint>

#include "model/lsu/vmx_pipes/vmx_pipe.hpp"
#include "tests/model/lsu/fp_pipes/fp_fixture.hpp"

namespace vmx_test {

using enum fp_test::Callee;
using fp_test::calls;
using fp_test::kIssue;
using fp_test::results;
using model::vmx::kFourThreads;
using model::vmx::Member;
namespace m = model::methods;

inline constexpr model::MethodId kPipes[] = {m::vmx_unit::store_inst,  m::vmx_unit::permute_inst,
                                             m::vmx_unit::crypto_inst, m::vmx_unit::simple_inst,
                                             m::vmx_unit::complex_inst, m::vmx_unit::float_inst};

class VmxTest : public fp_test::FpTest {
 protected:
  void SetUp() override {
    FpTest::SetUp();
    vmx = instance<model::vmx_unit>("VMX");
  }

  // An operation issued to the member's pipe in the next cycle (see FpTest).
  model::inst& issued(Member pipe, std::int64_t side = 0, std::int64_t complex = 0, std::int64_t id = 500) {
    return issued_on(vmx, kPipes[static_cast<int>(pipe)], side, complex, id);
  }

  void take_bus(std::int64_t side, std::int64_t at) { map->result_bus_vsx[side][at % 128].bbusy_time = at; }
  std::int64_t bus(std::int64_t side, std::int64_t at) const { return map->result_bus_vsx[side][at % 128].bbusy_time; }
  std::int64_t finished_at() const { return map->cmpl[3].finished[2].ftime; }
  bool reported() const { return map->cmpl[3].count[0].count == 0; }
  // The member's free time of the side.
  model::Xtime_tag& free_time(Member pipe, std::int64_t side) const {
    return (vmx->*model::vmx::row_of(pipe).free_time)[side];
  }

 public:
  model::vmx_unit* vmx = nullptr;
};

}  // namespace vmx_test
