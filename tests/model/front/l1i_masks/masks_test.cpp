// The L1I's victim choice, the mask of a new line with its bit
// rearrangement, the reduction of a line after an EA alias, the partition
// flush of the instruction ERAT and the refusal of tables the rules cannot
// serve.
#include <type_traits>

#include "model/front/l1i_masks/masks.hpp"
#include "tests/model/front/l1i_masks/masks_fixture.hpp"

namespace masks_test {
namespace {

// Calls the L1I's victim, mask, reduction and ERAT flush methods one at a time on hand-set tables
// and compares the entry or mask each leaves. Arguments and results pass through fields of the
// data record and of the cache itself: the EA tag goes in by ic->eatag, a victim comes back in
// repl_slot, and a reduced mask is rewritten in the directory. Tests of the install and reduction
// rules clear the tables first, because values from the parameter file would otherwise take part
// in the choice.
constexpr std::int64_t kThreads = std::extent_v<decltype(model::L1Icache::thr)>;
constexpr std::int64_t kSet = 3;
constexpr std::int64_t kEaTag = 0x55;

class Masks : public MasksTest {
 protected:
  model::Dir3_tag* set() { return ic->dir[kSet]; }

  // Clears every table the mask rules read.
  void clear_tables() {
    // Zero does not empty a list: afterwards each candidate's list names thread 0, whose mask is 0
    // too.
    for (auto& t : ic->thread) t.bits = 0;
    for (auto& v : ic->invalid) v.value = 0;
    for (auto& cls : ic->test)
      for (auto& list : cls)
        for (auto& e : list) e.thred = 0;
    for (auto& cls : ic->install)
      for (auto& i : cls) i.trace_field = 0;
  }
};

TEST_F(Masks, TheVictimIsTheLeastRecentlyUsedOfTheFirstEntriesByItsNumber) {
  // The choice goes by halves: the half whose newest stamp is older wins, then the same within it.
  // For 50, 51, 4, 5 with four entries considered, 5 is older than 51, then 4 older than 5, which
  // gives entry 2. Equal stamps go to the second half.
  const struct {
    const char* what;
    std::int64_t stamps[8];
    std::int64_t considered, victim;
  } cases[] = {
      {"all empty: the second half wins every tie", {}, kL1iWays, kL1iWays - 1},
      {"ascending use", {10, 11, 12, 13, 14, 15, 16, 17}, kL1iWays, 0},
      {"halves by their newest use", {50, 51, 4, 5, 54, 55, 56, 57}, 4, 2},
      {"an empty first half wins", {0, 0, 50, 51, 54, 55, 56, 57}, 4, 1},
      {"only the first two", {9, 8, 1, 1, 1, 1, 1, 1}, 2, 1},
  };
  for (const auto& c : cases) {
    for (int w = 0; w < kL1iWays; ++w) {
      set()[w].tstamp = c.stamps[w];
      set()[w].number = 100 + w;
    }
    model::ref& r = reference();
    r.cache_index = kSet;
    r.x = c.considered;
    call(m::L1Icache::binlru_L1I_ref, r);
    EXPECT_EQ(r.repl_slot, 100 + c.victim) << c.what;
  }
  const struct {
    model::MethodId method;
    model::Ierat_dir_tag* row;
    std::int64_t y;
  } erats[] = {{m::L1Icache::binlru_ierat2_ref, ic->ierat2_dir[5], 5}, {m::L1Icache::binlru_ierat_ref, ic->ierat_dir[0], 0}};
  for (const auto& [method, row, y] : erats) {
    for (int e = 0; e < 2; ++e) row[e] = {.tstamp = e == 0 ? 9 : 3, .number = 40 + e};
    model::ref& r = reference();
    r.y = y;
    r.x = 2;
    call(method, r);
    EXPECT_EQ(r.repl_slot, 41);
  }
}

TEST_F(Masks, ANewLineTakesTheInstallMaskOfTheFirstCandidateNoWayServes) {
  clear_tables();
  ic->thread[1].bits = 2;
  ic->thread[4].bits = 4;
  // Candidate 0 lists thread 1, candidate 1 thread 4 (a list ends at 8),
  // the others thread 0, whose empty mask every way serves.
  ic->test[0][0][0].thred = 1;
  ic->test[0][0][1].thred = 8;
  ic->test[0][1][0].thred = 4;
  ic->test[0][1][1].thred = 9;
  for (int b = 0; b < 7; ++b) ic->install[0][b].trace_field = 10 + b;
  // A thread is served when a way with the same EA tag holds its whole mask. Mask 2 serves thread
  // 1 but not thread 4, so candidate 1 is chosen; mask 6 serves both, and with nothing left
  // unserved the last candidate, 6, gives its install mask 16.
  const struct {
    const char* what;
    std::int64_t mask, ea_tag, chosen;
  } cases[] = {
      {"no way of the EA tag", 2, kEaTag + 1, 0},
      {"thread 1 served", 2, kEaTag, 1},
      {"threads 1 and 4 served", 6, kEaTag, 6},
  };
  for (const auto& c : cases) {
    set()[1].trace_field = c.mask;
    set()[1].ea_tag = c.ea_tag;
    ic->eatag = kEaTag;
    model::ref& r = reference(0);
    r.cache_index = kSet;
    call(m::L1Icache::set_valids_ref, r);
    EXPECT_EQ(r.b, c.chosen) << c.what;
    EXPECT_EQ(r.v, 10 + c.chosen) << c.what;
    EXPECT_EQ(ic->fld[0].val, 10 + c.chosen) << c.what;
    EXPECT_EQ(ic->aa, 0) << c.what;
  }
}

TEST_F(Masks, AListStartingWithAThreadOfEmptyMaskConflictsWithEveryWayOfTheEaTag) {
  clear_tables();
  ic->test[1][0][0].thred = 3;  // thread 3: class 1, mask 0
  ic->test[1][0][1].thred = 8;
  ic->test[1][1][0].thred = 2;
  ic->thread[2].bits = 1;
  ic->test[1][1][1].thred = 8;
  // The way's empty mask does not hold thread 2's mask 1, so candidate 1 has no conflict and its
  // 21 is taken.
  ic->install[1][1].trace_field = 21;
  set()[0].ea_tag = kEaTag;  // an empty mask on an empty way
  ic->eatag = kEaTag;
  model::ref& r = reference(3);
  r.cache_index = kSet;
  call(m::L1Icache::set_valids_ref, r);
  EXPECT_EQ(r.b, 1);
  EXPECT_EQ(r.v, 21);
}

TEST_F(Masks, TheWaysMasksAreSeenFromTheInstallingThread) {
  // Threads 0 and 2 see the mask unchanged, bit 5 included; the others here lose bit 5 and get the
  // low bits reordered. The clear bit 1 moves to bit 0 for threads 1 and 7, to bit 2 for thread 3
  // and to bit 3 for thread 5.
  const struct {
    std::int64_t thread, seen;
  } cases[] = {{0, 0b101101}, {2, 0b101101}, {1, 0b01110}, {7, 0b01110}, {3, 0b01011}, {5, 0b00111}};
  for (const auto& c : cases) {
    ic->fld[2].val = 0b101101;
    ic->aa = 2;
    call(m::L1Icache::rearrange_bits_ref, reference(c.thread));
    EXPECT_EQ(ic->fld[2].val, c.seen) << c.thread;
    EXPECT_EQ(ic->xx, c.seen) << c.thread;
    EXPECT_EQ(ic->bitp[1].val, 8) << c.thread;
    EXPECT_EQ(ic->bitp[4].val, 1) << c.thread;
  }
}

class Reduce : public Masks {
 protected:
  // The mask left on way 2 of the set after thread t's reduction of `mask`.
  std::int64_t reduced(std::int64_t t, std::int64_t mask) {
    set()[2].trace_field = mask;
    model::ref& r = reference(t);
    r.a = kSet;
    r.x = 2;
    call(m::L1Icache::reduce_valids_ref, r);
    return set()[2].trace_field;
  }
};

TEST_F(Reduce, WithAllMasksZeroEveryThreadIsCovered) {
  clear_tables();
  ic->thread[0].bits = 0;
  EXPECT_EQ(reduced(0, 0b111), 0);
  // An empty thread mask is contained in any line mask, so every thread but the current one is
  // marked.
  for (std::int64_t t = 1; t < kThreads; ++t) EXPECT_EQ(ic->thr[t].vd, 1) << t;
  EXPECT_EQ(ic->thr[0].vd, 0);
}

TEST_F(Reduce, ALineOfOneOrTwoThreadsIsLeftToTheOtherThread) {
  clear_tables();
  ic->thread[0].bits = 1;
  ic->thread[1].bits = 2;
  for (std::int64_t t = 2; t < 8; ++t) ic->thread[t].bits = 16;
  EXPECT_EQ(reduced(0, 0), 0);      // no thread: unchanged
  EXPECT_EQ(reduced(0, 0b10), 0);   // only thread 1, not the current one
  EXPECT_EQ(reduced(0, 0b01), 0);   // only the current thread
  EXPECT_EQ(reduced(0, 0b11), 2);   // the other thread keeps it
  EXPECT_EQ(reduced(1, 0b11), 1);
  EXPECT_EQ(reduced(5, 0b11), 1);   // neither is current: the first
}

TEST_F(Reduce, ALineOfThreeOrMoreThreadsLosesOneOfTheThreadsBits) {
  if (kThreads < 4) GTEST_SKIP() << "two threads cover a line at most";
  // Thread 0's mask 3 gives two candidates from 15: 14 without bit 0 and 13 without bit 1. With t1
  // = 4 and t3 = 2, 14 still covers threads 1, 2 and 3, but 13 only 1 and 2, so 14 wins. With 5
  // and 10, 14 covers threads 2 and 3 and 13 covers 1 and 2; the tie goes to 13.
  const struct {
    const char* what;
    std::int64_t t1, t3, invalid0, invalid1, kept;
  } cases[] = {
      {"more threads kept", 4, 2, 0, 0, 14},
      {"candidate 0 refused", 4, 2, 14, 0, 13},
      {"candidate 1 refused", 4, 2, 13, 0, 14},
      {"both refused", 4, 2, 14, 13, 0},
      {"equal threads, more preferred ones", 5, 10, 0, 0, 13},
      {"all equal: candidate 0", 4, 16, 0, 0, 14},
  };
  for (const auto& c : cases) {
    clear_tables();
    for (auto& v : ic->invalid) v.value = 1;  // no candidate is 1
    // A 0 in the row stands for no refusal and becomes 1, which matches neither 14 nor 13.
    ic->invalid[0].value = c.invalid0 != 0 ? c.invalid0 : 1;
    ic->invalid[1].value = c.invalid1 != 0 ? c.invalid1 : 1;
    ic->thread[0].bits = 3;
    ic->thread[1].bits = c.t1;
    ic->thread[2].bits = 8;
    ic->thread[3].bits = c.t3;
    for (std::int64_t t = 4; t < 8; ++t) ic->thread[t].bits = 16;
    EXPECT_EQ(reduced(0, 0b1111), c.kept) << c.what;
    EXPECT_EQ(ic->choice[0].valid_pat, 14) << c.what;
    EXPECT_EQ(ic->choice[1].valid_pat, 13) << c.what;
  }
}

TEST_F(Masks, APartitionFlushInvalidatesTheEratEntriesOfThePartition) {
  ic->ierat_dir[0][0] = {.tstamp = 5, .part_iid = 7};
  ic->ierat_dir[0][1] = {.tstamp = 5, .part_iid = 8};
  for (auto* e : {&ic->ierat_dir[0][0], &ic->ierat_dir[0][1]})
    for (auto& v : e->valid) v.init = 1;
  // The two ERATs are invalidated differently: here the stamp goes to 0, while ierat_dir keeps its
  // stamp 5 and loses its valid bits.
  ic->ierat2_dir[6][23] = {.tstamp = 9, .part_iid = 7};
  ic->ierat2_dir[6][22] = {.tstamp = 9, .part_iid = 8};
  model::inst& i = *kept_record<model::inst>();
  i.part_id = 7;
  call(m::L1Icache::flush_all_ierat_inst, i);
  for (const auto& v : ic->ierat_dir[0][0].valid) EXPECT_EQ(v.init, 0);
  for (const auto& v : ic->ierat_dir[0][1].valid) EXPECT_EQ(v.init, 1);
  EXPECT_EQ(ic->ierat_dir[0][0].tstamp, 5);
  EXPECT_EQ(ic->ierat2_dir[6][23].tstamp, 0);
  EXPECT_EQ(ic->ierat2_dir[6][22].tstamp, 9);
}

using MasksDeathTest = Masks;

TEST_F(MasksDeathTest, MasksAndListsOutsideTheRulesAreRefused) {
  model::l1i_masks::check_l1i_masks(*ic);  // the shipped tables pass
  ic->thread[3].bits = 0b1100011;          // bits above 4 do not count
  ic->test[0][0][4].thred = 8;
  ic->test[0][0][5].thred = -1;  // after the end of its list: not read
  model::l1i_masks::check_l1i_masks(*ic);
  // An 8 in the first place is refused although further on it ends a list, so a list must name at
  // least one thread.
  const struct {
    void (*set)(model::L1Icache&);
    const char* message;
  } cases[] = {
      {[](model::L1Icache& c) { c.thread[3].bits = 0b111; },
       "ERROR: L1I thread\\[3\\].bits = 7 sets more than two of bits 0 to 4"},
      {[](model::L1Icache& c) { c.test[1][2][0].thred = 8; },
       "ERROR: L1I test\\[1\\]\\[2\\]\\[0\\].thred = 8 names no hardware thread \\(0 to 7\\)"},
      {[](model::L1Icache& c) { c.test[0][5][3].thred = -1; },
       "ERROR: L1I test\\[0\\]\\[5\\]\\[3\\].thred = -1 names no hardware thread"},
  };
  // The change is made in the exiting child process, so each case starts from tables that pass and
  // stops on its own change alone.
  for (const auto& c : cases)
    EXPECT_EXIT(
        {
          c.set(*ic);
          model::l1i_masks::check_l1i_masks(*ic);
        },
        ::testing::ExitedWithCode(1), c.message);
}

}  // namespace
}  // namespace masks_test
