/*
 * Checks the records that are put into a thread's ring beside those read from the trace. The
 * branch and touch insertions take over the slot at the tail and move its record one place on,
 * whereas convert_store rewrites the branch in place and adds the store's two operations behind
 * it. The fixture sets the tail count, the count of architected instructions and the next
 * addresses, from which an inserted record gets its ids and addresses. The last test checks the
 * classifiers of instruction words on their own.
 */
#include <cstring>

#include "ring_fixture.hpp"
#include "support/rewrite/inline_text.hpp"

namespace {

// The slot passed to an insertion has to be the one at tail_count, so tests put their record at 10
// or move the count first.
class Insertions : public RingFixture {
 protected:
  void SetUp() override {
    RingFixture::SetUp();
    model::trace_read& r = reader();
    r.tail_count = 10;
    r.tail_arch_count = 7;
    r.next_iaddr = 0x2000;
    r.next_iaddr_b = 0xB;
    r.next_raddr_a = 0x9000;
  }
};

TEST_F(Insertions, BranchMidTrace) {
  model::Inst_tag& r = put(10, 0x5000);
  r.reg_read_A = 3;
  r.br_confidence = 1;  // the first record after a partition switch
  r.image = 0x7C000000;
  // r refers to the slot, not to the record: after the call it names the inserted branch, and the
  // old record is found at 11.
  EXPECT_EQ(insert_branch(&r, &reader()), 1);
  const model::Inst_tag& moved = at(11);
  EXPECT_EQ(moved.iaddr, 0x5000);
  EXPECT_EQ(moved.reg_read_A, 3);
  EXPECT_EQ(moved.br_confidence, 0);
  EXPECT_EQ(moved.image, 0x7C000000);
  // Opcode 18 in the top six bits, the Power branch: 18 << 26 is 0x48000000.
  EXPECT_EQ(r.image, 0x48000000);
  EXPECT_EQ(r.opcode, 18);
  EXPECT_EQ(r.target_addr, 0x5000);
  EXPECT_EQ(r.iaddr, 0x2000);
  EXPECT_EQ(r.iaddr_b, 0xB);
  EXPECT_EQ(r.raddr_a, 0x9000);
  EXPECT_EQ(r.id, 10);
  // The inserted branch counts as an architected instruction, so tail_arch_count goes from 7 to 8
  // and the branch takes the new value.
  EXPECT_EQ(r.arch_id, 8);
  EXPECT_EQ(reader().tail_arch_count, 8);
  EXPECT_EQ(r.br_type, 2);
  EXPECT_EQ(r.actually_taken, 1);
  EXPECT_EQ(r.etype, 0x10000000);
  EXPECT_EQ(r.lpar_id, 100);
  EXPECT_EQ(r.trace, 1);
  EXPECT_EQ(r.reg_read_A, rewrite::kNoRegister);
  EXPECT_STREQ(rewrite::inline_text(r).c_str(), "insert");
  EXPECT_STREQ(rewrite::name_text(r), "insert");
  EXPECT_EQ(stat_->inserted_branches[1].count, 1);
  // Indexed by thread 1 and the branch's arch_id 8.
  EXPECT_EQ(stat_->cmpl_trace_info[1][8].br_wrong, 2);
  EXPECT_EQ(reader().tail_count, 10);  // the feed advances it
}

TEST_F(Insertions, BranchAtTheEndOfTheTrace) {
  reader().end_of_trace = 1;
  model::Inst_tag& r = put(10);
  r.image = 0x12345678;
  insert_branch(&r, &reader());
  // With no next record to lead to, the target is all ones unless ifetch_at_end_same_page makes it
  // the thread's next address, as below.
  EXPECT_EQ(r.target_addr, 0xFFFFFFFF);
  EXPECT_EQ(r.image, 0x12345678);  // left as it stands
  EXPECT_EQ(at(11).id, 11);
  EXPECT_EQ(at(11).arch_id, 8);
  EXPECT_EQ(r.arch_id, 8);

  kernel::run_parameters.ifetch_at_end_same_page = 1;
  reader().tail_count = 12;
  model::Inst_tag& last = put(12);
  insert_branch(&last, &reader());
  EXPECT_EQ(last.target_addr, 0x2000);
}

// The slot at the end holds no record read for the thread: the branch takes
// the thread's own groups, whatever the stale slot held (0 in a first lap of
// the ring, which would send a group-1 thread's branch through group 0).
TEST_F(Insertions, BranchAtTheEndOfTheTraceTakesItsThreadsGroups) {
  struct Case {
    std::int64_t thread;
    std::int32_t rule, threads;
    std::int64_t stale, group;
  };
  const Case cases[] = {
      {1, 1, 2, 0, 1},  // two threads: the upper half is group 1
      {0, 1, 2, 1, 0},
      {3, 2, 8, 0, 1},  // eight threads: odd threads are group 1
      {6, 2, 8, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "thread " << c.thread << " of " << c.threads);
    kernel::RunParameters& p = kernel::run_parameters;
    p.trace_grup_alg = p.trace_grup_alg_ifu = p.trace_grup_alg_vsx = c.rule;
    p.gps_number_of_traces = c.threads;
    reader().trace_number = c.thread;
    reader().end_of_trace = 1;
    model::Inst_tag& r = put(10);
    r.trace = 0;
    // The stale group is the opposite of the expected one in each case, so a branch that kept the
    // slot's value would fail.
    r.trace_grup = r.trace_grup_ifu = r.trace_grup_vsx = c.stale;
    insert_branch(&r, &reader());
    EXPECT_EQ(r.trace, c.thread);
    EXPECT_EQ(r.trace_grup, c.group);
    EXPECT_EQ(r.trace_grup_ifu, c.group);
    EXPECT_EQ(r.trace_grup_vsx, c.group);
  }
}

TEST_F(Insertions, BranchAfterAPendingPair) {
  // Member 1 of 2 whose partner has not arrived. Its bcp8 of 4 equals the reader's
  // copy_regs_forward_type, which is how the insertion finds it.
  model::Inst_tag& first = put(9);
  first.expand_seq = 1;
  first.expand_max = 2;
  first.expand_type = 3;
  first.bcp8 = 4;
  reader().copy_regs_forward_type = 4;
  model::Inst_tag& r = put(10, 0x5000);
  testing::internal::CaptureStderr();
  insert_branch(&r, &reader());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), " found !! id 9 bcp8 4 \n");
  // The branch takes the partner's place, so the first record becomes a complete group of one and
  // the pending type is cleared.
  EXPECT_EQ(first.expand_max, 1);
  EXPECT_EQ(first.expand_type, 0);
  // One instruction past the next address 0x2000.
  EXPECT_EQ(r.iaddr, 0x2004);
  EXPECT_EQ(reader().copy_regs_forward_type, 0);
}

