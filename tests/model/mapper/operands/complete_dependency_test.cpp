// The finish of an operation's register dependencies over the pools of every
// register class.
#include "tests/model/mapper/operands/operands_fixture.hpp"

#include <iterator>
#include <string>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/named_entries.hpp"

namespace operands_test {
namespace {

using model::Rename_entry_tag;

class CompleteDependency : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    op = new_op();
    op->reg_write_A = op->reg_write_B = op->reg_write_C = 900;
  }
  void finish_at(std::int64_t cycle) { call_at(cycle, m::mapper::complete_dependency_inst, op); }
  // Entry e allocated to writer `wid`, as dispatch's target set-up leaves it.
  Rename_entry_tag* allocated(Rename_entry_tag* e, std::int64_t arch, std::int64_t wid, std::int64_t trace = 0) {
    e->arch_reg = arch;
    e->wid = wid;
    e->trace_reg = trace;
    e->valid = 1;
    model::operands::NamedEntries::named(*map, *e);
    return e;
  }

  model::inst* op = nullptr;
};

// A pool entry of a class, as the class table names it.
struct ClassRow {
  std::int64_t reg_class;
  Rename_entry_tag* (*entry)(model::mapper&, int);
  std::int64_t* (*used)(model::mapper&);
  std::int64_t delay, delay_four;
  int (*size)(model::mapper&);  // entries in the pool (of a group)
};

const ClassRow kClasses[] = {
    {0, [](model::mapper& m, int i) { return &m.gpr_rename[0][i]; }, [](model::mapper& m) { return &m.gpr_used[0].count; },
     4, 1,
     [](model::mapper& m) { return static_cast<int>(std::size(m.gpr_rename[0])); }},
    {1, [](model::mapper& m, int i) { return &m.fpr_rename[0][i]; }, [](model::mapper& m) { return &m.fpr_used[0].count; },
     4, 1,
     [](model::mapper& m) { return static_cast<int>(std::size(m.fpr_rename[0])); }},
    {2, [](model::mapper& m, int i) { return &m.cr_rename[i]; }, [](model::mapper& m) { return &m.cr_used; }, 1, 1,
     [](model::mapper& m) { return static_cast<int>(std::size(m.cr_rename)); }},
    {3, [](model::mapper& m, int i) { return &m.lkct_rename[i]; }, [](model::mapper& m) { return &m.lkct_used; }, 1, 2,
     [](model::mapper& m) { return static_cast<int>(std::size(m.lkct_rename)); }},
    {4, [](model::mapper& m, int i) { return &m.xer_rename[i]; }, [](model::mapper& m) { return &m.xer_used; }, 0, 1,
     [](model::mapper& m) { return static_cast<int>(std::size(m.xer_rename)); }},
    {5, [](model::mapper& m, int i) { return &m.fpscr_rename[i]; }, [](model::mapper& m) { return &m.fpscr_used; }, 0,
     0, [](model::mapper& m) { return static_cast<int>(std::size(m.fpscr_rename)); }},
    {6, [](model::mapper& m, int i) { return &m.non_rename[i]; }, [](model::mapper& m) { return &m.non_used; }, 0, 0,
     [](model::mapper& m) { return static_cast<int>(std::size(m.non_rename)); }},
    {8, [](model::mapper& m, int i) { return &m.vmx_rename[0][i]; }, [](model::mapper& m) { return &m.vmx_used[0].count; },
     4, 1,
     [](model::mapper& m) { return static_cast<int>(std::size(m.vmx_rename[0])); }},
};

