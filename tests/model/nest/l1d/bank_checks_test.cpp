// May an access use the L1 data arrays now: a store against a returning
// line's write, a load against the writes of three cycles ago and its partner
// pipe's read (the four-thread build against its single write ring); and the
// guarded-page check of dispatch.
#include <cstdint>

#include "tests/model/nest/l1d/l1d_fixture.hpp"

namespace l1d_test {
namespace {

// The mapper's bank priority as the test sets it.
inline std::int64_t load_priority = 1;
kernel::Task<std::int64_t> priority_stand_in(kernel::Ctx) { co_return load_priority; }
const bool replaced =
    model::replace_method_for_test<&priority_stand_in>(m::mapper::check_load_priority_inst);

class BankCheck : public L1dTest {
 protected:
  void SetUp() override {
    L1dTest::SetUp();
    load_priority = 1;
    op = record<model::inst>();
    op->id = 100;
  }
  void load(std::int64_t side, std::int64_t addr, std::int64_t addr_end) {
    op->myside = side;
    op->addr = addr;
    op->addr_end = addr_end;
  }
  model::inst* op = nullptr;
};

TEST_F(BankCheck, AStoreIsHeldOnlyInTheCycleOfALineWrite) {
  dc->dbankwc[20 % 10].bbusy_time = 20;
  EXPECT_EQ(call_at(20, m::L1Dcache::check_block_store_inst, op), 0);
  EXPECT_EQ(st->rej[61].count, 1);
  EXPECT_EQ(call_at(30, m::L1Dcache::check_block_store_inst, op), 1) << "the slot holds a cycle ten earlier";
  EXPECT_EQ(st->rej[61].count, 1);
}

TEST_F(BankCheck, ALoadMeetsAWriteOfThreeCyclesAgoWhenTheirGranulesMeet) {
  if (kFour) GTEST_SKIP() << "the four-thread build checks its single write ring";
  load_priority = 1;
  const struct {
    std::int64_t addr, addr_end, write_addr, write_end, age, port, expected;
  } cases[] = {
      {0x10, 0x17, 0x14, 0x1b, 3, 0, 0},  // the write starts inside the load
      {0x10, 0x17, 0x08, 0x11, 3, 1, 0},  // the write ends inside the load
      {0x10, 0x1f, 0x12, 0x15, 3, 0, 0},  // the write inside the load
      {0x12, 0x15, 0x10, 0x1f, 3, 0, 0},  // the load inside the write: the fourth condition alone
      {0x12, 0x15, 0x0c, 0x11, 3, 0, 1},  // the load's first granule follows the write's last
      {0x10, 0x17, 0x11, 0x11, 3, 0, 0},  // the write's only byte shares the load's first granule
      {0x10, 0x17, 0x10, 0x17, 2, 0, 1},  // a write of two cycles ago
      {0x10, 0x17, 0x10, 0x17, 4, 1, 1},  // a write of four cycles ago
  };
  std::int64_t cycle = 20;
  for (const auto& k : cases) {
    model::Dbankwx_tag& write = dc->dbankwx[k.port][(cycle - k.age) % 10];
    write = {.bbusy_time = cycle - k.age, .addr = k.write_addr, .addr_end = k.write_end, .type = 1};
    load(0, k.addr, k.addr_end);
    EXPECT_EQ(call_at(cycle, m::L1Dcache::check_block_load_inst, op), k.expected) << std::hex << k.addr;
    if (k.expected == 0) EXPECT_EQ(op->y, 1);
    write.bbusy_time = 0;
    cycle += 10;
  }
}

TEST_F(BankCheck, APartnerReadHoldsALoadOnlyWhenTheOtherPairAlsoReads) {
  if (kFour) GTEST_SKIP() << "the four-thread build has no partner check";
  const struct {
    std::int64_t priority;
    bool other_pair;
    std::int64_t partner_addr, expected;
  } cases[] = {
      {0, true, 0x104, 0},   // side 0 reads granules the load shares, side 2 reads too
      {0, false, 0x104, 1},  // no read on sides 2 and 3
      {1, true, 0x104, 1},   // the mapper gives the load the priority
      {0, true, 0x10a, 1},   // the partner's granules follow the load's
  };
  std::int64_t cycle = 20;
  for (const auto& k : cases) {
    load_priority = k.priority;
    const std::int64_t slot = cycle % 10;
    dc->dbankrx[0][slot] = {.bbusy_time = cycle, .addr = k.partner_addr, .addr_end = k.partner_addr + 3};
    dc->dbankrx[2][slot].bbusy_time = k.other_pair ? cycle : 0;
    load(1, 0x100, 0x107);
    const std::int64_t held = st->rej[64].count;
    EXPECT_EQ(call_at(cycle, m::L1Dcache::check_block_load_inst, op), k.expected) << std::hex << k.partner_addr;
    EXPECT_EQ(st->rej[64].count - held, 1 - k.expected);
    if (k.expected == 0) EXPECT_EQ(op->y, 2);
    cycle += 10;
  }
}

TEST_F(BankCheck, ABlockedLoadOutsideTheViewersIdsStillAnswersZero) {
  if (kFour) GTEST_SKIP() << "the four-thread build records no milestone";
  std::int64_t cycle = 10;
  for (const std::int64_t id : {0LL, 800000000LL, 799999999LL}) {
    cycle += 10;
    dc->dbankwx[0][(cycle - 3) % 10] = {.bbusy_time = cycle - 3, .addr = 0x10, .addr_end = 0x17, .type = 0};
    load(0, 0x10, 0x17);
    op->id = id;
    EXPECT_EQ(call_at(cycle, m::L1Dcache::check_block_load_inst, op), 0) << id;
    EXPECT_EQ(op->y, 0);
  }
}

TEST_F(BankCheck, AWriteOfAnUnknownTypeOrASideOutsideTheRingsIsARuntimeError) {
  if (kFour) GTEST_SKIP() << "the four-thread build ignores other types and sides";
  const struct {
    std::int64_t type, side;
  } cases[] = {{3, 0}, {1, 8}};
  for (const auto& k : cases) {
    dc->dbankwx[0][7] = {.bbusy_time = 17, .addr = 0x40, .addr_end = 0x47, .type = k.type};
    load_priority = 0;
    load(k.side, 0x10, 0x17);
    EXPECT_EXIT(
        {
          stdout_to_stderr();
          call_at(20, m::L1Dcache::check_block_load_inst, op);
        },
        testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR")
        << "type " << k.type << " side " << k.side;
  }
}

TEST_F(BankCheck, TheFourThreadLoadMeetsTheWriteOfItsCycleByBankAndPosition) {
  if (!kFour) GTEST_SKIP() << "the four-thread rule";
  const struct {
    std::int64_t addr, addr_end, write_addr, write_end, type, sectors, expected;
  } cases[] = {
      {0x40, 0x47, 0x40, 0x5f, 0, 1, 0},  // load data into the load's bank
      {0x40, 0x47, 0x20, 0x3f, 0, 1, 1},  // into another bank
      {0x40, 0x47, 0x20, 0x3f, 0, 2, 0},  // two sectors: the write's partner bank is the load's
      {0x40, 0x47, 0xa0, 0xbf, 0, 2, 1},  // two sectors, neither bank the load's
      {0x40, 0x47, 0x40, 0x47, 1, 0, 0},  // a store at the load's first position
      {0x40, 0x47, 0x48, 0x4f, 1, 0, 1},  // a store in the bank, the load in one position
      {0x48, 0x57, 0x50, 0x57, 1, 0, 0},  // the load's last position
      {0x48, 0x57, 0x58, 0x5f, 1, 0, 1},  // another position of the bank
      {0x48, 0x57, 0x40, 0x40, 1, 0, 0},  // a load over positions 1 and 2 against position 0
      {0x58, 0x67, 0x50, 0x57, 1, 0, 0},  // a load from position 3 into the next bank against position 2
      {0x58, 0x67, 0x60, 0x67, 1, 0, 0},  // the load runs on into the store's bank, its last position
      {0x58, 0x67, 0x68, 0x6f, 1, 0, 1},  // the next bank, another position
      {0x40, 0x47, 0x40, 0x47, 2, 0, 1},  // a type the check passes
  };
  std::int64_t cycle = 20;
  for (const auto& k : cases) {
    dc->dbankw[cycle % 10] = {.bbusy_time = cycle, .addr = k.write_addr, .addr_end = k.write_end, .type = k.type,
                              .sectors = k.sectors};
    load(0, k.addr, k.addr_end);
    EXPECT_EQ(call_at(cycle, m::L1Dcache::check_block_load_inst, op), k.expected)
        << std::hex << k.addr << " " << k.write_addr << " type " << k.type;
    cycle += 10;
  }
  dc->dbankw[cycle % 10] = {.bbusy_time = cycle - 10, .addr = 0x40, .addr_end = 0x47, .type = 0};
  load(0, 0x40, 0x47);
  EXPECT_EQ(call_at(cycle, m::L1Dcache::check_block_load_inst, op), 1) << "a write of ten cycles ago";
}

TEST_F(BankCheck, OnlyTheStampedGuardedPageIsGuarded) {
  dc->guarded_addr[0] = {.tag = 0x1234, .segment = 7, .segment2 = 9, .tstamp = 1};
  const struct {
    std::int64_t xaddr_a, segment, etype, tstamp, guarded, state;
  } cases[] = {
      {0x1234'567, 7, 0, 1, 1, 15},
      {0x1234'fff, 7, 0x20, 1, 1, 2},  // the etype bit keeps the state
      {0x1235'000, 7, 0, 1, 0, 2},     // the next page
      {0x1234'567, 8, 0, 1, 0, 2},     // another segment
      {0x1234'567, 7, 0, 0, 0, 2},     // no guarded page
  };
  std::int64_t cycle = 10;
  for (const auto& k : cases) {
    dc->guarded_addr[0].tstamp = k.tstamp;
    op->xaddr_a = k.xaddr_a;
    op->xaddr_b = k.segment;
    op->xaddr_c = 9;
    op->etype = k.etype;
    op->state = 2;
    op->guarded = 7;
    op->repl_slot = 5;
    call_at(cycle, m::L1Dcache::identify_guarded_inst, op);
    EXPECT_EQ(op->guarded, k.guarded) << std::hex << k.xaddr_a;
    EXPECT_EQ(op->state, k.state);
    EXPECT_EQ(op->repl_slot, k.guarded ? 0 : 5);
    EXPECT_EQ(dc->guarded_addr[0].tstamp, k.guarded ? cycle : k.tstamp);
    cycle += 2;
  }
}

}  // namespace
}  // namespace l1d_test
