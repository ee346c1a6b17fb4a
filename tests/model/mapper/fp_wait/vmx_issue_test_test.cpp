// The vector issue test on the vector unit, asked through a stand-in for the
// mapper's vector issue check, with stand-ins for the source test and the
// result-bus look-up.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

constexpr bool kFour = CORVANE_THREADS == 4;

// SetUp puts this and the next three back to their starting values, so one test's answers never
// carry over into another.
bool sources_ready = true;
int sources_asked = 0;
bool bus_taken = false;
std::int64_t bus_latency = -1;  // the latency the bus look-up saw

// A refusal leaves class 2 in the op's `x`. Under the probe the vector test counts it at stall
// reason 7 + 2 = 9, the index the tests below look at.
bool sources_stand_in(kernel::Ctx c) {
  ++sources_asked;
  if (!sources_ready) c.data<model::inst>()->x = 2;
  return sources_ready;
}
// The caller hands over the latency in the op's `x`, so it is noted here before the answer. A
// `bus_latency` still at -1 means the look-up was not asked.
bool bus_stand_in(kernel::Ctx c) {
  bus_latency = c.data<model::inst>()->x;
  return bus_taken;
}
// The mapper's vector issue check: the vector test on the mapper's vector unit.
kernel::Task<bool> asks_vector_test(kernel::Ctx c) {
  co_return co_await model::test(m::vmx_unit::test_vmx_issue_inst, c.self<model::mapper>()->vmxx);
}

// The methods are replaced while the program's statics are initialized, before any test body runs.
const bool replaced = model::replace_method_for_test<&sources_stand_in>(m::mapper::get_sources_inst) &&
                      model::replace_method_for_test<&bus_stand_in>(m::mapper::look_at_result_bus_vsx_inst) &&
                      model::replace_method_for_test<&asks_vector_test>(m::mapper::check_vsx_issue_inst);

class VmxIssueTest : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    sources_ready = true;
    sources_asked = 0;
    bus_taken = false;
    bus_latency = -1;
    unit = static_cast<model::vmx_unit*>(map->vmxx.addr);
    op = new_op();
    op->cmpl_index = 3;
    op->vmx_type = 1;
    op->cycle_dispatched = 10;
    map->cmpl[3].sub_gid[0].gid = 40;
    map->complete[0].cur_gtag = 40;
  }
  bool passes_at(std::int64_t cycle) { return call_at(cycle, m::mapper::check_vsx_issue_inst, op) == 1; }
  // Stall reasons are kept per op in the slot `id % 16`, under the `cmpl_index` of 3 that SetUp
  // gives the op.
  std::int64_t stall(int k) const { return map->cmpl[3].stall_reason[op->id % 16].why[k].count; }
  model::vmx_unit* unit = nullptr;
  model::inst* op = nullptr;
};

TEST_F(VmxIssueTest, EachKindLooksAtItsOwnPipeOnItsOwnSideAndAFreeTimeOfNowIsFree) {
  struct Case {
    std::int64_t vmx_type;
    model::Xtime_tag* pipe;
  };
  const Case cases[] = {{1, unit->vmx_simple_free_time},  {2, unit->vmx_complex_free_time},
                        {3, unit->vmx_float_free_time},   {4, unit->vmx_store_free_time},
                        {5, unit->vmx_permute_free_time}, {7, unit->vmx_crypto_free_time}};
  // For the first row, a free time of 100 passes at cycle 100, and a free time of 102 refuses at
  // 101. The next row starts at 102, so the cycles asked at keep rising.
  std::int64_t t = 100;
  for (const Case& k : cases) {
    op->vmx_type = k.vmx_type;
    op->myside = 0;
    k.pipe[1].xtime = 1000;  // the other side's pipe is busy
    k.pipe[0].xtime = t;
    EXPECT_TRUE(passes_at(t)) << k.vmx_type;
    k.pipe[0].xtime = t + 2;
    EXPECT_FALSE(passes_at(t + 1)) << k.vmx_type;
    EXPECT_EQ(stall(2), 1) << k.vmx_type;
    // The counter adds up over calls, so it is cleared for the next kind to expect exactly 1
    // again.
    map->cmpl[3].stall_reason[op->id % 16].why[2].count = 0;
    k.pipe[0].xtime = k.pipe[1].xtime = 0;
    t += 2;
  }
}