TEST_F(CompleteDependency, FreesOnlyTheOlderWritersOfTheRegisterAndThread) {
  std::int64_t cycle = 10;
  for (const ClassRow& c : kClasses) {
    SCOPED_TRACE(c.reg_class);
    Rename_entry_tag* own = allocated(c.entry(*map, 0), 5, 100);
    own->written = 1;
    link_target(op, 0, own);
    op->reg_write_A = c.reg_class * 100 + 5;
    Rename_entry_tag* older = allocated(c.entry(*map, 3), 5, 60);
    Rename_entry_tag* other_thread = allocated(c.entry(*map, 4), 5, 60, 1);
    Rename_entry_tag* younger = allocated(c.entry(*map, 5), 5, 130);
    Rename_entry_tag* other_reg = allocated(c.entry(*map, 6), 6, 60);
    Rename_entry_tag* already_free = allocated(c.entry(*map, 7), 5, 50);
    already_free->valid = 0;
    already_free->ready_time = 3;
    *c.used(*map) = 20;
    finish_at(cycle);
    EXPECT_EQ(older->valid, 0);
    EXPECT_EQ(older->ready_time, cycle + (CORVANE_THREADS == 4 ? c.delay_four : c.delay));
    EXPECT_EQ(*c.used(*map), 19);
    for (Rename_entry_tag* kept : {own, other_thread, younger, other_reg}) EXPECT_EQ(kept->valid, 1);
    EXPECT_EQ(already_free->ready_time, 3);
    op->write[0].rename = {};
    for (int i = 0; i < 8; ++i) *c.entry(*map, i) = Rename_entry_tag{};
    cycle += 10;
  }
  EXPECT_EQ(out->gpr_vsx_rename_cmpl[0].count, 2) << "one general and one floating-point entry";
}

// Older writers of the register all over each pool, down to its last
// entries, each followed by four freed entries of the register (which keep
// their register and ready time) and one of another register: the search from
// one writer on meets a freed entry at each step of its stride and in its tail.
TEST_F(CompleteDependency, TheOlderEntriesAreFoundAllOverThePool) {
  std::int64_t cycle = 10;
  const auto kind = [](int i) { return i % 6 == 0 ? 'w' : i % 6 == 5 ? 'o' : 'f'; };  // older writer, other, freed
  for (const ClassRow& c : kClasses) {
    SCOPED_TRACE(c.reg_class);
    op->reg_write_A = c.reg_class * 100 + 5;
    for (int i = 0, n = c.size(*map); i < n; ++i) {
      Rename_entry_tag* e = allocated(c.entry(*map, i), kind(i) == 'o' ? 6 : 5, 60);
      if (kind(i) == 'f') e->valid = 0;
      e->ready_time = 3;
    }
    *c.used(*map) = 1000;
    finish_at(cycle);
    int freed = 0;
    for (int i = 0, n = c.size(*map); i < n; ++i) {
      const bool older = kind(i) == 'w';
      EXPECT_EQ(c.entry(*map, i)->valid, kind(i) == 'o' ? 1 : 0) << "entry " << i;
      EXPECT_EQ(c.entry(*map, i)->ready_time, older ? cycle + (CORVANE_THREADS == 4 ? c.delay_four : c.delay) : 3)
          << "entry " << i;
      freed += older;
    }
    EXPECT_EQ(*c.used(*map), 1000 - freed);
    for (int i = 0, n = c.size(*map); i < n; ++i) *c.entry(*map, i) = Rename_entry_tag{};
    cycle += 10;
  }
}

// The register and the allocation mark are compared whole: entries that
// differ from (register, 1) only in a high or a low half of either word stay
// as they are, in the pool's chunks of sixteen and in its last entries alike.
TEST_F(CompleteDependency, OnlyTheWholeRegisterAndMarkMatch) {
  constexpr std::int64_t kHigh = std::int64_t{1} << 32;
  struct NearMiss {
    std::int64_t arch, valid;
  };
  const NearMiss kNearMisses[] = {{5 + kHigh, 1}, {5 - kHigh, 1}, {5, 1 + kHigh}, {5, 1 - kHigh}, {4, 1}, {5, 2}};
  std::int64_t cycle = 10;
  for (const ClassRow& c : kClasses) {
    SCOPED_TRACE(c.reg_class);
    op->reg_write_A = c.reg_class * 100 + 5;
    const int n = c.size(*map);
    for (int i = 0; i < n; ++i) {
      const NearMiss& miss = kNearMisses[i % std::size(kNearMisses)];
      Rename_entry_tag* e = allocated(c.entry(*map, i), i % 7 == 3 ? 5 : miss.arch, 60);
      if (i % 7 != 3) e->valid = miss.valid;
    }
    finish_at(cycle);
    for (int i = 0; i < n; ++i) {
      const Rename_entry_tag& e = *c.entry(*map, i);
      EXPECT_EQ(e.valid, i % 7 == 3 ? 0 : kNearMisses[i % std::size(kNearMisses)].valid) << "entry " << i;
    }
    for (int i = 0; i < n; ++i) *c.entry(*map, i) = Rename_entry_tag{};
    cycle += 10;
  }
}