TEST_F(Insertions, TouchBeforeLoadAndReserve) {
  kernel::run_parameters.lwarx_in_slot_0 = 1;
  model::Inst_tag& r = put(10, 0x5000);
  r.lwarx = 2;
  r.reg_read_A = 4;
  r.serialize = 1;
  r.flags = 7;
  EXPECT_EQ(insert_touch_lwarx(&r, &reader()), 1);
  EXPECT_EQ(at(11).lwarx, 2);
  EXPECT_EQ(at(11).reg_read_A, 4);
  // The touch is marked 1 and the real operation keeps its 2. The touch has no registers,
  // serialization or flags of its own, and opens a group of two with the operation behind it.
  EXPECT_EQ(r.lwarx, 1);
  EXPECT_EQ(r.serialize, 0);
  EXPECT_EQ(r.flags, 0);
  EXPECT_EQ(r.reg_read_A, rewrite::kNoRegister);
  EXPECT_EQ(r.arch_id, 8);
  EXPECT_EQ(r.id, 10);
  EXPECT_EQ(r.expand_type, 2);
  EXPECT_EQ(r.expand_seq, 1);
  EXPECT_EQ(r.expand_max, 2);
  EXPECT_EQ(r.slot_0_op, 1);
}

TEST_F(Insertions, StoreOperationsBehindABranch) {
  model::Inst_tag& branch = put(10, 0x5000);
  branch.raddr_a = 0x9000;
  branch.reg_read_A = 202;
  branch.arch_id = 7;
  branch.trace = 1;
  branch.actually_taken = 1;
  const std::uint32_t stw = 36u << 26 | 5u << 21 | 3u << 16 | 8;  // stw r5,8(r3)
  // Returns the number of records added: the store is split into an address operation at 11 and a
  // data operation at 12, both in the branch's group and under its arch_id.
  EXPECT_EQ(convert_store(&reader(), &branch, stw, 6, 0, 1), 2);
  EXPECT_EQ(branch.bcp8, 10);
  EXPECT_EQ(branch.br_type, 0);
  EXPECT_EQ(branch.val2, 6);
  EXPECT_EQ(branch.val1, 0);  // bit 4 of bcp8_convert_by_bht (default 15) keeps it
  EXPECT_EQ(branch.slot_0_op, 1);
  const model::Inst_tag& address = at(11);
  const model::Inst_tag& data = at(12);
  EXPECT_EQ(address.id, 11);
  EXPECT_EQ(data.id, 12);
  // The store sits one instruction after the branch, so both addresses are the branch's plus 4.
  EXPECT_EQ(address.iaddr, 0x5004);
  EXPECT_EQ(data.raddr_a, 0x9004);
  EXPECT_EQ(address.etype, 0x80001020);
  EXPECT_EQ(data.etype, 0x40000100);
  EXPECT_EQ(address.issue_flag, 0x20000);
  EXPECT_EQ(data.issue_flag, 0);
  EXPECT_EQ(address.reg_read_A, 3);
  // Only the address operation also reads the branch's source 202, which makes the store wait for
  // the condition the branch tested.
  EXPECT_EQ(address.reg_read_B, 202);
  EXPECT_EQ(data.reg_read_A, 5);
  EXPECT_EQ(data.reg_read_B, rewrite::kNoRegister);
  EXPECT_EQ(address.bcp8, 6);
  EXPECT_EQ(data.access, 2);
  EXPECT_EQ(address.opcode, 36);
  EXPECT_EQ(address.opcode_ext, 9999);
  EXPECT_EQ(address.expand_seq, 1);
  EXPECT_EQ(data.expand_seq, 2);
  EXPECT_EQ(data.arch_id, 7);

  // put() leaves actually_taken at 0, and for this branch no store operations are made.
  model::Inst_tag& not_taken = put(20, 0x6000);
  kernel::run_parameters.bcp8_convert_by_bht = 0;
  EXPECT_EQ(convert_store(&reader(), &not_taken, stw, 6, 0, 1), 0);
  EXPECT_EQ(not_taken.val1, 6);
  EXPECT_EQ(at(21).id, 0);  // nothing added
}

// A word is the primary opcode in the top six bits plus an extended opcode, which sits above the
// lowest bit for opcode 31 and in the low two bits for 58 and 62. Hence 58 with 3 is split and 58
// with 2 is not. Forms counted as multiple are also micro, but 56 and 62 with 2 are micro only.
TEST(CheckMicro, Forms) {
  struct Case {
    std::uint32_t word;
    int micro, multiple;
  };
  const Case cases[] = {
      {31u << 26 | 533u << 1, 1, 1}, {31u << 26 | 534u << 1, 0, 0}, {46u << 26, 1, 1}, {56u << 26, 1, 0},
      {58u << 26 | 3, 1, 1},         {58u << 26 | 2, 0, 0},         {62u << 26 | 2, 1, 0}, {62u << 26 | 3, 1, 1},
      {63u << 26 | 3, 0, 0},         {30u << 26, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_micro(c.word), c.micro) << std::hex << c.word;
    EXPECT_EQ(check_micro_multiple(c.word), c.multiple) << std::hex << c.word;
  }
}

}  // namespace
