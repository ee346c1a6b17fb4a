// The bound behind the source test's shortcut for a branch consumer of an
// unwritten source: wherever it says there is no branch delay, the full
// timing rules give none. And the bounds that make a written source settled.
#include <algorithm>
#include <sstream>
#include <string>

#include "model/mapper/operands/source_timing.hpp"
#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

using model::operands::leaves_no_branch_delay;
using model::operands::ready_whatever_delay;
using model::operands::source_timing;

class SourceTiming : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    op = new_op();
    op->etype = 1ll << 28;  // a branch
    src = gpr(1);
  }

  model::inst* op = nullptr;
  model::Rename_entry_tag* src = nullptr;
};

// Every rule that adds to the delay, each on and off, over producer and
// consumer classes, pools and dispatch cycles around the bound.
TEST_F(SourceTiming, NoBranchDelayWhereTheBoundRulesItOut) {
  for (int w = 0; w < 28; ++w)
    for (int k = 0; k < 11; ++k) map->reg_ready[w][k].delay = (w * 5 + k * 3) % 12 - 1;
  map->iop_issued[0][100 % 256] = {100, 0};  // the issue-queue producer's rule applies
  const model::operands::Cycle now = 200;
  long ruled_out = 0, with_delay = 0;
  std::string first_fault;
  for (const std::int64_t wfu : {0, 1, 2, 3, 5, 9, 19, 20, 26})
    for (const std::int64_t rfu : {1, 2, 3, 4, 6, 7})
      for (const std::int64_t raw : {2, 3, 4, 5})
        for (const std::int64_t arch : {0, 1})
          for (int flags = 0; flags < 128; ++flags)
            for (const bool same_cycle : {true, false})
              for (std::int64_t dispatch = 0; dispatch < 32; ++dispatch) {
                *src = model::Rename_entry_tag{};
                src->wid = 50;
                src->trace_reg = 0;
                src->written_from_unit = wfu;
                src->raw_reg = raw;
                src->arch_reg = arch;
                src->vmx_fp_est = flags & 1;
                src->no_b2b = (flags >> 2) & 1;
                src->xer_write = (flags >> 4) & 1;
                src->side = (flags >> 5) & 1 ? 2 : 0;
                op->read_from_unit = rfu;
                op->br_type = (flags >> 1) & 1 ? 6 : 3;
                op->fxu = (flags >> 2) & 1;
                op->dtag = (flags >> 3) & 1;
                op->opcode = (flags >> 6) & 1 ? 31 : 0;
                op->opcode_ext = 51;
                op->cycle_dispatch = dispatch;
                op->cycle_dispatched = same_cycle ? dispatch : dispatch - 1;
                const bool none = leaves_no_branch_delay(*map, *op, *src, now);
                const std::int64_t y = source_timing(*map, *op, *src, now).y;
                ruled_out += none;
                with_delay += y != 0;
                if (none && y != 0 && first_fault.empty()) {
                  std::ostringstream s;
                  s << "wfu " << wfu << " rfu " << rfu << " raw " << raw << " arch " << arch << " flags " << flags
                    << " dispatch " << dispatch << " y " << y;
                  first_fault = s.str();
                }
              }
  EXPECT_EQ(first_fault, "");
  EXPECT_GT(ruled_out, 0);
  EXPECT_GT(with_delay, 0) << "the sweep reaches branch delays";
}

// With every delay 3 the rules start from at most 7 and add at most 10.
TEST_F(SourceTiming, TheBoundIsTheLargestStartingDelayAndWhatTheRulesAdd) {
  all_bypass_delays(3);
  op->cycle_dispatch = 17;
  EXPECT_FALSE(leaves_no_branch_delay(*map, *op, *src, 200));
  op->cycle_dispatch = 18;
  EXPECT_TRUE(leaves_no_branch_delay(*map, *op, *src, 200));
  map->reg_ready[1][op->read_from_unit].delay = 8;  // a producer read across halves starts from 9
  EXPECT_FALSE(leaves_no_branch_delay(*map, *op, *src, 200));
}

TEST_F(SourceTiming, TheBoundSaysNothingOfOtherSources) {
  all_bypass_delays(3);
  op->cycle_dispatch = 1000;
  src->written = 5;
  EXPECT_FALSE(leaves_no_branch_delay(*map, *op, *src, 200)) << "written";
  src->written = 0;
  src->mfspr = 1;
  EXPECT_FALSE(leaves_no_branch_delay(*map, *op, *src, 200)) << "a move from a special register";
  src->mfspr = 0;
  EXPECT_FALSE(leaves_no_branch_delay(*map, *op, *src, 1)) << "cycle 1";
  EXPECT_TRUE(leaves_no_branch_delay(*map, *op, *src, 2));
}

// A written source is settled where its age passes the largest delay the
// rules start from (its producer's, one across halves plus one, the load's,
// 7) with all they add, and its write time plus the least (or 5) less what
// they take stays at or above cycle 0: each bound on both sides, for every
// starting delay, with the producer's own row apart from and equal to the
// others.
TEST_F(SourceTiming, AWrittenSourceIsSettledBetweenBothBounds) {
  using model::operands::kMostAddedWritten;
  using model::operands::kMostTaken;
  constexpr std::int64_t rfu = 2;
  op->etype = 0;
  op->read_from_unit = rfu;
  long settled = 0, unsettled = 0;
  std::string first_fault;
  for (const std::int64_t wfu : {0, 1, 5})
    for (const std::int64_t own : {-3, 4, 5, 6, 9})
      for (const std::int64_t fx : {-3, 4, 5, 6, 9})
        for (const std::int64_t load : {-2, 5, 6, 10})
          for (const std::int64_t written : {-6, -5, -4, -3, 1, 3, 4, 40})
            for (std::int64_t age = 19; age <= 25; ++age) {
              map->reg_ready[wfu][rfu].delay = own;
              map->reg_ready[1][rfu].delay = fx;
              map->reg_ready[0][rfu].delay = load;
              // The rows written last win where the producer's row is one of them.
              const std::int64_t o = map->reg_ready[wfu][rfu].delay, f = fx + 1;
              const bool expected = age > std::max({o, f, load, std::int64_t{7}}) + kMostAddedWritten &&
                                    written + std::min({o, f, load, std::int64_t{5}}) - kMostTaken >= 0;
              *src = model::Rename_entry_tag{};
              src->written = written;
              src->written_from_unit = wfu;
              const auto now = static_cast<model::operands::Cycle>(written + age);
              const bool got = ready_whatever_delay(*map, *op, *src, now);
              settled += got;
              unsettled += !got;
              if (got != expected && first_fault.empty()) {
                std::ostringstream s;
                s << "wfu " << wfu << " own " << own << " fx " << fx << " load " << load << " written " << written
                  << " age " << age << " got " << got;
                first_fault = s.str();
              }
            }
  EXPECT_EQ(first_fault, "");
  EXPECT_GT(settled, 0);
  EXPECT_GT(unsettled, 0);
}

}  // namespace
}  // namespace operands_test
