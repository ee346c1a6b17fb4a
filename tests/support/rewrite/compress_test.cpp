/*
 * Checks the fusing of a producer with a later consumer in a thread's ring. Each test places both
 * records, sets the level in compress_inst and calls compress_instr with the consumer and its
 * distance to the producer. On success the consumer reads the producer's sources and also writes
 * its result, while the producer stays in its slot as a no-op without registers.
 */
#include "ring_fixture.hpp"

namespace {

using rewrite::kNoRegister;

class Compress : public RingFixture {
 protected:
  // A compare at count 9 writing `field` from R3, and a conditional branch at 10 reading it.
  void compare_into_branch(std::int64_t field) {
    model::Inst_tag& p = put(9);
    p.opcode = 11;
    p.reg_read_A = 3;
    p.reg_write_A = field;
    model::Inst_tag& r = put(10);
    r.br_type = 3;
    r.reg_read_A = field;
  }
  // addi r5,r3,... at count p, and the consumer at 10.
  model::Inst_tag& producer(std::int64_t n) {
    model::Inst_tag& p = put(n);
    p.opcode = 14;
    p.reg_read_A = 3;
    p.reg_write_A = 5;
    return p;
  }
  // Power add r7,r5,r6, which takes the producer's R5 as its first source.
  model::Inst_tag& consumer_add() {
    model::Inst_tag& r = put(10);
    r.opcode = 31;
    r.opcode_ext = 266;
    r.reg_read_A = 5;
    r.reg_read_B = 6;
    r.reg_write_A = 7;
    return r;
  }
  // Compares by position: the listed values must fill the first slots in order, and the slots
  // after them must hold kNoRegister. A gap is listed as kNoRegister itself.
  static void expect_registers(const model::Inst_tag& r, std::initializer_list<std::int64_t> reads,
                               std::initializer_list<std::int64_t> writes) {
    const std::int64_t got_reads[] = {r.reg_read_A, r.reg_read_B, r.reg_read_C, r.reg_read_D, r.reg_read_E};
    const std::int64_t got_writes[] = {r.reg_write_A, r.reg_write_B, r.reg_write_C};
    std::size_t i = 0;
    for (const std::int64_t v : reads) EXPECT_EQ(got_reads[i++], v) << "read " << i;
    for (; i < 5; ++i) EXPECT_EQ(got_reads[i], kNoRegister) << "read " << i;
    i = 0;
    for (const std::int64_t v : writes) EXPECT_EQ(got_writes[i++], v) << "write " << i;
    for (; i < 3; ++i) EXPECT_EQ(got_writes[i], kNoRegister) << "write " << i;
  }
  static void expect_fused_away(const model::Inst_tag& p) {
    EXPECT_EQ(p.noop, 2);
    expect_registers(p, {}, {});
  }
};

TEST_F(Compress, CompareIntoBranch) {
  kernel::run_parameters.compress_inst = 1;
  compare_into_branch(200);
  EXPECT_EQ(compress_instr(&reader(), &at(10), 1), 1);
  // The branch now writes 200 as well, because later readers of the field can no longer get it
  // from the compare.
  expect_registers(at(10), {3}, {200});
  expect_fused_away(at(9));

  // Both records are written anew, which also undoes the fusion above.
  compare_into_branch(5);  // a general register: no fusion
  EXPECT_EQ(compress_instr(&reader(), &at(10), 1), 0);
  EXPECT_EQ(at(9).noop, 0);
}

TEST_F(Compress, IntermediatesAtDistanceTwo) {
  kernel::run_parameters.compress_inst = 1;
  struct Case {
    const char* what;
    std::int64_t write, read;
    int fused;
  };
  // Fusing moves the producer's work down past the instruction between. If that one writes R3, the
  // consumer would read the new R3; if it reads 200, the value would not be there yet.
  const Case cases[] = {{"unrelated", 9, 10, 1}, {"writes P's source", 3, 10, 0}, {"reads P's result", 9, 200, 0}};
  for (const Case& c : cases) {
    compare_into_branch(200);
    // Copied before put(9) overwrites the slot with the instruction between.
    at(8) = at(9);  // P at distance 2
    model::Inst_tag& m = put(9);
    m.reg_write_A = c.write;
    m.reg_read_B = c.read;
    EXPECT_EQ(compress_instr(&reader(), &at(10), 2), c.fused) << c.what;
  }
}

TEST_F(Compress, ProducerIntoArithmetic) {
  producer(9);
  consumer_add();
  kernel::run_parameters.compress_inst = 1;
  // Level 1 covers the compare and branch pair but not this one, and the refusal must leave both
  // records fit for the second try.
  EXPECT_EQ(compress_instr(&reader(), &at(10), 1), 0);
  kernel::run_parameters.compress_inst = 2;
  EXPECT_EQ(compress_instr(&reader(), &at(10), 1), 1);
  expect_registers(at(10), {3, 6}, {5, 7});
  expect_fused_away(at(9));
}

TEST_F(Compress, ProducerIntoMemoryOperation) {
  const auto load = [this] {
    producer(9);
    model::Inst_tag& r = put(10);
    r.etype = 0x80000000;
    r.access = 1;
    r.reg_read_A = 5;
    r.reg_write_A = 8;
  };
  load();
  kernel::run_parameters.compress_inst = 2;
  EXPECT_EQ(compress_instr(&reader(), &at(10), 1), 0);
  kernel::run_parameters.compress_inst = 3;
  EXPECT_EQ(compress_instr(&reader(), &at(10), 1), 1);
  // The second read slot stays empty, as the load has no second source.
  expect_registers(at(10), {3, kNoRegister}, {5, 8});

  // A store reading the producer's result needs level 5, whereas the load above is fused from
  // level 3.
  const auto store_data = [this] {
    producer(9);
    model::Inst_tag& r = put(10);
    r.access = 2;
    r.reg_read_A = 5;
  };
  store_data();
  kernel::run_parameters.compress_inst = 4;
  EXPECT_EQ(compress_instr(&reader(), &at(10), 1), 0);
  kernel::run_parameters.compress_inst = 5;
  EXPECT_EQ(compress_instr(&reader(), &at(10), 1), 1);
}

TEST_F(Compress, NothingBeforeTheFirstRecord) {
  // The highest level used here, so the refusal comes from the position: distance 1 before count 0
  // would be count -1.
  kernel::run_parameters.compress_inst = 5;
  model::Inst_tag& r = put(0);
  EXPECT_EQ(compress_instr(&reader(), &r, 1), 0);
}

}  // namespace
