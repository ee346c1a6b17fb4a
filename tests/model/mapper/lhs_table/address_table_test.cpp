// The mapper's load-hit-store table by address form: the decode of the
// three forms, a claim that counts and writes nothing, a lookup that always
// misses, and the store-queue deadlock test.
#include <string>

#include "model/common/operation.hpp"
#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

// The decoded fields are checked through the debug lines, so SetUp turns these on with a window
// wide enough for every cycle used here. A test that wants silence narrows the window itself.
class AddressTable : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    out->shl_debug = 1;
    out->scroll_begin2 = 0;
    out->scroll_end2 = 1000000;
  }

  // The operation's lines of a claim and of a lookup in cycle `cycle`.
  std::string lines_at(std::int64_t cycle, model::inst* op) {
    // Both methods run on the same operation in one cycle, the claim first, so the returned text
    // holds the lines of both.
    testing::internal::CaptureStderr();
    calls_at(cycle, {m::mapper::log_lhs_table_inst, m::mapper::check_lhs_table_inst}, {op});
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(AddressTable, TheAddressFormsDecodeFromTheInstructionWord) {
  struct Row {
    const char* name;
    std::int64_t opcode, image;
    const char* decoded;  // form, registers and displacement as the lines print them
  };
  // Each image has the opcode from bit 26 up, RA at bit 16 and RB at bit 11. The X-form row sets
  // all eleven low bits and must still show displacement 0. In the DS-form row 0x1237 loses its
  // two low bits and becomes 0x1234, which is 4660. The last two rows sit on either side of
  // 0x8000, where a signed reading would give -32768.
  const Row rows[] = {
      {"X-form: the low bits give no displacement", 31, (31 << 26) | (3 << 16) | (4 << 11) | 0x7ff,
       "form 1 RA 3 RB 4 disp 0"},
      {"DS-form: the two low bits cleared", 62, (62 << 26) | (1 << 16) | 0x1237,
       "form 2 RA 1 RB 0 disp 4660"},
      {"D-form: 0x8000 stays unsigned", 36, (36 << 26) | (7 << 16) | 0x8000, "form 0 RA 7 RB 0 disp 32768"},
      {"D-form: just below the sign bit", 36, (36 << 26) | (7 << 16) | 0x7fff, "form 0 RA 7 RB 0 disp 32767"},
  };
  std::int64_t cycle = 20;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    model::inst* op = new_op();
    op->opcode = r.opcode;
    op->image = r.image;
    op->addr = 0x2000;
    // The end address is inclusive: 0x2000 to 0x2007 makes the 8 bytes that the claim line prints.
    op->addr_end = 0x2007;
    // The claim line has two spaces after the trace and the lookup line has one; the search is for
    // the exact text.
    const std::string claim = "Claim lhs_table[0] by id 100 trace 0  " + std::string(r.decoded) + " bytes 8 at ";
    const std::string lookup = "Load id 100 trace 0 " + std::string(r.decoded) + " missed lhs_table at ";
    const std::string text = lines_at(cycle, op);
    EXPECT_NE(text.find(claim + std::to_string(cycle)), std::string::npos) << text;
    EXPECT_NE(text.find(lookup + std::to_string(cycle)), std::string::npos) << text;
    cycle += 5;
  }
}

TEST_F(AddressTable, TheLinesPrintTheLowThirtyTwoBitsOfAnIdAsASignedNumber) {
  model::inst* op = new_op();
  // The low 32 bits of this id are all ones, which reads as -1 when signed; the full value would
  // print as 8589934591.
  op->id = 0x1ffffffffLL;
  op->opcode = 36;
  op->addr_end = op->addr;
  const std::string text = lines_at(20, op);
  EXPECT_NE(text.find("Claim lhs_table[0] by id -1 trace 0 "), std::string::npos) << text;
  EXPECT_NE(text.find("Load id -1 trace 0 "), std::string::npos) << text;
}

TEST_F(AddressTable, AClaimCountsInItsThreadAndTheTotalsRowAndWritesNoEntry) {
  model::inst* first = new_op();
  model::inst* second = new_op();
  // With one thread both claims fall in row 0, which then counts 2. With more, rows 0 and 1 count
  // 1 each, while the totals row shows 2 in either build.
  second->trace = CORVANE_THREADS > 1 ? 1 : 0;
  EXPECT_EQ(call_each_at(20, m::mapper::log_lhs_table_inst, {first, second}), (std::vector<std::int64_t>{1, 1}));
  const std::int64_t totals = model::all_threads_row();
  EXPECT_EQ(out->LHS_TABLE[totals][0].count, 2);
  EXPECT_EQ(out->LHS_TABLE[0][0].count, CORVANE_THREADS > 1 ? 1 : 2);
  EXPECT_EQ(out->LHS_TABLE[second->trace][0].count, CORVANE_THREADS > 1 ? 1 : 2);
  // The index is where the next entry would go; two claims have left it at 0.
  EXPECT_EQ(map->lhs_table_index, 0);
}

TEST_F(AddressTable, TheLookupAlwaysMissesAndTheAdjustStepAnswersTrue) {
  model::inst* load = new_op();
  // A nonzero value is planted so that its clearing by the two steps can be seen.
  load->follow_store_id = 77;
  // Another operation claims a cycle earlier, so the lookup is tried after a claim and not just on
  // an untouched table.
  EXPECT_EQ(call_at(20, m::mapper::log_lhs_table_inst, new_op()), 1);
  EXPECT_EQ(calls_at(21, {m::mapper::check_lhs_table_inst, m::mapper::adjust_lhs_table_inst}, {load}),
            (std::vector<std::int64_t>{1, 1}));
  EXPECT_EQ(load->follow_store_id, 0);
}

TEST_F(AddressTable, TheStoreQueueBlocksFromFortyEntries) {
  auto* l1 = instance<model::L1Dcache>("L1D");
  model::inst* op = new_op();
  std::int64_t cycle = 20;
  // The limit is inclusive: 39 does not block, 40 and 41 do. The count found is also left in the
  // operation's x, blocked or not.
  for (const std::int64_t used : {39, 40, 41}) {
    l1->store_q_used = used;
    EXPECT_EQ(call_at(cycle++, m::mapper::check_block_store_deadlock_inst, op), used >= 40 ? 1 : 0) << used;
    EXPECT_EQ(op->x, used);
  }
}

TEST_F(AddressTable, NoLinesOutsideThePrintWindow) {
  // The debug switch is still on from SetUp, so only the window, closed before cycle 20, keeps the
  // lines away.
  out->scroll_end2 = 10;
  model::inst* op = new_op();
  EXPECT_EQ(lines_at(20, op), "");
}

}  // namespace
}  // namespace operands_test