TEST_F(CompleteDependency, AStopDeallocGeneralEntryStaysAllocated) {
  op->reg_write_A = 5;
  Rename_entry_tag* older = allocated(&map->gpr_rename[0][3], 5, 60);
  older->stop_dealloc = 1;
  finish_at(10);
  EXPECT_EQ(older->valid, 1);
}

// A younger writer freed the target's entry (a store-conditional's address op
// releases while its group is completing, before the older writers of the
// group end), and dispatch may have given it out again since, to an operation
// still in flight or flushed, of the thread or of another: the target is
// dropped and frees nothing, and the entry's marks, another operation's, stop
// nothing.
TEST_F(CompleteDependency, ATargetFreedFirstIsDroppedAndFreesNothing) {
  struct Case {
    const char* name;
    std::int64_t valid, written, arch, wid, trace;  // the entry the target names, at the finish
  };
  const Case cases[] = {
      {"freed", 0, 1, 5, 100, 0},
      {"given out again", 1, 0, 19, 130, 0},
      {"given out again and flushed", 0, 0, 20, 130, 0},
      {"given out again to another thread", 1, 0, 19, 100, 1},
  };
  std::int64_t cycle = 10;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Rename_entry_tag* own = allocated(&map->gpr_rename[0][0], k.arch, k.wid, k.trace);
    own->valid = k.valid;
    own->written = k.written;
    link_target(op, 0, own);
    op->reg_write_A = 5;
    Rename_entry_tag* older = allocated(&map->gpr_rename[0][3], 5, 60);
    op->umap_index = 0;
    map->umapper[0].iid = 100;
    finish_at(cycle);
    EXPECT_EQ(op->reg_write_A, 1000);
    EXPECT_EQ(older->valid, 1);
    EXPECT_EQ(own->valid, k.valid);
    if (CORVANE_THREADS != 4) {
      EXPECT_EQ(map->umapper[0].iid, 0);
      EXPECT_EQ(map->umapper[0].ready_time, cycle + 2);
    }
    cycle += 10;
  }
}

// The drop is the freed target's own: the other targets keep their registers.
TEST_F(CompleteDependency, OnlyTheTargetWhoseEntryWasFreedIsDropped) {
  Rename_entry_tag* kept = allocated(&map->gpr_rename[0][0], 5, 100);
  kept->written = 1;
  link_target(op, 0, kept);
  op->reg_write_A = 5;
  Rename_entry_tag* freed = allocated(&map->cr_rename[1], 3, 100);
  freed->valid = 0;  // freed by a younger writer
  freed->written = 1;
  link_target(op, 1, freed);
  op->reg_write_B = 203;
  finish_at(10);
  EXPECT_EQ(op->reg_write_A, 5);
  EXPECT_EQ(op->reg_write_B, 1000);
}

TEST_F(CompleteDependency, DontUseWritesSkipsOnlyTheDrop) {
  Rename_entry_tag* own = allocated(&map->cr_rename[0], 5, 100);
  own->valid = 0;
  own->written = 1;
  link_target(op, 0, own);
  op->reg_write_A = 205;
  op->dont_use_writes = 1;
  Rename_entry_tag* older = allocated(&map->cr_rename[3], 5, 60);
  finish_at(10);
  EXPECT_EQ(op->reg_write_A, 205);
  EXPECT_EQ(older->valid, 0);
}

