// The target stamps, the producer codes, the delayed SPR-write release and
// the extra-register counts.
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

class TargetStamps : public IssueTest {
 protected:
  model::Rename_entry_tag& entry(int k) { return map->gpr_rename[0][10 + k]; }
  // Links target k of the op to entry k. Leaving out a lower k is how a test makes a missing
  // target.
  void target(model::inst& op, int k) { ptr_assign(&op.write[k].rename, header_of(&op), &entry(k), header_of(map)); }
};

TEST_F(TargetStamps, TheDeallocStampStopsAtTheFirstMissingTargetAndTheLongCodeDoesNot) {
  const std::int64_t initial = entry(1).uq_dealloc;
  // Only target 1 is linked: the stamp stops at the empty target 0 and leaves entry 1 as it was,
  // while the long code passes over the gap and writes 27.
  run_on_op(m::mapper::set_uq_dealloc_inst, 30, [&](model::inst& op) { target(op, 1); });
  EXPECT_EQ(entry(1).uq_dealloc, initial);
  run_on_op(m::mapper::set_written_long_inst, 31, [&](model::inst& op) { target(op, 1); });
  EXPECT_EQ(entry(1).written_from_unit, 27);
  run_on_op(m::mapper::set_uq_dealloc_inst, 32, [&](model::inst& op) {
    target(op, 0);
    target(op, 1);
  });
  EXPECT_EQ(entry(0).uq_dealloc, 32);
  EXPECT_EQ(entry(1).uq_dealloc, 32);
}

TEST_F(TargetStamps, TheShortCodeByAccessAndVectorType) {
  struct Case {
    std::int64_t access, vmx_type, etype, code;
  };
  const Case cases[] = {
      {2, 5, 0, 12}, {0, 1, 0, 13}, {2, 1, 0, 13}, {2, 0, 1LL << 24, 2}, {2, 0, (1LL << 24) | (4LL << 28), 13},
      {0, 4, 0, 13},
  };
  std::int64_t cycle = 10;
  for (const Case& k : cases) {
    model::inst* op = run_on_op(m::mapper::restore_written_short_inst, ++cycle, [&](model::inst& o) {
      // With targets 0 and 1 empty, the short code too must pass over gaps to reach entry 2.
      target(o, 2);
      o.access = k.access;
      o.vmx_type = k.vmx_type;
      o.etype = k.etype;
    });
    EXPECT_EQ(entry(2).written_from_unit, k.code) << cycle;
    EXPECT_EQ(op->w, k.code);
  }
}

TEST_F(TargetStamps, SpecialRegisterWritesAreReleasedFiveCyclesLater) {
  // Two releases take the count from 3 to 1 in cycle 15. The one left over shows that each op
  // takes off one and does not clear the count.
  map->dispatch[1].spr_score_board[2].count = 3;
  reach(10);
  for (int n = 0; n < 2; ++n)
    start_on_op(m::mapper::clear_spr_write_inst, [](model::inst& op) {
      op.trace = 1;
      op.spr_group = 2;
    });
  run_cycles(5);  // cycles 10 to 14
  EXPECT_EQ(map->dispatch[1].spr_score_board[2].count, 3);
  run_cycles(1);
  EXPECT_EQ(map->dispatch[1].spr_score_board[2].count, 1);
}

TEST_F(TargetStamps, ExtraRegistersAreCountedOverAllEightFields) {
  struct Case {
    model::MethodId method;
    std::int64_t read_A, write_A;
    bool answer;
    std::int64_t count;
  };
  // Neighbouring numbers fix the limits: 208 counts where 207 and 209 do not, and 35 counts where
  // 31 and 36 do not.
  const Case cases[] = {
      {m::mapper::check_for_ecr_inst, 208, 208, true, 2},
      {m::mapper::check_for_ecr_inst, 207, 209, false, 0},
      {m::mapper::check_for_egpr_inst, 35, 36, true, 1},
      {m::mapper::check_for_egpr_inst, 36, 31, false, 0},
  };
  std::int64_t cycle = 10;
  for (const Case& k : cases) {
    model::inst* op = nullptr;
    EXPECT_EQ(ask(k.method, ++cycle,
                  [&](model::inst& o) {
                    o.reg_read_A = k.read_A;
                    // The row's second number goes into reg_write_C, so the count has to look past
                    // the first write field.
                    o.reg_write_C = k.write_A;
                    // ask returns only the answer, so the op's address is kept to read the count
                    // afterwards.
                    op = &o;
                  }),
              k.answer)
        << cycle;
    EXPECT_EQ(op->x, k.count) << cycle;
  }
}

}  // namespace
}  // namespace issue_test
