// Target mapping: rails, unified-mapper entries and maps of each class, the
// pools searched, the flush of a mapped op, the LK/CT rail rules,
// the indexes outside their tables, and the set-up of the entry taken.
#include <bit>
#include <cstdint>
#include <iterator>
#include <string>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/rename/staged_classes.hpp"
#include "tests/model/mapper/dispatch/dispatch_fixture.hpp"

namespace dispatch_test {
namespace {

using kernel::Ctx;
using model::inst;

std::int64_t mfspr_answer = 2;

std::int64_t mfspr_stand_in(Ctx) { return mfspr_answer; }

const bool replaced = model::replace_method_for_test<&mfspr_stand_in>(m::mapper::check_mfspr_inst);

constexpr bool kOne = kThreads == 1;
constexpr bool kFour = kThreads == 4;

class TargetMapTest : public DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    mfspr_answer = 2;
    // Rail k of every class holds entry 10 + k (unified mapper: entry k).
    const auto fill = [](auto& rails) {
      std::int64_t k = 0;
      for (auto& rail : rails) rail.s_index = 10 + k++;
    };
    for (auto& row : map_->gpr) fill(row);
    for (auto& row : map_->fpr) fill(row);
    for (auto& row : map_->vmx) fill(row);
    fill(map_->cr);
    fill(map_->lkct);
    fill(map_->xer);
    for (std::int64_t k = 0; k < static_cast<std::int64_t>(std::size(map_->umapper_buffer)); ++k)
      map_->umapper_buffer[k].s_index = k;
    run_cycles(2);  // away from cycle 0
  }
  // An op of thread 0 at group slot `slot` that maps target register `reg`.
  inst* target(std::int64_t reg, std::int64_t slot = 0, std::int64_t id = 50) {
    inst* o = op({m::mapper::setup_write_dependency_inst});
    in_group(o, map_->grup[0][0]);
    o->id = id;
    o->gtag = 7;
    o->dtag = 8;
    o->reg = reg;
    o->j = 0;
    o->groop_slot = slot;
    o->etype = kFixedPoint;
    o->reg_write_A = reg;
    o->reg_write_B = o->reg_write_C = 999999999;
    o->expand_seq = o->expand_max = 1;
    return o;
  }
  static const model::Rename_entry_tag* entry(const inst* o) {
    return static_cast<const model::Rename_entry_tag*>(o->write[0].rename.addr);
  }
};

TEST_F(TargetMapTest, AGprTargetTakesItsRailsEntryAndAUnifiedMapperEntry) {
  inst* o = target(5, 1);
  inst* high = target(33, 2, 51);
  run_cycles(1);
  const std::int64_t rail = 1;  // slot 1 uses rail 1 of thread group 0 in every build
  const model::Rename_entry_tag& e = map_->gpr_rename[0][10 + rail];
  EXPECT_EQ(entry(o), &e);
  EXPECT_EQ(o->x, 10 + rail);
  EXPECT_EQ(map_->gpr[0][rail].s_index, 1000);
  EXPECT_EQ(map_->gpr_arch[0][5].index, 10 + rail);
  EXPECT_EQ(map_->gpr_arch[0][33].index, 100000);  // GPR 32-35 are always searched for
  EXPECT_EQ(entry(high), &map_->gpr_rename[0][12]);
  EXPECT_EQ(map_->gpr_used[0].count, 2);
  EXPECT_EQ(st_->gpr_rename_dcf[0][e.quad].count, 1);
  EXPECT_EQ(st_->lj_rename_pool, 1);
  EXPECT_EQ(e.wid, 50);
  EXPECT_EQ(e.arch_reg, 5);
  EXPECT_EQ(e.valid, 1);
  EXPECT_EQ(e.ready_time, next_cycle() - 1);
  EXPECT_EQ(e.written_from_slot, 1);
  if (!kFour) {
    EXPECT_EQ(o->umap_index, 1);
    EXPECT_EQ(map_->umapper[1].iid, 50);
    EXPECT_EQ(map_->umapper[1].written_from_slot, 1);
    EXPECT_EQ(map_->umapper_buffer[1].s_index, 1000);
  }
}

