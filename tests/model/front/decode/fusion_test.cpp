// Instruction fusion: a producer logged earlier in the decode cycle and the
// consumer that immediately follows it in the trace.
#include "model/front/decode/register_writers.hpp"
#include "tests/model/front/decode/decode_fixture.hpp"

namespace decode_test {
namespace {

namespace decode = model::decode;
using model::Regs_written_tag;

constexpr std::int64_t kNone = ring::kNoRegister;

Inst_tag load_immediate(std::int64_t id, std::int64_t target) {  // li rT,7
  Inst_tag r = plain(id, 0x1000 + 4 * id);
  r.opcode = 14;
  // The target goes in at bit 21: register 5 gives 0x38a00007.
  r.image = 0x38000007 | target << 21;
  r.reg_write_A = target;
  return r;
}

Inst_tag vector_load(std::int64_t id, std::int64_t base, std::int64_t index) {  // lvx v1,rA,rB
  Inst_tag r = plain(id, 0x1000 + 4 * id);
  r.opcode = 31;
  r.opcode_ext = 103;
  r.reg_read_A = base;
  r.reg_read_B = index;
  r.reg_write_A = 801;
  return r;
}

Inst_tag add_shifted(std::int64_t id, std::int64_t target, std::int64_t base, std::int64_t immediate) {
  Inst_tag r = plain(id, 0x1000 + 4 * id);
  r.opcode = 15;
  // The mask keeps a negative immediate out of the register fields: -17 becomes 0xffef. Target 9,
  // base 2 and immediate 3 give 0x3d220003.
  r.image = 0x3c000000 | target << 21 | base << 16 | (immediate & 0xffff);
  r.reg_read_A = base;
  r.reg_write_A = target;
  return r;
}

Inst_tag doubleword_load(std::int64_t id, std::int64_t target, std::int64_t base) {  // ld rT,0(rA)
  Inst_tag r = plain(id, 0x1000 + 4 * id);
  r.opcode = 58;
  r.reg_read_A = base;
  r.reg_write_A = target;
  return r;
}

class Fusion : public DecodeTest {
 protected:
  void SetUp() override {
    DecodeTest::SetUp();
    map->fuse_any = 1;
    // With no entry taken, the first producer logged lands in entry 0, which the tests read
    // directly.
    for (auto& e : map->regs_written[0]) e.reg = kNone;
  }
  // Logs the producer, then checks the consumer; the check's answer.
  std::int64_t pair(const Inst_tag& producer, const Inst_tag& consumer) {
    // The order matters: the check looks for a producer that the log step has already put in the
    // writer table.
    log(producer);
    Inst_tag& c = u->decode_buf[0].inst[1];
    // The check works on the buffer's copy, so tests must read rewritten operands through
    // consumer(), not from the argument they passed.
    c = tr->I[consumer.id % ring::kSlots] = consumer;
    return check(c);
  }
  void log(const Inst_tag& producer) {
    Inst_tag& p = u->decode_buf[0].inst[0];
    p = tr->I[producer.id % ring::kSlots] = producer;
    point(d->inst_2, p);
    sub_call(m::ifetch_unit::log_depend_regs_ctrl);
  }
  std::int64_t check(Inst_tag& consumer) {
    point(d->inst_2, consumer);
    u->test_mode = 0;
    return sub_call(m::ifetch_unit::check_fusion_regs_ctrl);
  }
  Inst_tag& consumer() { return u->decode_buf[0].inst[1]; }
};

TEST_F(Fusion, LoadImmediateFeedingTheIndexOfTheNextVectorLoadFuses) {
  if (CORVANE_THREADS == 4) GTEST_SKIP() << "four threads never fuse";
  // Read before the pair runs, because a fusion stamps the current count on both instructions and
  // then advances it.
  const std::int64_t tag = u->f_count;
  EXPECT_EQ(pair(load_immediate(30, 5), vector_load(31, 3, 5)), 1);
  // The index operand is dropped, so the load no longer waits for register 5, while its base 3 is
  // untouched.
  EXPECT_EQ(consumer().reg_read_B, kNone);
  EXPECT_EQ(consumer().reg_read_A, 3);
  EXPECT_EQ(tr->I[30].ftag, tag);
  EXPECT_EQ(tr->I[31].ftag, tag);
  EXPECT_EQ(u->f_count, tag + 1);
  EXPECT_EQ(st->FUSION[1].count, 1);
  EXPECT_EQ(st->FUSION_NOPS[1].count, 0);
}

TEST_F(Fusion, AProducerFusesOnce) {
  if (CORVANE_THREADS == 4) GTEST_SKIP() << "four threads never fuse";
  ASSERT_EQ(pair(load_immediate(30, 5), vector_load(31, 3, 5)), 1);
  // Fusing cleared this operand. Putting it back makes the pair match again, so a refusal must
  // come from the producer being spent.
  consumer().reg_read_B = 5;
  EXPECT_EQ(check(consumer()), 0);
  EXPECT_EQ(st->FUSION[1].count, 1);
}

TEST_F(Fusion, AddShiftedFeedingTheBaseOfALoadOfTheSameRegisterFusesAndBecomesANoOp) {
  if (CORVANE_THREADS == 4) GTEST_SKIP() << "four threads never fuse";
  EXPECT_EQ(pair(add_shifted(40, 9, 2, 3), doubleword_load(41, 9, 9)), 1);
  // The load now reads the producer's own base, 2, instead of 9. Since the load also overwrites
  // register 9, the producer's result has no other reader and entry 0 is marked a no-op.
  EXPECT_EQ(consumer().reg_read_A, 2);
  EXPECT_EQ(map->regs_written[0][0].noop_sig & 1, 1);
  EXPECT_EQ(st->FUSION[0].count, 1);
  EXPECT_EQ(st->FUSION_NOPS[0].count, st->FUSION[0].count);
}

struct Apart {
  const char* name;
  Inst_tag producer, consumer;
};

TEST_F(Fusion, PairsThatDoNotFuse) {
  // The base, 9, matches the producer's target, but the load writes 8, so register 9 would stay
  // live after it.
  Inst_tag other_target = doubleword_load(41, 8, 9);
  // Each case breaks one condition of a pair that otherwise fuses. The immediates 16 and -17 sit
  // just outside the five-bit signed range, -16 to 15.
  const Apart cases[] = {
      {"an instruction between", load_immediate(30, 5), vector_load(32, 3, 5)},
      {"load immediate feeding the base only", load_immediate(30, 5), vector_load(31, 5, 4)},
      {"addis with immediate 16", add_shifted(40, 9, 2, 16), doubleword_load(41, 9, 9)},
      {"addis with immediate -17", add_shifted(40, 9, 2, -17), doubleword_load(41, 9, 9)},
      {"load whose base is not its target", add_shifted(40, 9, 2, 3), other_target},
      {"wrong-path consumer", load_immediate(800000000, 5), vector_load(800000001, 3, 5)},
  };
  for (const Apart& k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh start per case, so that writers and counts left by one pair cannot affect the next.
    SetUp();
    EXPECT_EQ(pair(k.producer, k.consumer), 0);
    EXPECT_EQ(st->FUSION[0].count + st->FUSION[1].count, 0);
  }
}

TEST_F(Fusion, FourThreadsFuseNoPairEvenWithProducerKinds) {
  if (CORVANE_THREADS != 4) GTEST_SKIP() << "four-thread rule";
  pair(load_immediate(30, 5), vector_load(31, 3, 5));
  // Marks the entry as a fusible producer by hand, so the refusal below must come from the check
  // itself and not from an unmarked entry.
  map->regs_written[0][0].valid = 1;
  EXPECT_EQ(check(consumer()), 0);
  EXPECT_EQ(consumer().reg_read_B, 5);
  EXPECT_EQ(st->FUSION[1].count, 0);
}

// A free at a decode cycle's start clears only the entries up to the table's
// reach: every entry a cycle with a fusion filled (the producers, the
// consumer's retired entry) lies within it.
TEST_F(Fusion, AFreeLeavesEveryEntryOfACycleWithAFusionFree) {
  if (CORVANE_THREADS == 4) GTEST_SKIP() << "four threads never fuse";
  // Taken once and reused: end() follows the table as the sub-calls below fill it.
  const decode::Writers w = decode::writers_of(*map, 0);
  decode::free_writers(w);
  EXPECT_EQ(w.end(), 0);
  log(add_shifted(38, 7, 2, 3));
  log(add_shifted(39, 8, 2, 3));
  ASSERT_EQ(pair(add_shifted(40, 9, 2, 3), doubleword_load(41, 9, 9)), 1);
  // The producers 38, 39 and 40 take entries 0 to 2 and the consumer takes entry 3. The fused
  // pair's entries are both retired, yet the reach must still count them, hence 4.
  EXPECT_EQ(map->regs_written[0][2].reg, decode::kRetiredEntry);
  EXPECT_EQ(map->regs_written[0][3].reg, decode::kRetiredEntry);
  EXPECT_EQ(w.end(), 4);
  decode::free_writers(w);
  EXPECT_EQ(w.end(), 0);
  EXPECT_TRUE(decode::writers_free(w.table, decode::kWriterEntries));
  for (const Regs_written_tag& e : map->regs_written[0]) {
    EXPECT_EQ(e.reg, decode::kFreeEntry);
    // A sum of zero shows that the flags were cleared as well as the register, so a reused entry
    // inherits no fusion state.
    EXPECT_EQ(e.valid + e.noop_sig + e.test_only, 0);
  }
  EXPECT_EQ(map->regs_written[0][2].iid, 40);  // ids stay
}

// Decode cycles of the real decode step: the table is cleared at the start of
// each of the thread's decode cycles.
TEST_F(Fusion, APairFusesOnlyWithinOneDecodeCycle) {
  if (CORVANE_THREADS == 4) GTEST_SKIP() << "four threads never fuse";
  for (const bool split : {false, true}) {
    SCOPED_TRACE(split ? "split" : "together");
    SetUp();
    // Read before any decode cycle, since each one moves the clock on.
    const auto t = pass_cycle();
    // Both addresses select slot 7, so each buffer holds a single instruction and the pair
    // straddles two buffers.
    fetch_group(0, 0x101c, {load_immediate(30, 5)}, t);
    // When split, the load becomes valid one cycle later and is decoded after the table was
    // cleared. It then keeps index register 5 and nothing is counted.
    fetch_group(1, 0x103c, {vector_load(31, 3, 5)}, split ? t + 1 : t);
    decode_cycle();
    // Run in both cases, so that two instructions are dispatched whether or not they shared a
    // cycle.
    decode_cycle();
    ASSERT_EQ(seen().dispatched.size(), 2U);
    EXPECT_EQ(seen().dispatched[1].reg_read_B, split ? 5 : kNone);
    EXPECT_EQ(st->FUSION[1].count, split ? 0 : 1);
  }
}

}  // namespace
}  // namespace decode_test
