// The rearrangement over a ring built record by record, as the feed writes it:
// each record is offered as a consumer at the tail, then numbered.
#include <gtest/gtest.h>

#include <memory>

#include "kernel/feed/rearrange.hpp"
#include "kernel/parms/run_parameters.hpp"

namespace {

// Checks that a fixed-point record moves down next to the record that uses its result, and that it
// stays put when something between them forbids it. Builders make bare records, and the fixture
// passes them one at a time through the rearrangement into a fresh ring. Run parameters must be
// set before the first record is fed, since each record is offered as it arrives. Tests then read
// slots by position, telling records apart by their registers. The register and memory overlap
// checks are also called directly, without a ring.
constexpr std::int64_t kNone = 999999999;
constexpr std::int64_t kFixed = 0x40000000;
constexpr std::int64_t kFloat = 0x20000000;

// An uncracked record, first and last iop of its instruction. Unused register fields must hold
// kNone, because the zero left by value initialisation would name register 0 and create false
// dependences.
model::Inst_tag record(std::int64_t etype, std::int64_t write_a, std::int64_t read_a, std::int64_t read_b = kNone) {
  model::Inst_tag r{};
  r.etype = etype;
  r.expand_seq = r.expand_max = 1;
  r.reg_write_A = write_a;
  r.reg_read_A = read_a;
  r.reg_read_B = read_b;
  r.reg_read_C = r.reg_read_D = r.reg_read_E = r.reg_write_B = r.reg_write_C = kNone;
  return r;
}

model::Inst_tag load(std::int64_t target, std::int64_t base) {
  model::Inst_tag r = record(0x80000004, target, base);
  r.access = 1;
  r.opcode = 32;
  return r;
}

class RearrangeTest : public testing::Test {
 protected:
  // The run parameters are global, so they are reset on both sides of a test to keep one test's
  // switches from reaching the next.
  void SetUp() override { kernel::run_parameters = kernel::RunParameters{}; }
  void TearDown() override { kernel::run_parameters = kernel::RunParameters{}; }

  // Writes r at the tail at the next address, offers it and numbers it.
  void feed(model::Inst_tag r) {
    model::Inst_tag& slot = reader->I[reader->tail_count % 2000];
    r.iaddr = r.raddr_a = address;
    address += 4;
    slot = r;
    // The record must already be in its slot, and still be unnumbered, when it is offered. Inside
    // this method the qualifier before :: still finds the namespace, because that lookup ignores
    // functions.
    feed::rearrange(*reader, 1);
    // Numbers go to the tail slot after any move, so they follow ring position and not the record
    // that was first written there.
    slot.id = reader->tail_count;
    slot.arch_id = ++reader->tail_arch_count;
    ++reader->tail_count;
  }
  const model::Inst_tag& at(int slot) const { return reader->I[slot]; }

