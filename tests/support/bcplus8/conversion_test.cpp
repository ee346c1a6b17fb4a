/*
 * Checks how a conditional branch over one or two instructions is turned into records that depend
 * on the condition, with the skipped instructions looked up in a side file. For a taken branch the
 * inspection puts the skipped work into the ring right behind the branch. For one not taken it
 * leaves forwarding state in the reader, which the following records use up, so those tests must
 * inspect the branch first and its successors after it on the same reader. DefaultConversion goes
 * through inspect_bc_plus8 and CoskConversion through inspect_bc_plus8_cosk, which also handles a
 * skip of 12 bytes.
 */
#include "bcplus8_fixture.hpp"

namespace {

using rewrite::kNoRegister;

constexpr std::uint32_t kMoveR3R5 = 0x60A30000;   // ori r3,r5,0
constexpr std::uint32_t kAddR3R4R5 = 0x7C642A14;  // add r3,r4,r5
constexpr std::uint32_t kStwR5 = 0x90A30008;      // stw r5,8(r3)

class DefaultConversion : public Bcplus8Fixture {
 protected:
  void SetUp() override {
    Bcplus8Fixture::SetUp();
    use_side_file("default");
    // The capture stays open for the whole test body and TearDown() closes it. The side file is
    // opened during inspection, so its messages land here too.
    testing::internal::CaptureStderr();
  }
  void TearDown() override { output_ = testing::internal::GetCapturedStderr(); }
  int inspect(model::Inst_tag& r) { return inspect_bc_plus8(&reader(), &r); }
  std::string output_;
};

TEST_F(DefaultConversion, TakenMoveInsertsOneRecord) {
  model::Inst_tag& b = branch(0x1000, true);
  EXPECT_EQ(inspect(b), 1);
  EXPECT_EQ(b.bcp8, 10);
  EXPECT_EQ(b.br_type, 0);
  EXPECT_EQ(b.val2, 1);
  EXPECT_EQ(b.val1, 0);  // bcp8_convert_by_bht 15 keeps val1
  EXPECT_EQ(b.slot_0_op, 1);
  const model::Inst_tag& m = at(11);
  EXPECT_EQ(m.id, 11);
  // The inserted record takes the address of the skipped instruction, branch plus 4.
  EXPECT_EQ(m.iaddr, 0x1004);
  EXPECT_EQ(m.image, kMoveR3R5);
  EXPECT_EQ(m.reg_read_A, 5);
  EXPECT_EQ(m.reg_read_B, 202);
  // The old r3 is a source as well as the target, because r3 must keep its value when the
  // condition suppresses the move.
  EXPECT_EQ(m.reg_read_C, 3);
  EXPECT_EQ(m.reg_write_A, 3);
  EXPECT_EQ(m.bcp8, 1);
  // The branch jumped over this instruction, so it gets no architected number of its own and
  // shares the branch's 7.
  EXPECT_EQ(m.arch_id, 7);
  // The indexes are kind, type and outcome. Type 0 gathers all types; outcome 0 counts inspected
  // branches and 1 converted ones, while 2, 3 and 4 under type 0 count an entry with image 0, a
  // missing entry and a block end.
  EXPECT_EQ(count(0, 0, 0), 1);
  EXPECT_EQ(count(0, 0, 1), 1);
  EXPECT_EQ(count(0, 1, 0), 1);
  EXPECT_EQ(count(0, 1, 1), 1);
}

TEST_F(DefaultConversion, NotTakenMoveRewritesTheSuccessor) {
  // A not-taken branch answers 10 when it inserts nothing and 11 when it inserts the compute
  // record.
  EXPECT_EQ(inspect(branch(0x1000, false)), 10);
  EXPECT_EQ(reader().copy_regs_forward_type, 1);
  model::Inst_tag& next = record(11, 0x1004, 0x12345678);  // taken whatever it holds
  next.reg_read_A = 5;
  EXPECT_EQ(inspect(next), 4);
  EXPECT_EQ(next.reg_read_A, 5);
  EXPECT_EQ(next.reg_read_B, 202);
  EXPECT_EQ(next.reg_read_C, 3);
  EXPECT_EQ(next.bcp8, 1);
  EXPECT_EQ(reader().copy_regs_forward_type, 0);
  EXPECT_EQ(reader().copy_regs_forward[0].count, 0);
  EXPECT_EQ(count(0, 0, 0), 1);  // the successor is not counted as inspected
}

TEST_F(DefaultConversion, TakenClass4OperationInsertsComputeAndSelect) {
  model::Inst_tag& b = branch(0x1010, true);
  EXPECT_EQ(inspect(b), 2);
  const model::Inst_tag& c = at(11);
  const model::Inst_tag& s = at(12);
  EXPECT_EQ(c.id, 11);
  EXPECT_EQ(c.iaddr, 0x1014);
  // The real address is the branch's own, although iaddr moved on by 4.
  EXPECT_EQ(c.raddr_a, b.raddr_a);
  EXPECT_EQ(c.reg_read_A, 4);
  EXPECT_EQ(c.reg_read_B, 5);
  EXPECT_EQ(c.reg_read_C, kNoRegister);
  // The sum goes to register 33 instead of r3. The select record then picks between the old r3 and
  // 33 by condition field 202, so r3 is written once.
  EXPECT_EQ(c.reg_write_A, 33);
  EXPECT_EQ((c.etype >> 28) & 15, 4);
  EXPECT_EQ(c.issue_flag, 0x20000);
  EXPECT_EQ(c.bcp8, 4);
  EXPECT_EQ(c.expand_seq, 1);
  EXPECT_EQ(c.expand_max, 2);
  EXPECT_EQ(s.id, 12);
  EXPECT_EQ(s.iaddr, 0x1014);
  EXPECT_EQ(s.reg_read_A, 3);
  EXPECT_EQ(s.reg_read_B, 202);
  EXPECT_EQ(s.reg_read_C, 33);
  EXPECT_EQ(s.reg_write_A, 3);
  EXPECT_EQ(s.expand_seq, 2);
  EXPECT_EQ(s.bcp8, 4);
}

TEST_F(DefaultConversion, NotTakenClass4OperationInsertsComputeAndWaits) {
  EXPECT_EQ(inspect(branch(0x1010, false)), 11);
  // On this path the instruction really executes, so it has number 8, the one after the branch.
  EXPECT_EQ(at(11).arch_id, 8);
  EXPECT_EQ(at(11).issue_flag, 0);
  // The real add arrives with id 12 because the inserted compute record took 11; inspection turns
  // it into the select.
  model::Inst_tag& next = record(12, 0x1014, kAddR3R4R5);
  next.reg_write_A = 3;
  EXPECT_EQ(inspect(next), 4);
  EXPECT_EQ(next.reg_read_A, 3);
  EXPECT_EQ(next.reg_read_B, 202);
  EXPECT_EQ(next.reg_read_C, 33);
  EXPECT_EQ(next.expand_type, 2);
  EXPECT_EQ(next.expand_seq, 2);
  EXPECT_EQ(next.expand_max, 2);
}

TEST_F(DefaultConversion, StoresAndRefusals) {
  model::Inst_tag& store = branch(0x1040, true);
  EXPECT_EQ(inspect(store), 2);
  EXPECT_EQ(at(12).access, 2);

  // Every branch() call refills the slot of id 10, so store and sync name the same record. Check a
  // branch before building the next one.
  model::Inst_tag& sync = branch(0x1100, true);  // not convertible: stays a branch
  EXPECT_EQ(inspect(sync), 0);
  EXPECT_EQ(sync.bcp8, 11);
  EXPECT_EQ(sync.br_type, 3);
  EXPECT_EQ(count(0, 10, 0), 1);

  EXPECT_EQ(inspect(branch(0x2000, true)), -1);  // not in the table
  EXPECT_EQ(count(0, 0, 3), 1);
  EXPECT_EQ(inspect(branch(0x1200, true)), -1);  // entry with image 0
  EXPECT_EQ(count(0, 0, 2), 1);

  model::Inst_tag& counting = branch(0x1000, true);
  counting.reg_read_B = 301;  // decrements the count register
  EXPECT_EQ(inspect(counting), 0);

  model::Inst_tag& far = branch(0x1000, true);
  // The image still encodes a skip of 8; the changed target address alone causes the refusal.
  far.target_addr = 0x2000;
  EXPECT_EQ(inspect(far), 0);
}

TEST_F(DefaultConversion, BlockEnds) {
  // 0x105c is the last word of a 32-byte block, so the skipped instruction at 0x1060 lies in the
  // next one. The same holds for 0x107c.
  EXPECT_EQ(inspect(branch(0x105c, true)), 0);  // bc_plus8_at_sect_end 0
  EXPECT_EQ(count(0, 0, 4), 1);
  kernel::run_parameters.bc_plus8_at_sect_end = 1;
  kernel::run_parameters.bcp8_convert_by_bht = 4;
  EXPECT_EQ(inspect(branch(0x105c, true)), 1);  // a move is converted
  EXPECT_EQ(inspect(branch(0x107c, true)), 0);  // a store is refused
  EXPECT_EQ(count(0, 0, 4), 2);
}

TEST_F(DefaultConversion, TypeOffStaysABranch) {
  kernel::run_parameters.bc_plus8 = 1;
  kernel::run_parameters.bc_plus8_nt = 3;
  model::Inst_tag& store = branch(0x1040, true);
  EXPECT_EQ(inspect(store), 0);
  // A type that is switched off gets its own mark, 13, apart from 11 for an instruction that
  // cannot be converted, and is still counted under its type.
  EXPECT_EQ(store.bcp8, 13);
  EXPECT_EQ(store.br_type, 3);
  EXPECT_EQ(count(0, 6, 0), 1);
}

TEST_F(DefaultConversion, FileMessages) {
  inspect(branch(0x1000, true));
  // Called by hand to end the capture and fill output_. The framework calls TearDown() again
  // afterwards, so the test must open a new capture before it returns.
  TearDown();
  EXPECT_NE(output_.find("Looking for " CORVANE_TESTDATA "/support/bcplus8/default.bcp8\n"), std::string::npos);
  EXPECT_NE(output_.find(" number of entries 7 \n"), std::string::npos);
  EXPECT_NE(output_.find(" finished bcp8_file \n"), std::string::npos);
  testing::internal::CaptureStderr();
}

class CoskConversion : public Bcplus8Fixture {
 protected:
  void SetUp() override {
    Bcplus8Fixture::SetUp();
    // With 3 both tables are in use; with 2 a branch over 8 bytes is not looked up.
    kernel::run_parameters.bc_plus8_cosk = 3;
    use_side_file("cosk");
    testing::internal::CaptureStderr();
  }
  void TearDown() override { output_ = testing::internal::GetCapturedStderr(); }
  int inspect(model::Inst_tag& r, int sources = 0) { return inspect_bc_plus8_cosk(&reader(), &r, sources); }
  std::string output_;
};

TEST_F(CoskConversion, TakenBc12OverAMoveAndAStoreInsertsThree) {
  model::Inst_tag& b = branch(0x1040, true, 12);
  // The move at 0x1044 yields one record and the store at 0x1048 yields two with the same address,
  // so ids 11 to 13 are taken.
  EXPECT_EQ(inspect(b), 3);
  EXPECT_EQ(at(11).id, 11);
  EXPECT_EQ(at(11).iaddr, 0x1044);
  EXPECT_EQ(at(11).bcp8, 1);
  EXPECT_EQ(at(12).id, 12);
  EXPECT_EQ(at(12).iaddr, 0x1048);
  EXPECT_EQ(at(13).id, 13);
  EXPECT_EQ(at(13).iaddr, 0x1048);
  EXPECT_EQ(at(13).access, 2);
  EXPECT_EQ(b.val2, 6);  // the last position's type
  // For kind 1 the last index is the position behind the branch: the move is at 0, the store at 1.
  EXPECT_EQ(count(1, 1, 0), 1);
  EXPECT_EQ(count(1, 6, 1), 1);
}

TEST_F(CoskConversion, Bc12WithANonConvertiblePositionConvertsNothing) {
  model::Inst_tag& b = branch(0x10c0, true, 12);
  EXPECT_EQ(inspect(b), 0);
  EXPECT_EQ(count(1, 10, 0), 1);
  EXPECT_EQ(count(1, 10, 1), 1);
  EXPECT_EQ(b.br_type, 3);
  // The ring starts zeroed, so id 0 shows that nothing was inserted.
  EXPECT_EQ(at(11).id, 0);
}

TEST_F(CoskConversion, NotTakenAddRewritesTheSuccessor) {
  // This function returns 0 here instead of 10, so the pending conversion shows only in the
  // reader's forwarding state.
  EXPECT_EQ(inspect(branch(0x1080, false)), 0);
  EXPECT_EQ(reader().copy_regs_forward_type, 4);
  model::Inst_tag& next = record(11, 0x1084, kAddR3R4R5);
  next.reg_read_A = 4;
  next.reg_read_B = 5;
  next.reg_write_A = 3;
  // Two sources are in use, r4 in A and r5 in B, so the condition and the old r3 go to C and D.
  // The move in the next test passes 0 and gets them in B and C.
  EXPECT_EQ(inspect(next, 2), 0);
  EXPECT_EQ(next.reg_read_C, 202);
  EXPECT_EQ(next.reg_read_D, 3);
  EXPECT_EQ(next.bcp8, 4);
  EXPECT_EQ(reader().copy_regs_forward_type, 0);
}

TEST_F(CoskConversion, NotTakenStoreRewritesOnlyTheFirstMember) {
  EXPECT_EQ(inspect(branch(0x1040, false, 12)), 0);
  model::Inst_tag& move = record(11, 0x1044, kMoveR3R5);
  move.reg_write_A = 3;
  inspect(move);
  EXPECT_EQ(move.reg_read_B, 202);
  EXPECT_EQ(move.reg_read_C, 3);
  // One of the two positions is used up; the forwarding now waits for the store.
  EXPECT_EQ(reader().sub_index_forward, 1);
  model::Inst_tag& address = record(12, 0x1048, kStwR5);
  // The store reaches the inspection as two records of one instruction. The condition goes to the
  // first, and the forwarding is over once the second has passed.
  address.expand_seq = 1;
  address.expand_max = 2;
  inspect(address);
  EXPECT_EQ(address.reg_read_B, 202);
  EXPECT_EQ(address.bcp8, 6);
  model::Inst_tag& data = record(13, 0x1048, kStwR5);
  data.expand_seq = 2;
  data.expand_max = 2;
  inspect(data);
  EXPECT_EQ(data.reg_read_B, kNoRegister);
  EXPECT_EQ(reader().copy_regs_forward_type, 0);
}

TEST_F(CoskConversion, SuccessorWithAnotherImageIsLeftAlone) {
  inspect(branch(0x1000, false));
  model::Inst_tag& next = record(11, 0x1004, kAddR3R4R5);
  EXPECT_EQ(inspect(next), 0);
  EXPECT_EQ(next.bcp8, 0);
  // A mismatch also ends the forwarding, so a later record cannot pick it up.
  EXPECT_EQ(reader().copy_regs_forward_type, 0);
  TearDown();
  EXPECT_NE(output_.find("8 disc id 11 forward_type 1 index 0 inst 7c642a14 image 60a30000 \n"), std::string::npos);
  testing::internal::CaptureStderr();
}

TEST_F(CoskConversion, OnlyBc12Table) {
  kernel::run_parameters.bc_plus8_cosk = 2;
  EXPECT_EQ(inspect(branch(0x1000, true)), 0);
  EXPECT_EQ(count(0, 0, 0), 0);
}

TEST_F(CoskConversion, LegalityByMask) {
  // The results are the type numbers that also appear in bcp8 and in the statistics; 0 means not
  // convertible.
  EXPECT_EQ(bcplus8::check_legal_inst(kAddR3R4R5), 4);
  EXPECT_EQ(bcplus8::check_legal_inst(kStwR5), 6);
  EXPECT_EQ(bcplus8::check_legal_inst(kMoveR3R5), 1);
  EXPECT_EQ(bcplus8::check_legal_inst(0x7C0004AC), 0);  // sync
  kernel::run_parameters.bc_plus8 = 13;                 // without bit 2
  EXPECT_EQ(bcplus8::check_legal_inst(kAddR3R4R5), 0);
}

}  // namespace