TEST_F(TargetMapTest, OnlyAGprTargetIsMappedBehindAnOpenFlush) {
  struct Case {
    std::int64_t reg, id;
    bool mapped;
  };
  const Case cases[] = {{5, 60, true},    {105, 60, false}, {202, 60, false}, {401, 60, false},
                        {500, 60, false}, {610, 60, false}, {801, 60, false}, {202, 0, false},
                        {202, 40, true}};  // older than the flush point
  for (const Case& k : cases) {
    SCOPED_TRACE(k.reg);
    SetUp();
    map_->flush[0].on = 1;
    map_->flush[0].id = 40;
    for (auto& s : map_->serializer) s.taken = 1;
    map_->lj_rename = 1;
    inst* o = target(k.reg, 0, k.id);
    run_cycles(1);
    EXPECT_EQ(answer(o), k.mapped ? 1 : 0) << "0: the dispatch ends the flushed op";
    if (k.mapped) continue;
    EXPECT_EQ(map_->lj_rename, 0);
    EXPECT_EQ(map_->serializer[0].taken, 0);
    if (kOne || kFour) EXPECT_EQ(map_->serializer[1].taken, 0);
  }
}

TEST_F(TargetMapTest, ACompareReplacesTheOldestCompareRecordEvenWhenFlushed) {
  auto& records = map_->cmp_tracking[0];
  for (std::int64_t k = 0; k < 50; ++k) records[k].id_cmp = 100 + k;
  records[7].id_cmp = records[30].id_cmp = 20;  // the oldest, twice: the later wins
  map_->flush[0].on = 1;
  map_->flush[0].id = 40;
  inst* o = target(202, 0, 60);
  run_cycles(1);
  EXPECT_EQ(answer(o), 0);
  EXPECT_EQ(records[30].id_cmp, 60);
  EXPECT_EQ(records[30].gtag_cmp, 8);
  EXPECT_EQ(records[7].id_cmp, 20);
}

TEST_F(TargetMapTest, ASecondXerWriterOnTheRailTakesTheLowestFreeEntry) {
  map_->xer_rename[0].valid = 1;
  map_->xer_rename[1].staged = 1;
  map_->xer_rename[2].ready_time = 1000;
  inst* first = target(401, 3);
  inst* second = target(402, 3, 51);
  run_cycles(1);
  EXPECT_EQ(entry(first), &map_->xer_rename[13]);
  EXPECT_EQ(entry(second), &map_->xer_rename[3]);
  EXPECT_EQ(map_->xer_arch[0][2].index, 3);
  EXPECT_EQ(map_->xer_used, 2);
  for (auto& e : map_->xer_rename) e.valid = 1;
  target(401, 3, 52);
  EXPECT_EXIT(run_to_stop(1), testing::ExitedWithCode(1),
              " SUPER: NONE FREE  xer 7 id 52 time 3.000000 super_load 0 \n");
}

TEST_F(TargetMapTest, AnFpscrTargetTakesTheLowestFreeEntry) {
  for (auto& e : map_->fpscr_rename) e.valid = 1;
  map_->fpscr_rename[40].valid = map_->fpscr_rename[41].valid = 0;
  inst* o = target(500);
  run_cycles(1);
  EXPECT_EQ(answer(o), 1);
  EXPECT_EQ(entry(o), &map_->fpscr_rename[40]);
  EXPECT_EQ(map_->fpscr_used, 1);
}