  // Head and tail start at 1, so the first record fed lands in slot 1 and slot numbers equal ids.
  std::unique_ptr<model::trace_read> reader = [] {
    auto r = std::make_unique<model::trace_read>();
    r->head_count = r->tail_count = 1;
    return r;
  }();
  std::int64_t address = 0x1000;
};

TEST_F(RearrangeTest, FixedPointProducerMovesDirectlyBeforeTheLoad) {
  kernel::run_parameters.rearrange_fx_fx = 1;
  kernel::run_parameters.rearrange_fx_agen = 1;
  feed(record(kFixed, 5, 3));   // addi r5 <- r3
  feed(record(kFixed, 7, 8));   // unrelated
  feed(load(9, 5));             // uses r5 as its address
  // The unrelated record has moved up from slot 2, yet slot 1 keeps id 1 and address 0x1000: a
  // move exchanges contents but leaves numbers and addresses in sequence.
  EXPECT_EQ(at(1).reg_write_A, 7);
  EXPECT_EQ(at(1).id, 1);
  EXPECT_EQ(at(1).arch_id, 1);
  EXPECT_EQ(at(1).iaddr, 0x1000);
  EXPECT_EQ(at(1).raddr_a, 0x1000);
  EXPECT_EQ(at(2).reg_write_A, 5);
  EXPECT_EQ(at(2).id, 2);
  EXPECT_EQ(at(2).iaddr, 0x1004);
  EXPECT_EQ(at(3).reg_read_A, 5);
}

struct Blocker {
  const char* name;
  model::Inst_tag between;
  std::int64_t consumer_address_gap;
};

class RearrangeBlockedTest : public RearrangeTest, public testing::WithParamInterface<Blocker> {};

TEST_P(RearrangeBlockedTest, NothingMoves) {
  kernel::run_parameters.rearrange_fx_fx = 1;
  kernel::run_parameters.rearrange_fx_agen = 1;
  feed(record(kFixed, 5, 3));
  feed(GetParam().between);
  // A gap of 8 puts the load at 0x1010 instead of 0x1008, so it no longer follows the record at
  // 0x1004 in sequence, as after a taken branch.
  address += GetParam().consumer_address_gap;
  feed(load(9, 5));
  EXPECT_EQ(at(1).reg_write_A, 5);
  EXPECT_EQ(at(2).id, 2);
  EXPECT_EQ(at(3).reg_read_A, 5);
}

model::Inst_tag branch() {
  model::Inst_tag r = record(0x10000000, kNone, kNone);
  r.br_type = 3;
  return r;
}

// The producer writes r5 from r3. Moving it past a reader of r5 or a writer of r3 would change a
// value, and a nearer writer of r5 means the load does not use the producer's result.
INSTANTIATE_TEST_SUITE_P(, RearrangeBlockedTest,
                         testing::Values(Blocker{"reads_the_target", record(kFixed, 7, 5), 0},
                                         Blocker{"writes_the_source", record(kFixed, 3, 8), 0},
                                         Blocker{"plain_writer_of_the_operand", record(kFloat, 5, 8), 0},
                                         Blocker{"branch", branch(), 0},
                                         Blocker{"taken_branch_before_consumer", record(kFixed, 7, 8), 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// No consumer is fed here: the bits depend on the record itself and the switches, so the
// fixed-point record gets 0x200 and the floating one gets 0.
TEST_F(RearrangeTest, ProducerBitsAreWrittenForEveryRecord) {
  kernel::run_parameters.rearrange_fx_fx = 1;
  feed(record(kFixed, 5, 3));
  feed(record(kFloat, 100, 101));
  EXPECT_EQ(at(1).validf, 0x200);
  EXPECT_EQ(at(2).validf, 0);
}

// The producer bits of an addis under each mode of the two addis parameters:
// mode 1 only for a small immediate, the modes each parameter lists for every
// addis, any other value for none.
struct AddisMode {
  std::int32_t stagen, ld;
  std::int64_t image;
  std::int64_t validf;
};

class RearrangeAddisTest : public RearrangeTest, public testing::WithParamInterface<AddisMode> {};

TEST_P(RearrangeAddisTest, ProducerBitsFollowTheModes) {
  kernel::run_parameters.rearrange_addis_stagen = GetParam().stagen;
  kernel::run_parameters.rearrange_addis_ld = GetParam().ld;
  model::Inst_tag addis = record(kFixed, 5, 3);
  addis.opcode = 15;
  addis.image = GetParam().image;
  feed(addis);
  EXPECT_EQ(at(1).validf, GetParam().validf);
}

// The parameters act separately: stagen contributes 0x80 and ld 0x2, so both give 0x82. The
// immediate is the low half of the image, signed: 0xFFF0 is -16 and counts as small, while 0x1234
// is 4660 and does not.
INSTANTIATE_TEST_SUITE_P(, RearrangeAddisTest,
                         testing::Values(AddisMode{1, 1, 0x3CA3FFF0, 0x82}, AddisMode{1, 1, 0x3CA31234, 0},
                                         AddisMode{3, 4, 0x3CA31234, 0x82}, AddisMode{4, 5, 0x3CA31234, 0},
                                         AddisMode{2, 0, 0x3CA31234, 0x80}, AddisMode{0, 2, 0x3CA31234, 0x2}));

model::Inst_tag store_data(std::int64_t data) {
  model::Inst_tag r = record(0x80000000, kNone, data);
  r.access = 2;
  r.expand_type = 2;
  r.expand_seq = r.expand_max = 2;
  return r;
}

// The producer goes from slot 1 to slot 2, ahead of the address iop in slot 3 and not between it
// and the data iop in slot 4, so the two iops of the cracked store stay adjacent.
TEST_F(RearrangeTest, StoreDataProducerMovesBeforeTheAddressIop) {
  kernel::run_parameters.rearrange_fx_stdata = 1;
  feed(record(kFixed, 5, 3));
  feed(record(kFloat, 100, 101));
  model::Inst_tag address_iop = record(0x80000020, kNone, 1);
  address_iop.expand_type = 2;
  address_iop.expand_max = 2;
  feed(address_iop);
  feed(store_data(5));
  EXPECT_EQ(at(1).reg_write_A, 100);
  EXPECT_EQ(at(1).id, 1);
  EXPECT_EQ(at(2).reg_write_A, 5);
  EXPECT_EQ(at(2).id, 2);
  EXPECT_EQ(at(2).iaddr, 0x1004);
  EXPECT_EQ(at(3).reg_read_A, 1);
  EXPECT_EQ(at(3).id, 3);
}

TEST_F(RearrangeTest, StoreDataProducerRightBeforeTheConsumerStays) {
  kernel::run_parameters.rearrange_fx_stdata = 1;
  feed(record(kFloat, 100, 101));
  feed(record(kFixed, 5, 3));
  feed(store_data(5));
  EXPECT_EQ(at(1).reg_write_A, 100);
  EXPECT_EQ(at(2).reg_write_A, 5);
  EXPECT_EQ(at(2).id, 2);
  EXPECT_EQ(at(3).reg_read_A, 5);
  EXPECT_EQ(at(3).id, 3);
  // Slot 4 lies past the last record fed, so a nonzero id would mean something was written beyond
  // the tail.
  EXPECT_EQ(at(4).id, 0);
}

// Records between producer and consumer that fill the search lists: past 33
// of them naming three targets and three sources the register lists are
// full, past 32 without a memory access the memory list.
struct Fillers {
  int count;
  bool registers;
  bool moved;
};

class RearrangeListTest : public RearrangeTest, public testing::WithParamInterface<Fillers> {};

TEST_P(RearrangeListTest, AFullSearchListEndsWithoutAMove) {
  kernel::run_parameters.rearrange_fx_fx = 1;
  kernel::run_parameters.rearrange_fx_agen = 1;
  feed(record(kFixed, 5, 3));
  for (int k = 0; k < GetParam().count; ++k) {
    model::Inst_tag filler = record(kFloat, kNone, kNone);
    if (GetParam().registers) {
      // Registers 101 to 106 avoid r3, r5 and r9, so only list length can stop the move. Each
      // filler adds three entries per list: 33 make 99 and still fit, 34 make 102 and do not.
      filler = record(kFloat, 101, 104, 105);
      filler.reg_write_B = 102;
      filler.reg_write_C = 103;
      filler.reg_read_C = 106;
      // Marked as a memory access to stay off the memory list, which would otherwise end the
      // search at 33 fillers and hide the register limit.
      filler.access = 1;
    }
    feed(filler);
  }
  feed(load(9, 5));
  // After a move the fillers shift up to slots 1 to count and the producer takes count + 1,
  // directly before the load; with 33 fillers that is slot 34.
  const int producer_slot = GetParam().moved ? GetParam().count + 1 : 1;
  EXPECT_EQ(at(producer_slot).reg_write_A, 5);
}

INSTANTIATE_TEST_SUITE_P(, RearrangeListTest,
                         testing::Values(Fillers{33, true, true}, Fillers{34, true, false}, Fillers{32, false, true},
                                         Fillers{33, false, false}));

// A result of 0 means blocked and 1 means clear. Ends are inclusive, so 0x100-0x107 and
// 0x107-0x10F share byte 0x107. The same range under key 8 does not conflict with key 7, and a
// count of 0 compares nothing.
TEST(CheckMemWritten, OverlapOfOneByteWithTheSameKeyBlocks) {
  model::Inst_tag p{};
  p.addr_b = 7;
  p.addr = 0x100;
  p.addr_end = 0x107;
  const int keys[] = {7, 8};
  const int starts[] = {0x107, 0x100};
  const int ends[] = {0x10F, 0x107};
  EXPECT_EQ(check_mem_written(&p, keys, starts, ends, 1), 0);
  EXPECT_EQ(check_mem_written(&p, keys + 1, starts + 1, ends + 1, 1), 1);
  EXPECT_EQ(check_mem_written(&p, keys, starts, ends, 0), 1);
}

TEST(CheckRegs, WrittenLooksAtSourcesAndTwoTargetsReadAtTargets) {
  model::Inst_tag p = record(kFixed, 5, 3, 4);
  p.reg_write_C = 9;
  const int nine[] = {9}, three[] = {3}, five[] = {5};
  // Register 9 is the third target, which this check does not look at, so the result is clear
  // although the list names it.
  EXPECT_EQ(check_regs_written(&p, nine, 1), 1);
  EXPECT_EQ(check_regs_written(&p, three, 1), 0);
  EXPECT_EQ(check_regs_read(&p, three, 1), 1);
  EXPECT_EQ(check_regs_read(&p, five, 1), 0);
  EXPECT_EQ(check_regs_read(&p, five, 0), 1);
}

}  // namespace
