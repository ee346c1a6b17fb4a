// The L2 bank test and booking, which read the access patterns alike, and the
// bank reservations.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {
namespace {

// Checks how a request tests for and books the time slots of an L2 bank, and how banks are
// reserved and released. A test writes an access pattern and existing bookings into the shared
// state g, puts a request for bank 2 into L2_cac_test[0] and runs a model method at a chosen
// cycle. The outcome is read from the return value, from g and from the context the call leaves
// behind. Pattern, slots and request must be in place before the call, because the method takes
// its input from there.
constexpr bool kFour = CORVANE_THREADS == 4;
constexpr std::int64_t kT = 100;
constexpr std::int64_t kBank = 2;

struct Booking {
  int row;
  std::int64_t cycle;  // offset from kT
  std::int64_t cmd;
};

struct BankCase {
  std::string name;
  int row;                  // the pattern row given, of the tested kind
  std::vector<int> values;  // its columns; every other row is {9}
  std::int64_t cmd;
  std::vector<Booking> bookings;
  std::int64_t read_flow;   // L2_cache_flow_read_t - kT
  std::int64_t write_flow;  // L2_cache_flow_write_t - kT
  bool passes;              // with the flow condition
  std::int64_t conflict;    // L2_bank_conflict when it fails
};

class Bank : public NestTest {
 protected:
  // Reduces every row of the kind to a 9 in column 0, which ends the row at once, so that the
  // given row alone has an effect. The other kind keeps what it held. With {0, 1, 9} the row
  // passes over t, looks at t + 2 and stops.
  void set_pattern(int kind, int row, const std::vector<int>& values) {
    for (int j = 0; j < 4; ++j) {
      for (auto& column : g->intlv_req[kind][j]) column.use = 0;
      g->intlv_req[kind][j][0].use = 9;
    }
    for (std::size_t k = 0; k < values.size(); ++k) g->intlv_req[kind][row][k].use = values[k];
  }
  void put_under_test(std::int64_t cmd) {
    model::Request_tag& op = g->L2_cac_test[0];
    op.cmd = cmd;
    op.cac_bank = kBank;
    op.addr = kBank * 128;
    op.request_id = 77;
  }
};

TEST_F(Bank, TheTestReadsThePatternAsTheBookingWrites) {
  const std::vector<BankCase> cases = {
      {"a free bank passes", 0, {1, 9}, 6, {}, -10, -10, true, 0},
      {"a booking of the cycle fails it with its command", 0, {1, 9}, 6, {{0, 0, 8}}, -10, -10, false, 8},
      {"column k stands for t + 2k", 0, {0, 1, 9}, 1, {{0, 2, 5}}, -10, -10, false, 5},
      {"an earlier cycle of the column is free", 0, {0, 1, 9}, 1, {{0, 0, 5}}, -10, -10, true, 0},
      {"value 2 books untested", 0, {2, 9}, 3, {{0, 0, 4}}, -10, -10, true, 0},
      {"a slot counts only for the cycle in its xtime", 0, {1, 9}, 7, {{0, -50, 4}}, -10, -10, true, 0},
      {"9 ends a row", 0, {9, 1}, 7, {{0, 2, 4}}, -10, -10, true, 0},
      {"each row starts at column 0", 1, {0, 1, 9}, 4, {{1, 2, 9}}, -10, -10, false, 9},
      {"a row is not another row", 1, {0, 1, 9}, 4, {{0, 2, 9}}, -10, -10, true, 0},
      {"the read flow holds reads until t + 4", 0, {1, 9}, 6, {}, -2, -10, false, 0},
      {"the read flow is free at t + 4", 0, {1, 9}, 10, {}, -4, -10, true, 0},
      {"the read flow does not hold writes", 0, {1, 9}, 4, {}, -2, -10, true, 0},
      {"the write flow holds writes", 0, {1, 9}, 5, {}, -10, -2, false, 0},
      {"the write flow does not hold reads", 0, {1, 9}, 8, {}, -10, -2, true, 0},
  };
  std::int64_t t = kT;
  for (const BankCase& k : cases) {
    SCOPED_TRACE(k.name);
    t += 100;
    // t advances by 100, a multiple of the 50 slots in a row, so each case lands on the same slot
    // indexes as the one before. Emptying the rows leaves a case with its own bookings and no
    // others.
    for (auto& row : g->interleave[kBank])
      for (auto& slot : row.used) slot = {};
    // Commands 4 and 5 are the writes: they read the patterns of kind 1 and obey the write flow.
    // The other commands in the table read kind 0 and obey the read flow.
    const int kind = k.cmd == 4 || k.cmd == 5 ? 1 : 0;
    set_pattern(kind, k.row, k.values);
    for (const Booking& b : k.bookings) {
      // Cycles 50 apart share a slot, and xtime tells them apart. In the sixth case t is 700 and
      // the offset -50 books slot 650 % 50 = 0, the very slot that is tested for 700, but its
      // xtime of 650 leaves the bank free.
      model::Used4_tag& slot = g->interleave[kBank][b.row].used[(t + b.cycle) % 50];
      slot.xtime = t + b.cycle;
      slot.request_cmd = b.cmd;
    }
    g->L2_cache_flow_read_t = t + k.read_flow;
    g->L2_cache_flow_write_t = t + k.write_flow;
    // A value that no case expects, so a failing test has to write the field itself, even where
    // the expected conflict is 0 because the flow and not a booking held the request.
    g->L2_bank_conflict = 99;
    put_under_test(k.cmd);
    // A flow time holds a request while t is below it plus 4: an offset of -2 holds until t + 2,
    // while -4 is just free. With four threads the flow times hold nothing, so these cases pass
    // there.
    const bool flow_case = k.read_flow > -4 || k.write_flow > -4;
    const bool passes = k.passes || (kFour && flow_case);
    EXPECT_EQ(call_at(t, m::test_bank_gpsctrlx), passes ? 1 : 0);
    if (!passes) EXPECT_EQ(g->L2_bank_conflict, k.conflict);
    EXPECT_EQ(context().y, kind);
    EXPECT_EQ(context().bb, kBank);
  }
}

// Row 0 books columns 0, 1 and 3, which are kT, kT + 2 and kT + 6; the 0 in column 2 leaves kT + 4
// alone. Row 3 starts with a 0 and books kT + 2 from its column 1. The old booking in slot 0 is
// replaced without a test.
TEST_F(Bank, TheBookingTakesValues1And2OfEveryRowAndOverwritesTheSlot) {
  set_pattern(0, 0, {1, 2, 0, 1, 9});
  g->intlv_req[0][3][0].use = 0;
  g->intlv_req[0][3][1].use = 2;
  g->intlv_req[0][3][2].use = 9;
  g->interleave[kBank][0].used[kT % 50] = {kT - 50, 5, 0, 8};
  put_under_test(6);
  call_at(kT, m::set_bank_gpsctrlx);
  const auto booked = [&](int row, std::int64_t cycle) {
    const model::Used4_tag& slot = g->interleave[kBank][row].used[cycle % 50];
    return slot.xtime == cycle && slot.request_id == 77 && slot.request_cmd == 6;
  };
  EXPECT_TRUE(booked(0, kT));
  EXPECT_TRUE(booked(0, kT + 2));
  EXPECT_FALSE(booked(0, kT + 4));
  EXPECT_TRUE(booked(0, kT + 6));
  EXPECT_FALSE(booked(1, kT));
  EXPECT_TRUE(booked(3, kT + 2));
  EXPECT_FALSE(booked(3, kT));
  EXPECT_EQ(g->interleave[kBank + 1][0].used[kT % 50].xtime, 0);
}

// Each EXPECT_EXIT statement runs in a child process, so the stop leaves this process and its g as
// they were, and the next check can use the same cycle again.
TEST_F(Bank, AValueOutsideThePatternCodesOrACommandOutsideTheAccessKindsIsRuntimeError15) {
  put_under_test(6);
  set_pattern(0, 2, {0, 3, 9});
  EXPECT_EXIT((stdout_to_stderr(), call_at(kT, m::test_bank_gpsctrlx)), testing::ExitedWithCode(1), "code 15");
  EXPECT_EXIT((stdout_to_stderr(), call_at(kT, m::set_bank_gpsctrlx)), testing::ExitedWithCode(1), "code 15");
  set_pattern(0, 0, {1, 9});
  put_under_test(11);
  EXPECT_EXIT((stdout_to_stderr(), call_at(kT, m::test_bank_gpsctrlx)), testing::ExitedWithCode(1), "code 15");
  put_under_test(10);
  EXPECT_EQ(call_at(kT, m::test_bank_gpsctrlx), 1);  // a miss notice is tested
  EXPECT_EXIT((stdout_to_stderr(), call_at(kT + 2, m::set_bank_gpsctrlx)), testing::ExitedWithCode(1), "code 15");
}

// Bank 0 is reserved, so the entry for bank 1 is taken and the call itself raises that bank's
// reserve to 1. Once bank 2 is reserved as well, no queued bank is left and the answer is 0, as it
// is for an empty queue.
TEST_F(Bank, AWriteTakesTheFirstQueuedBankNoDemandHasReserved) {
  model::L2_cac_queue_tag& writes = g->L2_cac_queue[1];
  writes.request_num = 3;
  for (int p = 0; p < 3; ++p) writes.request[p].cac_bank = p;
  g->demand_bank[0].reserve = 1;
  EXPECT_EQ(call_at(kT, m::write_checks_bank_reserve_gpsctrlx, [](model::gpsctrlx& d) { d.i = 1; }), 1);
  EXPECT_EQ(context().cc, 2);
  EXPECT_EQ(g->demand_bank[1].reserve, 1);
  g->demand_bank[2].reserve = 2;
  EXPECT_EQ(call_at(kT + 2, m::write_checks_bank_reserve_gpsctrlx, [](model::gpsctrlx& d) { d.i = 1; }), 0);
  writes.request_num = 0;
  EXPECT_EQ(call_at(kT + 4, m::write_checks_bank_reserve_gpsctrlx, [](model::gpsctrlx& d) { d.i = 1; }), 0);
}

// The change shows in the second cycle after the start, not the first. For the same reason the
// drop started at kT + 4 = 104, which finds a count of 0, reports t 105.
TEST_F(Bank, AReservationRisesAndFallsOneCycleLaterAndAMissingOneStopsTheRun) {
  const auto on_bank = [](model::gpsctrlx& d) {
    d.bb = 3;
    d.o = 12;
    d.cc = 6;
    d.a = 0x180;
  };
  start_at(kT, m::increment_bank_reservation_gpsctrlx, on_bank);
  run_cycles(1);
  EXPECT_EQ(g->demand_bank[3].reserve, 0);
  run_cycles(1);
  EXPECT_EQ(g->demand_bank[3].reserve, 1);
  start_at(kT + 2, m::drop_bank_reservation_gpsctrlx, on_bank);
  run_cycles(2);
  EXPECT_EQ(g->demand_bank[3].reserve, 0);
  start_at(kT + 4, m::drop_bank_reservation_gpsctrlx, on_bank);
  EXPECT_EXIT(run_cycles(2), testing::ExitedWithCode(1),
              " bank not reserved \\?\\? id 12 cmd 6 addr      180 bank 3 t 105.000000 ");
}

// Address bits 7 and 8 pass straight through, while bit 9 adds 4 to y, wrapping at 12. So 0x380
// with y 4 gives 3 + 8 = 11, and 0x280 with y 8 gives 1 + 0 = 1.
TEST_F(Bank, TheHashedBankIndexMixesTwoAddressBitsWithTheKind) {
  const struct {
    std::int64_t a, y, bb;
  } cases[] = {{0x000, 0, 0}, {0x180, 0, 3}, {0x200, 0, 4}, {0x380, 4, 11}, {0x080, 8, 9}, {0x280, 8, 1}};
  for (const auto& k : cases) {
    call_at(static_cast<std::int64_t>(now()), m::get_hashed_bank_index_gpsctrlx, [&](model::gpsctrlx& d) {
      d.a = k.a;
      d.y = k.y;
    });
    EXPECT_EQ(context().bb, k.bb) << k.a << " " << k.y;
  }
}

}  // namespace
}  // namespace nest_test
