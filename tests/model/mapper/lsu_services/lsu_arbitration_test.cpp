// The load-store side's services of the mapper: next-to-complete checks of
// operations and references, the bank-conflict priority of a load-store pair
// and the block of the result buses after a nest return.
#include <string>

#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

constexpr std::int64_t kEntry = 6;
constexpr std::int64_t kCurrent = 40;  // the thread's next-to-complete group tag

class NextToComplete : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    map->complete[0].cur_gtag = kCurrent;
    op = new_op();
    r = new_ref();
    op->cmpl_index = r->cmpl_index = kEntry;
  }
  // Both forms on the same fields; they must agree.
  std::int64_t both(std::int64_t cycle, std::int64_t prefetch) {
    op->prefetch = r->prefetch = prefetch;
    const std::int64_t by_op = call_at(cycle, m::mapper::check_my_ntc_i_inst, op);
    EXPECT_EQ(call_at(cycle + 1, m::mapper::check_my_ntc_r_ref, r), by_op) << "prefetch " << prefetch;
    return by_op;
  }
  model::inst* op = nullptr;
  model::ref* r = nullptr;
};

TEST_F(NextToComplete, OnlyOrdinaryKindsOfAGroupAtTheCompletionPointAre) {
  model::Cmpl_tag& entry = map->cmpl[kEntry];
  entry.sub_gid[0].gid = 0;  // an empty first slot is passed over
  entry.sub_gid[2].gid = kCurrent;
  const struct {
    std::int64_t prefetch, expected;
  } kinds[] = {{0, 1}, {1, 0}, {2, 0}, {3, 1}, {4, 0}, {9, 0}};
  std::int64_t cycle = 10;
  for (const auto& k : kinds) {
    EXPECT_EQ(both(cycle, k.prefetch), k.expected) << "prefetch " << k.prefetch;
    cycle += 2;
  }
  entry.sub_gid[2].gid = kCurrent - 1;  // older than the completion point
  EXPECT_EQ(both(cycle, 0), 1);
  entry.sub_gid[2].gid = kCurrent + 1;
  entry.sub_gid[5].gid = kCurrent + 7;
  EXPECT_EQ(both(cycle + 2, 0), 0) << "every tag above the completion point";
}

class BankPriority : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    l1 = instance<model::L1Dcache>("L1D");
    op = new_op();
  }
  void access(std::int64_t side, std::int64_t cycle, std::int64_t misaligned) {
    model::Dbankrx_tag& slot = l1->dbankrx[side][cycle % 10];
    slot.bbusy_time = cycle;
    slot.misallign = misaligned;
  }
  model::L1Dcache* l1 = nullptr;
  model::inst* op = nullptr;
};

TEST_F(BankPriority, MisalignedFirstThenTheOddSide) {
  constexpr std::int64_t kNone = -1;  // the partner has no access recorded this cycle
  constexpr std::int64_t kStale = -2;  // the partner's slot holds an access of ten cycles ago
  const struct {
    std::int64_t side, mine, theirs, expected;
  } cases[] = {
      {0, 0, 0, 0},       {1, 0, 0, 1},       // both aligned: the odd side
      {0, 1, 0, 1},       {1, 0, 1, 0},       // a misaligned side-0 access wins
      {2, 1, 1, 0},       {3, 1, 1, 1},       // both misaligned: the odd side
      {2, 0, kNone, 0},   {3, 0, kNone, 1},   // nobody on the partner side
      {1, 0, kStale, 1},                      // an old misaligned access does not count
  };
  std::int64_t cycle = 20;
  for (const auto& k : cases) {
    op->myside = k.side;
    access(k.side, cycle, k.mine);
    if (k.theirs >= 0) access(k.side ^ 1, cycle, k.theirs);
    if (k.theirs == kStale) access(k.side ^ 1, cycle - 10, 1);
    const std::int64_t expected = CORVANE_THREADS == 4 ? 1 : k.expected;
    EXPECT_EQ(call_at(cycle, m::mapper::check_load_priority_inst, op), expected)
        << "side " << k.side << " mine " << k.mine << " theirs " << k.theirs;
    cycle += 13;  // a new slot every time
  }
}

class ResultBusBlock : public OperandsTest {};

TEST_F(ResultBusBlock, EachNestReturnTakesEveryBusFourCyclesAhead) {
  for (auto& bus : map->result_bus_fxls) bus[4] = {77, 3};
  reach(20);
  start<model::gpsctrlx>(m::mapper::stupid_lsu_gpsctrlx, map);  // runs in cycle 20
  run_cycles(1);
  start<model::gpsctrlx>(m::mapper::stupid_lsu_gpsctrlx, map);  // in cycle 21
  run_cycles(1);
  for (int bus = 0; bus < 8; ++bus) {
    EXPECT_EQ(map->result_bus_fxls[bus][4].bbusy_time, 24) << "bus " << bus;
    EXPECT_EQ(map->result_bus_fxls[bus][4].bbusy_src, 1) << "overwritten";
    EXPECT_EQ(map->result_bus_fxls[bus][5].bbusy_time, 25);
    EXPECT_EQ(map->result_bus_fxls[bus][5].bbusy_src, 1);
    EXPECT_EQ(map->result_bus_fxls[bus][6].bbusy_time, 0);
  }
  EXPECT_EQ(agents_with_data(kernel::type_id::gpsctrlx), 0) << "each ends in its cycle";
}

TEST_F(ResultBusBlock, ItsLineShowsTheBlockedCycleAndTheLowThirtyTwoBitsOfM) {
  out->issue_debug = 1;
  out->scroll_begin2 = 0;
  out->scroll_end2 = 1000000;
  reach(20);
  start<model::gpsctrlx>(m::mapper::stupid_lsu_gpsctrlx, map)->m = 0x100000007LL;
  testing::internal::CaptureStderr();
  run_cycles(1);
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_NE(text.find("stupid lsu m 7 blocking result_bus_fxls[0][24] at 20"), std::string::npos) << text;
  EXPECT_NE(text.find("stupid lsu m 7 blocking result_bus_fxls[7][24] at 20"), std::string::npos) << text;
}

}  // namespace
}  // namespace operands_test
