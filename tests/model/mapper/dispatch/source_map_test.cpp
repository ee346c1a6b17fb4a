// Source mapping: the rename lookup of each register class and the register
// cache step of GPR and FPR sources (swap requests and refusals, the cache
// way's use mark, the consistency check).
#include <string>
#include <vector>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "tests/model/mapper/dispatch/dispatch_fixture.hpp"

namespace dispatch_test {
namespace {

using kernel::Ctx;
using kernel::Task;
using model::inst;

int compare_checks = 0;
std::vector<std::int64_t> swaps;  // ids of the swap agents started

// The stand-ins the mapping runs at once are plain, as the methods are.
// The row rule of one and two threads.
void hash_stand_in(Ctx c) {
  auto* o = c.data<inst>();
  // Registers 32 and up share the rows of the lower 32, and an odd thread is moved by 16 rows:
  // register 35 gives 3 for thread 0 and 3 XOR 16 = 19 for thread 1.
  const std::int64_t r = o->reg >= 32 ? o->reg - 32 : o->reg;
  o->w = (r ^ (o->trace % 2 == 1 ? 16 : 0)) % 32;
}

void compare_stand_in(Ctx) { ++compare_checks; }

// Hands out mailbox 0 on each call, so the tests can compare against one known address.
void swapbox_stand_in(Ctx c) {
  auto* map = c.self<model::mapper>();
  auto* o = c.data<inst>();
  map->swap_mailbox[0].iid = o->id;
  ptr_assign(&o->read[o->j].swap_box, header_of(o), &map->swap_mailbox[0], c.object);
}

// Records the request and ends without moving a register. It is a Task, unlike the others, because
// the mapping starts the swap as an agent of its own.
Task<> swap_stand_in(Ctx c) {
  swaps.push_back(c.data<inst>()->id);
  co_return;
}

// The chain stops at the first false value, so each call must return true for the next replacement
// to be installed.
const bool replaced = model::replace_method_for_test<&hash_stand_in>(m::mapper::amc_hash_inst) &&
                      model::replace_method_for_test<&compare_stand_in>(m::mapper::check_cmp_array_inst) &&
                      model::replace_method_for_test<&swapbox_stand_in>(m::mapper::get_swapbox_inst) &&
                      model::replace_method_for_test<&swap_stand_in>(m::mapper::sar_swap_queue_inst);

constexpr bool kOne = kThreads == 1;
constexpr bool kFour = kThreads == 4;
constexpr bool kCache = !kFour;
// Lies beyond the end of the pools, which the mapping takes as "no entry" and answers with a
// search.
constexpr std::int64_t kUnmapped = 100000;

// Starts each test with the GPR, FPR, CR and XER maps unmapped, so that a source finds an entry
// only if the test mapped it or placed a writer in the pool. The other classes keep their default
// maps, which the vector source below relies on.
class SourceMapTest : public DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    compare_checks = 0;
    swaps.clear();
    for (int t = 0; t < 8; ++t)
      for (int r = 0; r < 100; ++r)
        map_->gpr_arch[t][r].index = map_->fpr_arch[t][r].index = map_->cr_arch[t][r].index =
            map_->xer_arch[t][r].index = kUnmapped;
    run_cycles(2);  // away from cycle 0
  }
  // An op of thread t that maps source register `reg` into read slot 0.
  inst* source(std::int64_t reg, std::int64_t t = 0) {
    // The hundreds of `reg` choose the class and the rest the register: 5 is GPR 5, 105 FPR 5, 203
    // CR field 3. The id of 50 is what writer ids are measured against, so a writer of 48 is old
    // enough and one of 49 is not.
    inst* o = op({m::mapper::setup_read_dependency_inst}, t);
    o->id = 50;
    o->reg = reg;
    o->j = 0;
    o->trace_grup = o->trace_grup_vsx = kOne ? 0 : t % 2;
    // Depends on the next cycle's parity, 0 in cycle 2 and 2 in cycle 3, so run the op in the
    // cycle right after building it.
    o->myside = 2 * (next_cycle() % 2);  // one thread: the half whose swap cycle this is
    return o;
  }
  // Fills an entry of half 0 and leaves the architected map alone. A source reaches the entry
  // through a search unless the test maps it too.
  model::Rename_entry_tag& gpr_entry(int i, std::int64_t r, std::int64_t wid, std::int64_t t = 0) {
    model::Rename_entry_tag& e = map_->gpr_rename[0][i];
    e.valid = 1;
    e.arch_reg = r;
    e.trace_reg = t;
    e.wid = wid;
    return e;
  }
  static const model::Rename_entry_tag* supplier(const inst* o) {
    return static_cast<const model::Rename_entry_tag*>(o->read[0].rename.addr);
  }
};