TEST_F(TargetMapTest, LinkAndCountWritersTakeTheRailsOfTheirRank) {
  struct Case {
    std::int64_t side, rank, br_type, reg;
    std::int64_t rail;  // -1: not in this build
  };
  const Case cases[] = {
      {0, 1, 0, 300, kFour ? 0 : 0},
      {0, 2, 0, 301, kFour ? 0 : 1},
      {1, 1, 0, 300, kFour ? 0 : kOne ? 0 : 3},
      {1, 2, 0, 301, kFour ? 0 : kOne ? 1 : 2},
      {0, 3, 2, 300, kFour ? 1 : 2},  // a branch, third writer
      {0, 4, 2, 351, kFour ? 3 : 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rank);
    SetUp();
    inst* o = target(k.reg, 0);
    o->trace_grup_ifu = kOne || kFour ? 0 : k.side;
    o->br_type = k.br_type;
    o->etype = 0x10000000;
    map_->grup[0][0].op[0].lkct_write = k.rank;
    run_cycles(1);
    EXPECT_EQ(o->z, k.rail);
    EXPECT_EQ(entry(o), &map_->lkct_rename[10 + k.rail]);
    EXPECT_EQ(map_->lkct_arch[0][k.reg % 100].index, 10 + k.rail);
  }
}

// The rename sweeps read only the rails of the open-rail mark: a take that
// empties a Select must set that rail's bit, and no other.
TEST_F(TargetMapTest, ATakeOfARailsSelectOpensThatRailInTheRenameMark) {
  namespace rn = model::rename;
  struct Case {
    std::int64_t reg;
    rn::Staged cls;
  };
  const Case cases[] = {{5, rn::Staged::Gpr},  {105, rn::Staged::Fpr}, {202, rn::Staged::Cr},
                        {300, rn::Staged::Lkct}, {401, rn::Staged::Xer}, {801, rn::Staged::Vmx}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.reg);
    SetUp();
    inst* o = target(k.reg, 1);
    map_->grup[0][0].op[0].lkct_write = 1;
    rn::open_rails(map_);
    rn::open_rail_mark.bits = 0;
    run_cycles(1);
    ASSERT_NE(entry(o), nullptr);
    std::uint64_t emptied = 0;
    const auto selects = [&emptied](const auto& rails) {
      for (std::size_t r = 0; r < std::size(rails); ++r) emptied |= std::uint64_t{rails[r].s_index == 1000} << r;
    };
    switch (k.cls) {
      case rn::Staged::Gpr: selects(map_->gpr[0]); break;
      case rn::Staged::Fpr: selects(map_->fpr[0]); break;
      case rn::Staged::Cr: selects(map_->cr); break;
      case rn::Staged::Vmx: selects(map_->vmx[0]); break;
      case rn::Staged::Xer: selects(map_->xer); break;
      case rn::Staged::Lkct: selects(map_->lkct); break;
    }
    EXPECT_EQ(std::popcount(emptied), 1);
    EXPECT_EQ(rn::open_rail_mark.bits, emptied << rn::open_base(k.cls, 0));
  }
}

TEST_F(TargetMapTest, OneThreadTriesTheRailBeforeAnEmptyOne) {
  if (!kOne) GTEST_SKIP() << "the one-thread rule";
  map_->lkct[1].s_index = 1000;
  inst* o = target(301);
  map_->grup[0][0].op[0].lkct_write = 2;
  run_cycles(1);
  EXPECT_EQ(o->z, 0);
  EXPECT_EQ(entry(o), &map_->lkct_rename[10]);
  map_->lkct[0].s_index = 1000;
  inst* first = target(300, 0, 51);
  map_->grup[0][0].op[0].lkct_write = 1;  // the first writer: no rail below 0 to try
  run_cycles(1);
  EXPECT_EQ(entry(first), &map_->lkct_rename[0]) << "the lowest free entry";
}

TEST_F(TargetMapTest, AnLkctRailWithoutAGroupRecordOrARuleIsARuntimeError) {
  const std::string error = "\\(RUNTIME_CODE_ERROR\\) code 15 at line";
  inst* o = target(300);
  ptr_assign(&o->my_grup, header_of(o), nullptr, nullptr);
  EXPECT_EXIT(run_to_stop(1), testing::ExitedWithCode(1), error);
  if (kOne) return;  // every rank has a rail
  SetUp();
  o = target(300);
  map_->grup[0][0].op[0].lkct_write = 5;
  if (kFour)
    o->br_type = 2;  // a branch ranked beyond the rules
  else
    o->trace_grup_ifu = 2;  // a decode side with no rule
  EXPECT_EXIT(run_to_stop(1), testing::ExitedWithCode(1), error);
}

