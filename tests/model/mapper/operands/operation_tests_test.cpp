// Two operation tests no method calls: the fixed-point compare test and the
// histograms of add-immediate values.
#include <cstdint>
#include <vector>

#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

class OperationTests : public OperandsTest {};

// The counts of one histogram row.
template <class Row>
std::vector<std::int64_t> counts(const Row& row) {
  std::vector<std::int64_t> c;
  for (const auto& bucket : row) c.push_back(bucket.count);
  return c;
}

TEST_F(OperationTests, ComparesAreTheImmediateAndRegisterForms) {
  struct Row {
    std::int64_t opcode, extended;
    bool compare;
  };
  // With opcode 31 the extended code decides: 0, 32, 64 and 508 are compares, 40 is not.
  const Row rows[] = {{11, 0, true}, {10, 0, true},   {31, 0, true},   {31, 32, true},  {31, 508, true},
                      {31, 64, true}, {31, 40, false}, {14, 0, false}, {12, 0, false}};
  model::inst* op = new_op();
  // Each call takes a cycle of its own, because the fixture cannot go back to one that has run.
  std::int64_t cycle = 1;
  for (const Row& r : rows) {
    op->opcode = r.opcode;
    op->opcode_ext = r.extended;
    EXPECT_EQ(call_at(cycle++, m::mapper::check_if_compare_inst, op), r.compare) << r.opcode << "/" << r.extended;
  }
}

TEST_F(OperationTests, AddImmediatesCountInTheirThreadsHistogramBuckets) {
  struct Row {
    std::int16_t immediate;
    int bucket;  // -1: counted nowhere
  };
  // From -16 to -1 the bucket is the value plus 16, from 1 to 16 the value plus 15. Wider ranges
  // follow, checked at their edges: 33 to 64 share bucket 34, and 65 to 128 share 35. The value 32
  // has bucket 32 to itself, apart from its neighbours in 33 and 34.
  const Row rows[] = {{-16, 0}, {-1, 15}, {1, 16}, {16, 31}, {17, 33}, {31, 33}, {32, 32}, {33, 34},
                      {64, 34}, {65, 35}, {128, 35}, {129, 36}, {256, 36}, {257, 40}, {300, 40}, {-17, 41},
                      {-32768, 41}, {0, -1}};
  std::int64_t cycle = 1;
  for (std::int64_t opcode : {14, 15}) {
    auto& rows_of = opcode == 14 ? out->hist_immi : out->hist_immis;
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << opcode << " " << r.immediate);
      model::inst* op = new_op();
      op->trace = 0;
      op->opcode = opcode;
      // The cast keeps a negative immediate to its low 16 bits; sign-extended, -1 would overwrite
      // the opcode and register fields.
      op->image = (opcode << 26) | (3 << 21) | (4 << 16) | static_cast<std::uint16_t>(r.immediate);
      // Counts add up over the rows, so each call is compared with the row just before it.
      // Comparing the whole row also catches a count in a wrong bucket.
      std::vector<std::int64_t> expected = counts(rows_of[0]);
      if (r.bucket >= 0) ++expected[r.bucket];
      EXPECT_EQ(call_at(cycle++, m::mapper::test_zero_op_inst, op), 1);
      EXPECT_EQ(counts(rows_of[0]), expected);
    }
  }
  model::inst* other = new_op();
  other->opcode = 31;
  const std::vector<std::int64_t> before = counts(out->hist_immi[0]);
  // Another opcode gets the same answer of 1, so only the unchanged histogram tells the cases
  // apart.
  EXPECT_EQ(call_at(cycle, m::mapper::test_zero_op_inst, other), 1);
  EXPECT_EQ(counts(out->hist_immi[0]), before);
}

}  // namespace
}  // namespace operands_test