TEST_F(SourceMapTest, ANumberOfNineHundredOrMoreMapsNothing) {
  inst* o = source(999999999);
  run_cycles(1);
  EXPECT_EQ(answer(o), 1);
  EXPECT_EQ(supplier(o), nullptr);
  // MISC 15 counts sources taken as mapped and MISC 16 those without a mapping; such a number
  // reaches neither count.
  EXPECT_EQ(st_->MISC[15].count + st_->MISC[16].count, 0);
}

TEST_F(SourceMapTest, AnInFlightSourceTakesTheYoungestWriterAtLeastTwoIdsOlder) {
  gpr_entry(3, 5, 49);  // id - 1: skipped
  gpr_entry(5, 5, 48);
  gpr_entry(8, 5, 48);  // the same writer id: the higher index wins
  gpr_entry(9, 5, 47);
  gpr_entry(10, 6, 48);  // another register
  inst* o = source(5);
  // Makes the source an in-flight one: its supplier is searched among the writers and the map is
  // not needed.
  o->etype = 0x40000;
  run_cycles(1);
  EXPECT_EQ(answer(o), 1);
  EXPECT_EQ(supplier(o), &map_->gpr_rename[0][8]);
  EXPECT_EQ(o->read[0].inst_wid, 48);
  EXPECT_EQ(o->reg, 5);
  EXPECT_EQ(st_->MISC[15].count, 1);
  EXPECT_EQ(st_->LREG_GPR_HISTO[0][5].count, 1);
  // The row after the last thread holds the total over all threads, so each event is booked twice.
  EXPECT_EQ(st_->LREG_GPR_HISTO[kThreads][5].count, 1);
  if (kCache) EXPECT_EQ(st_->AMC_gpr[0][0][3].count, 1);
}

TEST_F(SourceMapTest, OnlyAGprMapIsCheckedAgainstItsEntrysRegister) {
  map_->cr_arch[0][2].index = 4;
  // Entry 4 holds register 7 while the map names it for register 2. A CR source accepts that; the
  // same mismatch for a GPR stops the run below.
  map_->cr_rename[4].arch_reg = 7;
  inst* cr = source(202);
  run_cycles(1);
  EXPECT_EQ(answer(cr), 1);
  EXPECT_EQ(supplier(cr), &map_->cr_rename[4]);
  EXPECT_EQ(cr->read[0].inst_wid, 0);  // the entry holds another register
  map_->gpr_arch[0][5].index = 3;
  gpr_entry(3, 6, 40);
  source(5);
  EXPECT_EXIT(run_to_stop(1), testing::ExitedWithCode(1),
              "ERROR: setup_read arch gpr reg id 50 trace 0 reg 5 XXX\\[3\\] but arch_reg 6 time 3.000000");
}

TEST_F(SourceMapTest, AnInFlightSourceWithoutWriterIsReadyForAnFprAndGoesToTheCacheForAGpr) {
  inst* fpr = source(105);
  fpr->etype = 0x40000;
  inst* gpr = source(5);
  gpr->etype = 0x40000;
  run_cycles(1);
  EXPECT_EQ(answer(fpr), 0);
  EXPECT_EQ(supplier(fpr), nullptr);
  EXPECT_EQ(answer(gpr), kCache ? 1 : 0);
  if (kCache) EXPECT_EQ(supplier(gpr), &map_->gpr_sar[0][5]);
  // Both count as unmapped, although the GPR still got a supplier from the cache step.
  EXPECT_EQ(st_->MISC[16].count, 2);
}