TEST_F(TargetMapTest, FourThreadBranchesMustWriteTheLinkOrCountRegister) {
  if (!kFour) GTEST_SKIP() << "the four-thread rule";
  inst* o = target(302);
  o->br_type = 2;
  map_->grup[0][0].op[0].lkct_write = 1;
  EXPECT_EXIT(run_to_stop(1), testing::ExitedWithCode(1),
              "ERROR saw reg class 3 but not 300 or 301 or 350 or 351 was 302");
  o->reg = 300;
  map_->grup[0][0].op[0].lkct_write = 0;
  EXPECT_EXIT(run_to_stop(1), testing::ExitedWithCode(1), "ERROR saw a class 3 reg but lkct_write was 0");
}

// A compare folded into its branch leaves the branch writing the CR field
// from a branch slot, which has no CR rail.
TEST_F(TargetMapTest, ACrTargetInABranchSlotTakesTheLowestFreeEntry) {
  map_->cr_rename[0].valid = 1;
  map_->cr_rename[1].staged = 1;
  inst* first = target(203, 6);
  inst* second = target(204, 7, 51);
  run_cycles(1);
  EXPECT_EQ(entry(first), &map_->cr_rename[2]);
  EXPECT_EQ(entry(second), &map_->cr_rename[3]);
  EXPECT_EQ(map_->cr_arch[0][4].index, 3);
  EXPECT_EQ(map_->cr_used, 2);
  for (std::int64_t k = 0; k < static_cast<std::int64_t>(std::size(map_->cr)); ++k)
    EXPECT_EQ(map_->cr[k].s_index, 10 + k) << "rail " << k;
}

// A producer folded into its consumer leaves one op a GPR target and another
// GPR or FPR target. The op holds one unified-mapper entry, which its release
// gives back: only its first such target takes the rail of its position.
TEST_F(TargetMapTest, AnOpTakesOneUnifiedMapperEntryWhateverItsGprAndFprTargets) {
  if (kFour) GTEST_SKIP() << "no unified mapper with four threads";
  struct Case {
    const char* what;
    std::int64_t earlier, reg;  // the target mapped before (reg_write_A), the one mapped now
    bool rail_filled, takes;
  };
  const Case cases[] = {
      {"a second GPR target", 5, 7, false, false},
      {"an FPR target after a GPR one", 5, 105, false, false},
      {"a GPR target after a CR one takes the rail", 200, 5, true, true},
      {"a GPR target after a CR one, the rail empty", 200, 5, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    if (!k.rail_filled) map_->umapper_buffer[1].s_index = 1000;
    inst* o = target(k.reg, 1);
    o->j = 1;
    o->reg_write_A = k.earlier;
    o->reg_write_B = k.reg;
    o->umap_index = 4;  // what the earlier target took
    if (k.takes && !k.rail_filled) {
      EXPECT_EXIT(run_to_stop(1), testing::ExitedWithCode(1), " gpr umap s_index not available \\?\\?  grp 7 id 50");
      continue;
    }
    run_cycles(1);
    EXPECT_EQ(answer(o), 1);
    EXPECT_EQ(o->umap_index, k.takes ? 1 : 4);
    EXPECT_EQ(map_->umapper_buffer[1].s_index, 1000);
    EXPECT_EQ(map_->umapper[1].iid, k.takes ? 50 : 0);
  }
}

TEST_F(TargetMapTest, AnIndexOutsideItsTableStopsTheRun) {
  struct Case {
    std::int64_t reg, slot, side, rank;
    const char* table;
    bool applies;
  };
  const std::int64_t rails = kFour ? 4 : 6;
  const Case cases[] = {
      {202, rails, 0, 0, "cr rails", rails < 6},  // a non-branch slot past the four-thread rails
      {401, rails, 0, 0, "xer rails", true},
      {803, rails, 0, 0, "vmx rails", true},
      {5, 6, 0, 0, "unified-mapper rails", !kFour},
      {5, rails, 0, 0, "gpr rails", kFour},
      {300, 0, 1, 5, "lkct rails", !kOne && !kFour},  // a fifth writer of decode side 1
      {300, 0, 0, 0, "lkct rails", !kFour},           // a class 3 register without a rank
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.table);
    if (!k.applies) continue;
    SetUp();
    inst* o = target(k.reg, k.slot);
    o->trace_grup_ifu = k.side;
    map_->grup[0][0].op[0].lkct_write = k.rank;
    EXPECT_EXIT(run_to_stop(1), testing::ExitedWithCode(1),
                std::string("ERROR: id 50 trace 0 slot [0-9]+: ") + k.table + " index -?[0-9]+ lies outside its table");
  }
}

