// The rename repair of a flushed thread: which entries it releases, the
// release limit, the release times per register class and flush class, the
// reset of the thread's architected maps and the lowered in-use counts.
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "model/mapper/operands/named_entries.hpp"
#include "model/mapper/rename/amc_rows.hpp"
#include "tests/model/mapper/flush/flush_fixture.hpp"

namespace flush_test {
namespace {

using model::Rename_entry_tag;

void writer(Rename_entry_tag& e, std::int64_t t, std::int64_t wid) {
  e.valid = 1;
  e.trace_reg = t;
  e.wid = wid;
  e.ready_time = 0;
}

class RenameRepairTest : public FlushTest {
 protected:
  // Flush of thread t at point id, class 1, immediate mode.
  void flush(std::int64_t t, std::int64_t id) {
    map->flush[t].on = 1;
    map->flush[t].id = id;
    st->flush_type[t].type = 1;
  }
  void repair(std::int64_t t = 0) {
    op_running(m::mapper::flush_renames_and_cmpl_inst, t);
    run_cycles(1);
  }
};

template <class T>
std::vector<char> bytes(const T& v) {
  return {reinterpret_cast<const char*>(&v), reinterpret_cast<const char*>(&v) + sizeof v};
}

TEST_F(RenameRepairTest, AThreadWithoutActiveFlushKeepsItsRenamesAndMaps) {
  writer(map->gpr_rename[0][3], 0, 900);
  writer(map->cr_rename[2], 0, 900);
  map->gpr_arch[0][5].index = 3;
  map->cr_arch[0][1].index = 2;
  map->gpr_used[0].count = 1;
  map->flush[0].id = 100;  // on stays 0
  const auto gpr = bytes(map->gpr_rename), cr = bytes(map->cr_rename);
  const auto gpr_map = bytes(map->gpr_arch), cr_map = bytes(map->cr_arch);
  repair();
  EXPECT_EQ(bytes(map->gpr_rename), gpr);
  EXPECT_EQ(bytes(map->cr_rename), cr);
  EXPECT_EQ(bytes(map->gpr_arch), gpr_map);
  EXPECT_EQ(bytes(map->cr_arch), cr_map);
  EXPECT_EQ(map->gpr_used[0].count, 1);
}

TEST_F(RenameRepairTest, TheLimitIsTheFlushPointOrTheLastCompletedIdWhenLater) {
  struct Case {
    const char* name;
    std::int64_t flush_id;
    bool entry;                 // thread 0 has a valid entry of first id 300 (last completed 299)
    std::int64_t limit;
  };
  const Case cases[] = {
      {"no valid entry: the flush point", 250, false, 250},
      {"flush point older than the last completed", 250, true, 299},
      {"flush point younger than the last completed", 400, true, 400},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (model::Cmpl_tag& g : map->cmpl) g = {};
    // Entries the search passes over: another thread's, an invalid one, one without groups.
    gct(0, 1, 100);
    gct(1, 0, 100).valid = 0;
    gct(2, 0, 100).grup_cnt = 0;
    if (k.entry) {
      gct(5, 0, 350);
      gct(6, 0, 300);
    }
    flush(0, k.flush_id);
    writer(map->gpr_rename[0][0], 0, k.limit);
    writer(map->gpr_rename[0][1], 0, k.limit + 1);
    repair();
    EXPECT_EQ(map->gpr_rename[0][0].valid, 1) << "the writer at the limit stays";
    EXPECT_EQ(map->gpr_rename[0][1].valid, 0) << "the writer past the limit goes";
  }
}

TEST_F(RenameRepairTest, OnlyTheThreadsUnprotectedYoungerEntriesAreReleased) {
  flush(0, 500);
  Rename_entry_tag* g = map->gpr_rename[0];
  writer(g[0], 0, 600);                // released
  writer(g[1], 0, 600);
  g[1].stop_dealloc = 1;               // kept: general registers honour stop_dealloc
  writer(g[2], 1, 600);                // another thread's
  writer(g[3], 0, 500);                // at the flush point
  writer(g[4], 0, 600);
  g[4].valid = 0;                      // already free
  writer(map->fpr_rename[0][7], 0, 700);
  map->fpr_rename[0][7].stop_dealloc = 1;
  writer(map->cr_rename[4], 0, 650);
  map->cr_rename[4].stop_dealloc = 1;  // no exemption for condition-register entries
  writer(map->vmx_rename[0][2], 0, 650);
  map->vmx_rename[0][2].stop_dealloc = 1;
  repair();
  EXPECT_EQ(g[0].valid, 0);
  EXPECT_EQ(g[1].valid, 1);
  EXPECT_EQ(g[2].valid, 1);
  EXPECT_EQ(g[3].valid, 1);
  EXPECT_EQ(g[4].ready_time, 0) << "a free entry is left alone";
  EXPECT_EQ(map->fpr_rename[0][7].valid, 1);
  EXPECT_EQ(map->cr_rename[4].valid, 0);
  EXPECT_EQ(map->cr_rename[4].flushed, 1);
  EXPECT_EQ(map->vmx_rename[0][2].valid, 0);
}

// The release time of an entry of each class, for every flush class, in
// delayed mode (the delay one less).
TEST_F(RenameRepairTest, ReleaseTimeFollowsTheRegisterClassAndTheFlushClass) {
  const std::int64_t delay[] = {5, 7, 5, 4, 20, 10};
  constexpr bool four = CORVANE_THREADS == 4;
  struct Class {
    const char* name;
    std::span<Rename_entry_tag> entries;
    std::int64_t offset;  // from the current cycle, before the delay
    bool delayed;
  };
  const Class classes[] = {
      {"general", map->gpr_rename[0], four ? 0 : 9, true},
      {"floating-point", map->fpr_rename[0], four ? 0 : 9, true},
      {"condition register", map->cr_rename, four ? 0 : 2, true},
      {"link and count", map->lkct_rename, four ? 0 : 2, true},
      {"fixed-point exception", map->xer_rename, four ? 0 : 3, true},
      {"floating-point status", map->fpscr_rename, 1, false},
      {"other special", map->non_rename, 1, false},
      {"vector", map->vmx_rename[0], four ? 0 : 8, true},
  };
  map->delayed_flushing = 1;
  for (std::int64_t fc = 0; fc < 6; ++fc) {
    flush(0, 500);
    st->flush_type[0].type = fc;
    for (const Class& k : classes) writer(k.entries.back(), 0, 501);
    repair();
    const std::int64_t now = last_cycle();
    EXPECT_EQ(st->tempx, delay[fc] - 1);
    for (const Class& k : classes) {
      SCOPED_TRACE(k.name);
      EXPECT_EQ(k.entries.back().valid, 0);
      EXPECT_EQ(k.entries.back().ready_time, now + k.offset + (k.delayed ? delay[fc] - 1 : 0)) << "class " << fc;
    }
  }
  map->delayed_flushing = 0;
  st->flush_type[0].type = 3;
  writer(map->gpr_rename[0][0], 0, 501);
  repair();
  EXPECT_EQ(map->gpr_rename[0][0].ready_time, last_cycle() + (four ? 0 : 9) + 4) << "immediate mode";
}

TEST_F(RenameRepairTest, EveryMapOfTheThreadIsResetAndTheCountsDropByTheReleased) {
  flush(0, 500);
  for (int t = 0; t < 2; ++t)
    for (int r = 0; r < 100; ++r) {
      map->gpr_arch[t][r].index = map->fpr_arch[t][r].index = map->cr_arch[t][r].index = 7;
      map->lkct_arch[t][r].index = map->xer_arch[t][r].index = map->vmx_arch[t][r].index = 7;
      map->non_arch[t][r].index = map->non_arch[t][100 + r].index = 7;
    }
  writer(map->gpr_rename[0][0], 0, 600);
  writer(map->gpr_rename[0][1], 0, 601);
  writer(map->gpr_rename[0][2], 0, 400);  // survives: its map entry is reset all the same
  map->gpr_rename[0][0].quad = 2;
  map->gpr_rename[0][1].quad = 5;
  writer(map->xer_rename[1], 0, 600);
  map->gpr_used[0].count = 10;
  map->xer_used = 4;
  map->cr_used = 3;
  repair();
  for (int r = 0; r < 100; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(map->gpr_arch[0][r].index, 100000);
    EXPECT_EQ(map->fpr_arch[0][r].index, 100000);
    EXPECT_EQ(map->cr_arch[0][r].index, 1000);
    EXPECT_EQ(map->lkct_arch[0][r].index, 1000);
    EXPECT_EQ(map->xer_arch[0][r].index, 1000);
    EXPECT_EQ(map->vmx_arch[0][r].index, 1000);
    EXPECT_EQ(map->non_arch[0][r].index, 1000);
    EXPECT_EQ(map->non_arch[0][100 + r].index, 1000);
    EXPECT_EQ(map->gpr_arch[1][r].index, 7) << "another thread's map";
    EXPECT_EQ(map->cr_arch[1][r].index, 7);
    EXPECT_EQ(map->non_arch[1][100 + r].index, 7);
  }
  EXPECT_EQ(map->gpr_used[0].count, 8);
  EXPECT_EQ(map->xer_used, 3);
  EXPECT_EQ(map->cr_used, 3);
  EXPECT_EQ(st->gpr_rename_dcf[0][2].count, 1);
  EXPECT_EQ(st->gpr_rename_dcf[0][5].count, 1);
  EXPECT_EQ(st->gpr_rename_dcf[0][0].count, 0);
}

TEST_F(RenameRepairTest, AFlushClassOutsideTheTableIsRuntimeError15) {
  flush(0, 500);
  st->flush_type[0].type = 6;
  op_running(m::mapper::flush_renames_and_cmpl_inst);
  EXPECT_EXIT(run_until_stop(kStart), ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

// A general or floating-point entry past the limit that holds the value the
// register cache stands for (the register's oldest value entry, the cache
// holding the register) stays; the other entries past the limit go. Without
// the cache's way, or with an older entry left, it goes as before. The
// four-thread core has no such entry.
TEST_F(RenameRepairTest, TheEntryHoldingTheCachedValueStays) {
  struct Case {
    const char* name;
    bool cached;      // the cache holds the register
    bool survivor;    // an entry at the limit holds it too
    bool kept;        // the oldest entry past the limit stays
  };
  const Case cases[] = {
      {"cached, no older entry: kept", true, false, !model::rename::kFourThreads},
      {"not cached: released", false, false, false},
      {"cached with an older entry: released", true, true, false},
  };
  constexpr std::int64_t kReg = 7;
  for (const bool gpr : {true, false}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(gpr ? "gpr " : "fpr ") + k.name);
      const std::span<Rename_entry_tag> pool = gpr ? std::span<Rename_entry_tag>(map->gpr_rename[0])
                                                     : std::span<Rename_entry_tag>(map->fpr_rename[0]);
      for (Rename_entry_tag& e : pool) e = {};
      const std::int64_t w = model::rename::amc_row(kReg, 0);
      auto& row = gpr ? map->amc_gpr[0][w] : map->amc_fpr[0][w];
      row[0] = {};
      row[1] = {};
      if (k.cached) {
        row[1].valid = 1;
        row[1].reg_amc = kReg;
        row[1].trace_amc = 0;
      }
      writer(pool[9], 0, 620);    // a younger writer, examined first
      writer(pool[12], 0, 600);   // the oldest past the limit
      writer(pool[3], 0, k.survivor ? 500 : 630);
      for (const int i : {3, 9, 12}) pool[i].arch_reg = kReg;
      model::operands::NamedEntries::forget();
      flush(0, 500);
      repair();
      EXPECT_EQ(pool[12].valid, k.kept ? 1 : 0);
      EXPECT_EQ(pool[9].valid, 0);
      EXPECT_EQ(pool[3].valid, k.survivor ? 1 : 0);
    }
  }
}

}  // namespace
}  // namespace flush_test