TEST_F(SourceMapTest, TheSearchForAnUnmappedSourceSkipsAnEntryLockedInThisCycle) {
  // The younger of the two writers, 10 against 5, is locked in the very cycle of the search. With
  // the register cache the search passes it over for entry 4; with four threads it is taken.
  gpr_entry(2, 5, 10).locked = next_cycle();
  gpr_entry(4, 5, 5);
  inst* o = source(5);
  run_cycles(1);
  EXPECT_EQ(supplier(o), kCache ? &map_->gpr_rename[0][4] : &map_->gpr_rename[0][2]);
  EXPECT_EQ(o->x, kCache ? 4 : 2);
  EXPECT_EQ(st_->MISC[16].count, 1);
}

TEST_F(SourceMapTest, OtherClassesUseTheirMapOrTheirYoungestWriter) {
  map_->xer_arch[0][1].index = 7;
  map_->fpscr_rename[9] = {};
  map_->fpscr_rename[9].valid = 1;
  map_->fpscr_rename[9].arch_reg = 0;
  inst* xer = source(401);
  inst* fpscr = source(500);
  inst* vmx = source(803);
  run_cycles(1);
  EXPECT_EQ(supplier(xer), &map_->xer_rename[7]);
  EXPECT_EQ(answer(fpscr), 1);
  EXPECT_EQ(supplier(fpscr), &map_->fpscr_rename[9]);
  EXPECT_EQ(answer(vmx), 1);  // the default map names entry 0
  EXPECT_EQ(st_->MISC[15].count, 2);
  // The XER and vector sources were mapped; the FPSCR source was found by a search.
  EXPECT_EQ(st_->MISC[16].count, 1);
}