TEST_F(TargetMapTest, AGprPositionMustServeTheOpsThreadGroup) {
  if (kFour) GTEST_SKIP() << "no slot tables with four threads";
  map_->slot_grup[2].trace_grup_slot = 1;
  target(5, 2);
  EXPECT_EXIT(run_to_stop(1), testing::ExitedWithCode(1),
              "ERROR id 50 trace 0 GPR slot_grup\\[2\\].trace_g 1 != trace_g 0 at 2.000000");
}

// A rail that an earlier target of the group took leaves the lowest free entry
// of the pool (the dispatch waits before the mapping while there is none);
// with neither, the mapping stops the run.
TEST_F(TargetMapTest, AnEmptyRailLeavesTheLowestFreeEntryAndWithNoneTheRunStops) {
  for (auto& rail : map_->gpr[0]) rail.s_index = 1000;
  map_->gpr_rename[0][0].valid = 1;
  inst* o = target(5, 0);
  run_cycles(1);
  EXPECT_EQ(entry(o), &map_->gpr_rename[0][1]);
  for (auto& e : map_->gpr_rename[0]) e.valid = 1;
  target(5, 1, 51);  // slot 1 uses rail 1 of thread group 0 in every build
  EXPECT_EXIT(run_to_stop(1), testing::ExitedWithCode(1),
              " gpr s_index \\?\\?  grp 7 id 51 tr 0 trace_grup 0 slot 1 time 3.000000");
}

TEST_F(TargetMapTest, TheProducerCodeAndKindFollowTheUnitClass) {
  struct Case {
    std::int64_t etype, br_type, access, complex, code, kind;
  };
  const Case cases[] = {
      {0x10000000, 0, 0, 0, 4, 2},    {0x10000000, 2, 0, 0, 3, 1},   {0x20000000, 0, 1, 0, 0, 5},
      {0x20000000, 0, 2, 0, 2, 4},    {0x20000000, 0, 0, 0, 2, 3},   {0x20000000, 0, 0, 17, 17, 3},
      {0x00000000, 2, 0, 0, 3, 1},    {0x00000000, 0, 2, 0, 13, 10}, {0x00000840, 0, 0, 0, 14, 10},
      {0x00000c40, 0, 0, 10, 23, 10}, {0x00004000, 0, 0, 0, 26, 10}, {0x00000000, 0, 0, 0, 13, 10},
      {0x40000000, 0, 0, 0, 1, 6},    {0x40000000, 0, 0, 3, 7, 6},   {0x40000000, 0, 0, 6, 19, 6},
      {0x80000000, 0, 0, 0, 0, 7},    {0x80000000, 0, 1, 0, 0, 9},   {0x80000000, 0, 2, 0, 1, 8},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.etype << " " << k.access << " " << k.complex);
    SetUp();
    inst* o = target(202);
    o->etype = k.etype;
    o->br_type = k.br_type;
    o->access = k.access;
    o->complex = k.complex;
    run_cycles(1);
    ASSERT_TRUE(done(o));
    EXPECT_EQ(entry(o)->written_from_unit, k.code);
    EXPECT_EQ(entry(o)->type, k.kind);
  }
}