// A store-conditional's address op releases its dependencies (without a
// rename entry of its own, its base register's entry is named by the
// store-conditional) a few cycles after its group began completing, past
// every flush test. While a pool entry still holds its write of the register
// it frees the older writers' entries; once a flush of its group freed that
// entry, or it went to another operation, the older entries stay. Any other
// operation frees them as before.
TEST_F(CompleteDependency, AStoreConditionalsAddressOpWhoseWriteWasFlushedFreesNothing) {
  struct Case {
    const char* name;
    std::int64_t address_op;            // store_agen_for_stwcx
    std::int64_t valid, wid, trace;     // the entry of the op's write, at the release
    bool older_freed;
  };
  const Case cases[] = {
      {"address op, write held", 1, 1, 100, 0, true},
      {"address op, write flushed", 1, 0, 100, 0, false},
      {"address op, entry given out again", 1, 1, 130, 0, false},
      {"address op, entry of another thread", 1, 1, 100, 1, false},
      {"other store, write gone", 0, 0, 100, 0, true},
  };
  std::int64_t cycle = 10;
  for (const bool gpr : {true, false}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(gpr ? "gpr " : "fpr ") + k.name);
      Rename_entry_tag* pool = gpr ? map->gpr_rename[0] : map->fpr_rename[0];
      Rename_entry_tag* own = allocated(&pool[9], 5, k.wid, k.trace);
      own->valid = k.valid;
      own->written = 0;  // the store-conditional's result comes with the nest's answer
      Rename_entry_tag* older = allocated(&pool[3], 5, 60);
      op->store_agen_for_stwcx = k.address_op;
      op->dont_use_writes = 1;
      op->reg_write_A = gpr ? 5 : 105;
      finish_at(cycle);
      EXPECT_EQ(older->valid, k.older_freed ? 0 : 1);
      EXPECT_EQ(own->valid, k.valid);
      EXPECT_EQ(op->reg_write_A, gpr ? 5 : 105);
      pool[3] = pool[9] = Rename_entry_tag{};
      cycle += 10;
    }
  }
}

TEST_F(CompleteDependency, AnUnwrittenTargetStopsTheRunUnlessAPieceOrAShadowMove) {
  Rename_entry_tag* own = allocated(&map->gpr_rename[0][0], 5, 100);
  link_target(op, 0, own);
  EXPECT_EXIT(finish_at(10), testing::ExitedWithCode(1), "ERROR: did not set targets id 100 trace 0 sub 0 type 0 ");
  op->sub_id = 1;
  finish_at(11);
  op->sub_id = 0;
  op->issue_flag = 0x40000;
  finish_at(12);
}

TEST_F(CompleteDependency, ImpossibleValuesAreRuntimeErrors) {
  op->reg_write_A = 705;
  EXPECT_EXIT((stdout_to_stderr(), finish_at(10)), testing::ExitedWithCode(1), "code 15");
  op->reg_write_A = 900;
  Rename_entry_tag* own = allocated(&map->gpr_rename[0][0], 5, 100);
  own->written = 1;
  own->valid = 2;
  link_target(op, 0, own);
  EXPECT_EXIT((stdout_to_stderr(), finish_at(11)), testing::ExitedWithCode(1), "code 15");
}

TEST_F(CompleteDependency, OnlyRequestedSwapsAreDroppedAndTheirMailboxesFreed) {
  Rename_entry_tag* src = gpr(1);
  link_source(op, 0, src, 50);
  link_source(op, 1, src, 50);
  model::Swap_mailbox_tag& box = map->swap_mailbox[17];
  box = {100, 0, 1000, 0};
  op->read[0].swap_requested = 1;
  ptr_assign(&op->read[0].swap_box, header_of(op), &box, header_of(map));
  op->read[1].swap_requested = 2;
  call_at(10, m::mapper::clear_swapbox_inst, op);
  EXPECT_EQ(op->read[0].swap_requested, 0);
  EXPECT_EQ(box.iid, 0);
  EXPECT_EQ(op->read[1].swap_requested, 2);
  op->read[0].swap_requested = 1;  // the mailbox was given to another operation
  EXPECT_EXIT(call_at(11, m::mapper::clear_swapbox_inst, op), testing::ExitedWithCode(1),
              "ERROR swapbox gone CLEAR - id 100 trace 0 ");
}

}  // namespace
}  // namespace operands_test