// The mapped entry of each class, or (unmapped) its pool's youngest writer of
// the register; NON maps name an entry only below 100.
TEST_F(SourceMapTest, EachClassTakesItsMappedEntryOrItsYoungestWriter) {
  struct Case {
    const char* name;
    std::int64_t reg, index;
    int entry;  // the entry expected to supply the source; -1: none
    bool counted_as_mapped;
  };
  const Case cases[] = {
      {"gpr mapped", 7, 3, 3, true},        {"fpr mapped", 107, 4, 4, true},    {"lkct mapped", 307, 5, 5, true},
      {"lkct searched", 307, kUnmapped, 9, false}, {"non mapped below 100", 607, 99, 99, true},
      {"non searched from 100", 607, 100, 9, false}, {"non without writer", 608, 100, -1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    // Splits the number as the mapping does: 607 is class 6, register 7.
    const std::int64_t cls = k.reg / 100, r = k.reg % 100;
    model::Rename_entry_tag* pool = cls == 0   ? map_->gpr_rename[0]
                                    : cls == 1 ? map_->fpr_rename[0]
                                    : cls == 3 ? map_->lkct_rename
                                               : map_->non_rename;
    model::Index_tag& mapped = cls == 0   ? map_->gpr_arch[0][r]
                               : cls == 1 ? map_->fpr_arch[0][r]
                               : cls == 3 ? map_->lkct_arch[0][r]
                                          : map_->non_arch[0][r];
    mapped.index = k.index;
    // A mapped entry holds the register; the pool's writers of register 7 are
    // entries 2 (older) and 9 (younger).
    for (int i : {2, 9}) {
      pool[i] = {};
      pool[i].valid = 1;
      pool[i].arch_reg = 7;
      // Gives the ids 12 and 19, both well below the source's 50, so entry 9 is the youngest.
      // Register 608 finds no writer, since these two hold register 7.
      pool[i].wid = 10 + i;
    }
    if (k.counted_as_mapped) {
      pool[k.entry].valid = 1;
      pool[k.entry].arch_reg = r;
      // Younger than both pool writers and set apart from them, so inst_wid shows which entry was
      // taken.
      pool[k.entry].wid = 30;
    }
    inst* o = source(k.reg);
    run_cycles(1);
    EXPECT_EQ(answer(o), k.entry >= 0 ? 1 : 0);
    if (k.entry < 0) {
      EXPECT_EQ(supplier(o), nullptr);
    } else {
      EXPECT_EQ(supplier(o), &pool[k.entry]);
      if (k.counted_as_mapped) EXPECT_EQ(o->x, k.entry);  // a search leaves x
      EXPECT_EQ(o->read[0].inst_wid, pool[k.entry].wid);
    }
    if (kCache && cls <= 1) EXPECT_EQ(swaps.size(), 0u);  // a supplied source asks for no swap
    EXPECT_EQ(st_->MISC[15].count, k.counted_as_mapped ? 1 : 0);
    EXPECT_EQ(st_->MISC[16].count, k.counted_as_mapped ? 0 : 1);
  }
}

TEST_F(SourceMapTest, ACrSourceOfABcPlus8BranchSignalsItsDirectionToTheProducer) {
  for (std::int64_t bcp8 : {9, 10, 11}) {
    SCOPED_TRACE(bcp8);
    SetUp();
    map_->cr_arch[0][3].index = 2;
    // Cleared so that a 1 afterwards must come from this mapping. The compare check runs for all
    // three values, but only 10 passes the branch direction on.
    map_->cr_rename[2].signal_tkn = 0;
    inst* o = source(203);
    o->bcp8 = bcp8;
    o->actually_taken = 1;
    run_cycles(1);
    EXPECT_EQ(compare_checks, 1);
    EXPECT_EQ(map_->cr_rename[2].signal_tkn, bcp8 == 10 ? 1 : 0);
  }
}

TEST_F(SourceMapTest, ASourceNoRenameEntrySuppliesAsksForASwapWhileTheQueueHasRoom) {
  if (!kCache) GTEST_SKIP() << "no register cache step with four threads";
  struct Case {
    std::int64_t used, alloc, reg;
    bool swaps;
  };
  // The limits sit between neighbouring cases: 31 in use with 5 allocated is accepted, 32 in use
  // or 6 allocated is refused. GPR 33 is refused even with an empty queue.
  const Case cases[] = {{31, 5, 5, true}, {32, 5, 5, false}, {31, 6, 5, false}, {0, 0, 33, false},
                        {0, 0, 135, true}};  // FPR 35 is an ordinary register
  for (const Case& k : cases) {
    SCOPED_TRACE(k.reg);
    SetUp();
    map_->swap_queue_used[0].used = k.used;
    map_->swap_queue_alloc[0].count = k.alloc;
    inst* o = source(k.reg);
    run_cycles(1);
    const std::int64_t r = k.reg % 100;
    const model::Rename_entry_tag& sar = k.reg < 100 ? map_->gpr_sar[0][r] : map_->fpr_sar[0][r];
    // The source is supplied from its architected entry whether or not the swap was granted; a
    // refusal changes just the request mark and the statistics.
    EXPECT_EQ(answer(o), 1);
    EXPECT_EQ(supplier(o), &sar);
    EXPECT_EQ(o->sar_rename.addr, &sar);
    EXPECT_EQ(o->read[0].swap_requested, k.swaps ? 1 : 0);
    EXPECT_EQ(swaps.size(), k.swaps ? 1u : 0u);
    EXPECT_EQ(st_->AMC_stats[0][0][k.swaps ? 10 : 11].count, 1);
    EXPECT_EQ(st_->AMC_stats[0][kThreads][k.swaps ? 10 : 11].count, 1);
    EXPECT_EQ(sar.not_in_amc, k.swaps ? 0 : 1);
    EXPECT_EQ(k.reg < 100 ? st_->tempa : st_->tempb, 1);  // missed the cache too
    if (k.swaps) {
      // A granted request takes its place at once, so 31 in use becomes 32 and the next source
      // would be refused.
      EXPECT_EQ(map_->swap_queue_used[0].used, k.used + 1);
      EXPECT_EQ(map_->swap_queue_alloc[0].count, k.alloc + 1);
      EXPECT_EQ(o->swapbox.addr, &map_->swap_mailbox[0]);
    }
  }
}

TEST_F(SourceMapTest, OneThreadAsksForSwapsOfAHalfOnlyInItsCycles) {
  if (!kOne) GTEST_SKIP() << "the one-thread rule";
  inst* own = source(5);
  inst* other = source(6);
  // Flips the half: 0 becomes 2 and 2 becomes 0, so exactly one of the two ops is in its swap
  // cycle.
  other->myside = own->myside ^ 2;
  run_cycles(1);
  EXPECT_EQ(own->read[0].swap_requested, 1);
  EXPECT_EQ(other->read[0].swap_requested, 0);
}

TEST_F(SourceMapTest, TheCacheWayThatHoldsTheRegisterIsMarkedUsed) {
  if (!kCache) GTEST_SKIP() << "no register cache step with four threads";
  const std::int64_t t = kOne ? 0 : 1;
  const int g = kOne ? 0 : 1;
  const std::int64_t row = kOne ? 3 : 19;  // thread 1's register 35: 3 XOR 16
  gpr_entry(6, 35, 20, t);
  // gpr_entry fills half 0 only, while thread 1 belongs to group 1 and looks in that half.
  if (!kOne) map_->gpr_rename[1][6] = map_->gpr_rename[0][6];
  // Each way of the row claims the register, so the checks on ways 0 and 1 show that the search
  // stops at the first match.
  for (auto& way : map_->amc_gpr[g][row]) way = {1, 35, t, g, 0, 0, 1, 0, 0};
  inst* o = source(35, t);
  run_cycles(1);
  const auto& ways = map_->amc_gpr[g][row];
  EXPECT_EQ(o->w, row);
  EXPECT_EQ(ways[0].usage, 1);
  EXPECT_EQ(ways[0].tstamp, next_cycle() - 1);
  EXPECT_EQ(ways[0].age_out, 0);
  EXPECT_EQ(ways[1].usage, 0);
  EXPECT_EQ(st_->AMC_stats[o->trace_grup][t][67].count, 1);
  EXPECT_EQ(map_->amc_age_out[0][g].count, 1);
  // A hit must not be counted as a cache miss.
  EXPECT_EQ(st_->tempa, 0);
}

TEST_F(SourceMapTest, ARegisterTheCacheHoldsWithoutARenameEntryIsAnError) {
  if (!kCache) GTEST_SKIP() << "no register cache step with four threads";
  // The cache claims register 5 for thread 0 while no rename entry holds it, two states that
  // contradict each other. For a GPR the error is printed and the run continues; for an FPR it
  // ends the run.
  map_->amc_gpr[0][5][1] = {1, 5, 0, 0, 0, 0, 0, 0, 0};
  inst* gpr = source(5);
  testing::internal::CaptureStderr();
  run_cycles(1);
  // rfind with position 0 returns 0 only if the output begins with this text, so later output does
  // not matter.
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind(
                "ERROR: setup_read missed gpr_rename but hit amc_gpr[5][1] id 50 trace 0 trace_grup 0 reg 5 at 2.000000\n",
                0),
            0u);
  EXPECT_EQ(supplier(gpr), &map_->gpr_sar[0][5]);  // the run goes on as for a miss
  map_->amc_fpr[0][7][0] = {1, 7, 0, 0, 0, 0, 0, 0, 0};
  source(107);
  // This text is a regular expression, hence the escaped brackets; the GPR line above is compared
  // as plain text.
  EXPECT_EXIT(run_to_stop(1), testing::ExitedWithCode(1),
              "ERROR: setup_read missed fpr_rename but hit amc_fpr\\[7\\]\\[0\\] id 50 trace 0 trace_grup 0 reg 7 at "
              "3.000000");
}

}  // namespace
}  // namespace dispatch_test