TEST_F(TargetMapTest, AnOpWithAnXerTargetMarksEveryEntryItTakes) {
  struct Case {
    std::int64_t etype, complex;
    bool marks;
  };
  for (const Case& k : {Case{kFixedPoint, 0, true}, Case{kFixedPoint, 4, false}, Case{0x80000000, 0, false}}) {
    SetUp();
    inst* gpr = target(5, 0);
    inst* xer = target(401, 1, 51);
    for (inst* o : {gpr, xer}) {
      o->etype = k.etype;
      o->complex = k.complex;
      o->reg_write_A = 5;
      o->reg_write_B = 401;
    }
    run_cycles(1);
    EXPECT_EQ(entry(gpr)->xer_write, k.marks ? 1 : 0);
    EXPECT_EQ(entry(xer)->xer_write, k.marks ? 1 : 0);
  }
}

TEST_F(TargetMapTest, SpecialRegisterMovesAndStoreConditionalsMarkTheirEntries) {
  mfspr_answer = 1;
  inst* mfspr = target(202, 0);
  mfspr->opcode = 31;
  mfspr->opcode_ext = 339;
  mfspr->multi = 4;
  inst* expanded = target(202, 1, 51);
  expanded->opcode = 31;
  expanded->opcode_ext = 339;
  expanded->expand_max = 2;
  inst* stwcx = target(202, 2, 52);
  stwcx->opcode = 31;
  stwcx->opcode_ext = 150;
  run_cycles(1);
  EXPECT_EQ(entry(mfspr)->mfspr, 1);
  EXPECT_EQ(entry(mfspr)->mfspr_multi, 4);
  EXPECT_EQ(entry(expanded)->mfspr, 0);
  EXPECT_EQ(entry(stwcx)->stwcx, 52);
  EXPECT_EQ(entry(mfspr)->stwcx, 0);
}

TEST_F(TargetMapTest, EachWayOfTakingAnEntryWritesItsClassWords) {
  map_->vmx_rename[0][10].gtag = 3;
  map_->fpr_rename[0][10].ready_time = 1;
  map_->fpscr_rename[0].staged = 9;
  inst* vmx = target(801, 0);
  inst* fpr = target(101, 0, 51);
  inst* fpscr = target(500, 0, 52);
  run_cycles(1);
  EXPECT_EQ(entry(vmx)->gtag, 3);  // a vector entry keeps its tags
  EXPECT_EQ(entry(vmx)->dtag_wid, 8);
  EXPECT_EQ(entry(fpr)->ready_time, 1);
  EXPECT_EQ(entry(fpr)->gtag, 7);
  EXPECT_EQ(entry(fpscr)->staged, 9);
  EXPECT_EQ(entry(fpscr)->trace_reg, 0);
  EXPECT_EQ(entry(fpscr)->wid, 52);
}

// The line of an FPR take names the entry's words as the set-up wrote them
// for the op, not those its last writer left.
TEST_F(TargetMapTest, AnFprTakesLineNamesTheNewWriter) {
  model::Rename_entry_tag& old = map_->fpr_rename[0][10];
  old.wid = 757;
  old.arch_reg = 12;
  old.written = 2144;
  st_->gct_debug = 4;
  st_->scroll_begin2 = 0;
  st_->scroll_end2 = 100;
  target(101, 0, 51);
  testing::internal::CaptureStderr();
  run_cycles(1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("setup_writ for id 51 trace 0 points to fpr[10] wid 51 reg 1 written 0 at ") != std::string::npos,
            kScrollPrints)
      << err;
}

TEST_F(TargetMapTest, AFloatingPointOrLoadStoreOpOfAccessThreeStopsTheRun) {
  inst* o = target(202);
  o->etype = 0x80000000;
  o->access = 3;
  EXPECT_EXIT(run_to_stop(1), testing::ExitedWithCode(1), " access 3 in mapper \\? id 50 time 2.000000");
}

// Dispatch's lines print a word as the int of a %d: its low 32 bits, signed.
TEST_F(TargetMapTest, ALinePrintsAWordAsItsLow32BitsSigned) {
  inst* o = target(202);
  o->etype = 0x80000000;
  o->access = 3;
  o->id = 0x1FFFFFFFF;
  EXPECT_EXIT(run_to_stop(1), testing::ExitedWithCode(1), " access 3 in mapper \\? id -1 time 2.000000");
}

}  // namespace
}  // namespace dispatch_test