TEST_F(VmxIssueTest, TheTestsRunInOrderAndAFailureIsCountedOnlyAgainstItsOwnStep) {
  // All four obstacles stand at once: the busy pipe, the unready sources, the serializing op and
  // the issue block. Lifting them one by one shows which is tested first: block (87), serialize
  // (18), sources, then pipe (2).
  unit->vmx_simple_free_time[0].xtime = 1000;
  sources_ready = false;
  op->serialize = 1;
  map->complete[0].last_cmpl_time = 30;
  map->block_issue_id = 555;
  EXPECT_FALSE(passes_at(35));
  EXPECT_EQ(stall(87), 1);
  map->block_issue_id = 0;
  // The last completion was at 30: the serializing op is still refused at 36 and gets through to
  // the source test at 37.
  EXPECT_FALSE(passes_at(36));
  EXPECT_EQ(stall(18), 1);
  EXPECT_EQ(sources_asked, 0);
  EXPECT_FALSE(passes_at(37));  // sources: nothing counted outside the probe
  EXPECT_EQ(sources_asked, 1);
  // The pipe is busy until 1000, yet reason 2 stays at 0 because the failed source test ends the
  // check before the pipe is looked at.
  EXPECT_EQ(stall(2) + stall(9), 0);
  sources_ready = true;
  EXPECT_FALSE(passes_at(38));
  EXPECT_EQ(stall(2), 1);
  EXPECT_EQ(stall(87), 1);
  EXPECT_EQ(stall(18), 1);
}

TEST_F(VmxIssueTest, UnderTheProbeReadySourcesPassWhateverThePipeAndUnreadyOnesCountTheirClass) {
  unit->vmx_simple_free_time[0].xtime = 1000;
  map->check_fx_ready_on = 1;
  EXPECT_TRUE(passes_at(50));
  sources_ready = false;
  EXPECT_FALSE(passes_at(51));
  EXPECT_EQ(stall(9), 1);
  EXPECT_EQ(stall(2), 0);
  map->check_fx_ready_on = 0;
}

TEST_F(VmxIssueTest, TheFourThreadCoreRefusesAnOperationWhoseFinishCycleFindsTheBusTaken) {
  struct Case {
    std::int64_t vmx_type, issue_flag, complex, side, latency;
  };
  // The store pipe's latency depends on the side, 6 on side 1 and 5 on side 0. Flag 0x800 makes it
  // 10 for the simple and store kinds. `complex` counts for kind 3 only among these rows: 10 gives
  // 33, while 99 on kind 2 leaves 10.
  const Case cases[] = {{7, 0, 0, 0, 10},      {2, 0, 99, 0, 10},    {1, 0, 0, 0, 5},   {1, 0x800, 0, 0, 10},
                        {5, 0, 0, 0, 6},       {4, 0, 0, 1, 6},      {4, 0, 0, 0, 5},   {4, 0x800, 0, 1, 10},
                        {3, 0, 0, 0, 10},      {3, 0, 10, 0, 33},    {3, 0, 11, 0, 44}, {3, 0, 17, 0, 27},
                        {3, 0, 18, 0, 32}};
  std::int64_t t = 100;
  for (const Case& k : cases) {
    op->vmx_type = k.vmx_type;
    op->issue_flag = k.issue_flag;
    op->complex = k.complex;
    op->myside = k.side;
    bus_taken = false;
    EXPECT_TRUE(passes_at(t));
    EXPECT_EQ(bus_latency, kFour ? k.latency : -1) << k.vmx_type << " " << k.complex;
    bus_taken = true;
    EXPECT_EQ(passes_at(t + 1), !kFour);
    // The refused call noted a latency too; clearing it keeps this row's value from passing as the
    // next row's.
    bus_latency = -1;
    t += 2;
  }
}

TEST_F(VmxIssueTest, AKindWithoutAPipeIsARuntimeError) {
  op->vmx_type = 6;
  // The death test matches only what the child process writes to stderr, so stdout is sent there
  // first.
  EXPECT_DEATH(
      {
        stdout_to_stderr();
        passes_at(50);
      },
      "RUNTIME_CODE_ERROR");
}

}  // namespace
}  // namespace operands_test
