// A translated store against prepared LRQ entries of younger loads: the dcbz
// outcomes, the store-hits-load flushes of the store's own entry and of later
// entries with their flush points, the pending-flush rule, the loads that
// never count, the classification of a hit and the training of the
// store-hit-load table. The store reaches its translation stage two cycles
// after its address generation; the tests look no further than the cycle
// after.
#include "model/common/operation.hpp"
#include "tests/model/lsu/store_pipe/store_fixture.hpp"

namespace store_test {
namespace {

constexpr std::int64_t kStage5 = kAgen + 2;
constexpr bool kFour = CORVANE_THREADS == 4;

constexpr std::int64_t kOwnSlot = 3;  // the store's GCT entry (first id 498)
constexpr std::int64_t kOwnFlushPoint = 497;
constexpr std::int64_t kLine = 0x2000;

class HazardTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    entry(kOwnSlot, 498, 40);
    entry(7, 510, 41);  // the next younger entry of the thread
    entry(5, 520, 42);
  }

  model::Cmpl_tag& entry(std::int64_t k, std::int64_t iid, std::int64_t gid) {
    model::Cmpl_tag& e = map->cmpl[k];
    e.trace_cmp = 0;
    e.valid = 1;
    e.iid = iid;
    e.gid = gid;
    e.arch_iid = iid;
    return e;
  }

  // A younger load of thread 0 over bytes 0x2000..0x2007, in a GCT entry.
  model::LRQ_tag& load(int j, std::int64_t iid, std::int64_t slot, std::int64_t start = kLine) {
    model::LRQ_tag& e = l1->LRQ[j];
    e.iid = iid;
    e.cmpl_slot = slot;
    e.start = start;
    e.end = start + 7;
    e.tag2 = 0;
    e.trace_cpr = 0;
    return e;
  }

  // A store (or dcbz) of bytes 0x2000..0x2007 of thread 0.
  model::inst& store_at_line(bool dcbz = false) {
    model::inst& op = store();
    op.addr = kLine;
    op.addr_end = kLine + 7;
    op.arch_id = 500;
    op.dcbz = dcbz ? 1 : 0;
    op.j = 77;
    return op;
  }

  std::int64_t flushed_store_rows() const {
    std::int64_t n = 0;
    for (const auto& column : st->POWER_LSU_ST[0][2]) n += column.count;
    return n;
  }

  // The store flushed its own entry in its translation stage (a flush of the cause
  // `match`) and ended one cycle later.
  void expect_own_entry_flush(const model::inst& op, std::int64_t flush_column, std::int64_t match = 2) {
    run_until(kStage5);
    EXPECT_EQ(calls[HandleFlush].cycle, kStage5);
    EXPECT_EQ(calls[HandleFlush].z, kOwnFlushPoint);
    EXPECT_EQ(calls[FlushRenames].cycle, kStage5);
    EXPECT_EQ(calls[FlushFxIssue].cycle, kStage5);
    EXPECT_EQ(op.cmp_slot_match, match);
    EXPECT_EQ(map->flush[0].br_gtag, 40);
    EXPECT_EQ(st->POWER_FLUSH[0][flush_column].count, 1);
    EXPECT_EQ(st->POWER_GTAG_FLUSH, 1);
    EXPECT_EQ(flushed_store_rows(), 1);
    EXPECT_EQ(calls[ResetFlush].count, 0);
    run_until(kStage5 + 1);
    EXPECT_EQ(calls[ResetFlush].cycle, kStage5 + 1);
    run_until(kStage5 + 6);  // the common end
    EXPECT_FALSE(has_agent(&op));
  }

  // The store asked for a flush of younger work from z and goes on.
  void expect_younger_flush(const model::inst& op, std::int64_t z, std::int64_t gtag) {
    run_until(kStage5);
    EXPECT_EQ(calls[HandleFlush].cycle, kStage5);
    EXPECT_EQ(calls[HandleFlush].z, z);
    EXPECT_EQ(calls[FlushRenames].cycle, kStage5);
    EXPECT_EQ(op.cmp_slot_match, 3);
    EXPECT_EQ(op.flushed_last_cycle, z);
    EXPECT_EQ(map->flush[0].br_gtag, gtag);
    EXPECT_EQ(calls[FlushFxIssue].count, 0);
    EXPECT_EQ(flushed_store_rows(), 0);
    EXPECT_TRUE(has_agent(&op));
  }

  void expect_no_flush(const model::inst& op) {
    run_until(kStage5);
    EXPECT_EQ(calls[HandleFlush].count, 0);
    EXPECT_EQ(op.flushed_last_cycle, 0);
    EXPECT_TRUE(has_agent(&op));
  }
};

TEST_F(HazardTest, ADcbzHittingALoadOfItsOwnEntryFlushesTheEntryWhateverLowerEntriesHold) {
  model::inst& op = store_at_line(true);
  load(1, 512, 7);
  load(2, 503, 5);
  load(200, 505, kOwnSlot, kLine + 0x40);  // the same 128-byte line
  expect_own_entry_flush(op, 2);
  EXPECT_EQ(st->LHS[14].count, 1);
  EXPECT_EQ(st->DC[0][7].count, 1);
  EXPECT_EQ(op.j, 200);
  EXPECT_EQ(l1->SRQ[0].iid, 505);  // the load's id
}

TEST_F(HazardTest, ADcbzHittingLoadsOfLaterEntriesFlushesFromTheNextEntryAndGoesOn) {
  model::inst& op = store_at_line(true);
  load(3, 530, 5);
  load(9, 512, 7);
  expect_younger_flush(op, 509, 41);
  EXPECT_EQ(op.j, 9);
  EXPECT_EQ(op.x, 0);
  EXPECT_EQ(st->POWER_FLUSH[0][2].count, 1);
  EXPECT_EQ(st->LHS[14].count, 0);
  EXPECT_EQ(l1->LRQ[9].iid, 512);  // the dcbz leaves the load's entry alone
}

TEST_F(HazardTest, ADcbzHitOfALaterEntryWithoutAYoungerEntryFlushesNothing) {
  model::inst& op = store_at_line(true);
  map->cmpl[7].valid = map->cmpl[5].valid = 0;
  load(9, 512, 7);
  expect_no_flush(op);
  EXPECT_EQ(op.j, 9);
}

struct IgnoredLoad {
  const char* name;
  void (*change)(model::LRQ_tag&);
  bool four_thread_hit;  // the four-thread core compares neither the line nor tag2
};
const IgnoredLoad kIgnored[] = {
    {"another thread", [](model::LRQ_tag& e) { e.trace_cpr = 1; }, false},
    {"another tag2", [](model::LRQ_tag& e) { e.tag2 = 1; }, true},
    {"another line", [](model::LRQ_tag& e) { e.start = kLine + 0x80; }, true},
    {"an older load", [](model::LRQ_tag& e) { e.iid = 490; }, false},
};

class IgnoredLoadTest : public HazardTest, public testing::WithParamInterface<IgnoredLoad> {};

TEST_P(IgnoredLoadTest, ADcbzLeavesTheLoadAndItsJ) {
  const IgnoredLoad& k = GetParam();
  model::inst& op = store_at_line(true);
  k.change(load(4, 505, kOwnSlot));
  run_until(kStage5);
  if (kFour && k.four_thread_hit) {
    EXPECT_EQ(calls[HandleFlush].count, 1);
    EXPECT_EQ(op.j, 4);
  } else {
    EXPECT_EQ(calls[HandleFlush].count, 0);
    EXPECT_EQ(op.j, 77);
    EXPECT_TRUE(has_agent(&op));
  }
}

INSTANTIATE_TEST_SUITE_P(Loads, IgnoredLoadTest, testing::ValuesIn(kIgnored),
                         [](const auto& i) { return case_name(i.param.name); });

TEST_F(HazardTest, AStoreOverlappingALoadOfItsOwnEntryEndsWithTheEntryAndInstallsItsTag) {
  model::inst& op = store_at_line();
  op.iaddr = 0x4460;
  load(1, 512, 7, kLine + 0x100);  // no overlap
  load(30, 505, kOwnSlot, kLine + 4);
  expect_own_entry_flush(op, 4);
  EXPECT_EQ(st->LHS[14].count, 1);
  EXPECT_EQ(st->DC[0][7].count, 1);
  EXPECT_EQ(op.j, 30);
  EXPECT_EQ(l1->SRQ[0].iid, 505);
  EXPECT_EQ(st->LHS[13].count, 1);
  EXPECT_EQ(st->SHL_TABLE[0][2].count, 1);
  EXPECT_EQ(st->SHL_TABLE[model::all_threads_row()][2].count, 1);
  EXPECT_EQ(l1->SHL_TABLE[0].valid, 1);
  EXPECT_EQ(l1->SHL_TABLE[0].confirmed, kFour ? 1 : 0);
}

TEST_F(HazardTest, ALoadThatMayFollowTheStoreCausesNothing) {
  model::inst& op = store_at_line();
  load(30, 505, kOwnSlot).store_ok_id = 500;
  load(31, 512, 7).store_ok_id = 500;
  expect_no_flush(op);
  EXPECT_EQ(st->LHS[13].count, 1);
  EXPECT_EQ(st->SHL_TABLE[0][2].count, 0);
}

TEST_F(HazardTest, AnOperationWithoutTheStoreBitLooksForNoOverlap) {
  load(30, 505, kOwnSlot, kLine + 0x80);
  model::inst& op = store_at_line();
  op.etype = 0x20000;  // a synchronising operation
  expect_no_flush(op);
  EXPECT_EQ(st->LHS[13].count, 0);
}

// A load of a later entry: the store's group shape chooses the flush point.
struct LaterCase {
  const char* name;
  void (*setup)(HazardTest&, model::inst&);
  std::int64_t z;     // the flush point; 0: nothing flushed
  std::int64_t gtag;  // the flush's group tag
  bool ends;          // the store's own entry is flushed
};
const LaterCase kLater[] = {
    {"a store of a merged group flushes its own entry", [](HazardTest&, model::inst&) {}, kOwnFlushPoint, 40, true},
    {"an expanded store flushes from the next entry", [](HazardTest&, model::inst& op) { op.expand_type = 1; }, 509,
     41, false},
    {"the fifth slot flushes from the next entry", [](HazardTest&, model::inst& op) { op.groop_slot = 5; }, 509, 41,
     false},
    {"a lone unmerged group flushes from the next entry",
     [](HazardTest& t, model::inst&) {
       t.map->cmpl[kOwnSlot].no_merge = 1;
       t.map->cmpl[kOwnSlot].grup_cnt = 1;
     },
     509, 41, false},
    {"the second of two groups in its second slot flushes from the next entry",
     [](HazardTest& t, model::inst& op) {
       op.cmpl_sub_index = 1;
       op.groop_slot = 2;
       t.map->cmpl[kOwnSlot].grup_cnt = 2;
     },
     509, 41, false},
    {"the next entry of the same instruction is passed over",
     [](HazardTest& t, model::inst& op) {
       op.groop_slot = 5;
       t.map->cmpl[7].arch_iid = 500;
     },
     519, 42, false},
    {"no younger entry flushes nothing",
     [](HazardTest& t, model::inst& op) {
       op.groop_slot = 5;
       t.map->cmpl[7].valid = t.map->cmpl[5].valid = 0;
     },
     0, 0, false},
    {"a pending flush at the point already covers it",
     [](HazardTest& t, model::inst& op) {
       op.groop_slot = 5;
       t.map->flush[0].on = 1;
       t.map->flush[0].id = 509;
     },
     0, 0, false},
    {"a pending flush of younger work does not",
     [](HazardTest& t, model::inst& op) {
       op.groop_slot = 5;
       t.map->flush[0].on = 1;
       t.map->flush[0].id = 510;
     },
     509, 41, false},
};

class LaterEntryTest : public HazardTest, public testing::WithParamInterface<LaterCase> {};

TEST_P(LaterEntryTest, TheFlushPointFollowsTheGroupShape) {
  if (kFour) GTEST_SKIP() << "the four-thread core chooses the point by the youngest overlap";
  const LaterCase& k = GetParam();
  model::inst& op = store_at_line();
  load(2, 530, 5);
  load(9, 512, 7);  // the oldest overlapping load
  k.setup(*this, op);
  if (k.ends) {
    expect_own_entry_flush(op, 4, 3);
    EXPECT_EQ(st->LHS[14].count, 0);
  } else if (k.z != 0) {
    expect_younger_flush(op, k.z, k.gtag);
    EXPECT_EQ(l1->LRQ[9].iid, 0);  // the flushed load gives up its entry
    EXPECT_EQ(st->POWER_FLUSH[0][4].count, 1);
  } else {
    expect_no_flush(op);
    EXPECT_EQ(l1->LRQ[9].iid, 512);
  }
  EXPECT_EQ(op.j, 9);
  EXPECT_EQ(st->LHS[15].count, 1);
  EXPECT_EQ(st->DC[0][8].count, 1);
  EXPECT_EQ(st->SHL_TABLE[0][2].count, 1);  // trained with or without a flush
}

INSTANTIATE_TEST_SUITE_P(Shapes, LaterEntryTest, testing::ValuesIn(kLater),
                         [](const auto& i) { return case_name(i.param.name); });

TEST_F(HazardTest, TheFourThreadCoreFlushesASingleOverlapFromTheLoadsEntry) {
  if (!kFour) GTEST_SKIP() << "a four-thread rule";
  model::inst& op = store_at_line();
  map->cmpl[7].first_seq_num = 2;
  load(9, 512, 7);
  expect_younger_flush(op, 508, 41);  // the entry's iid less its first_seq_num
  EXPECT_EQ(l1->LRQ[9].iid, 0);
}

// The kind of a hit by the forms and address fields of the store and load.
struct Classification {
  const char* name;
  std::int64_t opcode;  // the store's
  std::int64_t image;   // RA bits 16..20, RB bits 11..15, the displacement below
  std::int64_t form, ra, rb, displacement;  // the load's
  int category;
};
constexpr std::int64_t image(std::int64_t ra, std::int64_t rb_or_displacement, bool x_form) {
  return (ra << 16) | (x_form ? rb_or_displacement << 11 : rb_or_displacement);
}
const Classification kClasses[] = {
    {"forms of another parity", 31, image(3, 4, true), 0, 3, 4, 0, 21},
    {"x-form with both registers", 31, image(3, 4, true), 1, 3, 4, 0, 18},
    {"x-form with RA only", 31, image(3, 4, true), 1, 3, 5, 0, 19},
    {"x-form with RB only", 31, image(3, 4, true), 1, 6, 4, 0, 25},
    {"x-form with neither", 31, image(3, 4, true), 1, 6, 5, 0, 20},
    {"d-form same displacement", 36, image(3, 0x18, false), 0, 3, 0, 0x18, 15},
    {"d-form other displacement", 36, image(3, 0x18, false), 0, 3, 0, 0x20, 16},
    {"d-form off the stack, same displacement", 36, image(1, 0x18, false), 0, 1, 0, 0x18, 22},
    {"d-form off the stack, other displacement", 36, image(1, 0x18, false), 0, 1, 0, 0x20, 23},
    {"d-form other base", 36, image(3, 0x18, false), 0, 4, 0, 0x18, 17},
    {"ds-form drops the low bits", 62, image(3, 0x1b, false), 2, 3, 0, 0x18, 15},
};

class ClassificationTest : public HazardTest, public testing::WithParamInterface<Classification> {};

TEST_P(ClassificationTest, TheHitCountsItsKind) {
  const Classification& k = GetParam();
  model::inst& op = store_at_line();
  op.opcode = k.opcode;
  op.image = k.image;
  model::LRQ_tag& e = load(30, 505, kOwnSlot);
  e.form = k.form;
  e.RA = k.ra;
  e.RB = k.rb;
  e.displacement = k.displacement;
  run_until(kStage5);
  EXPECT_EQ(st->SHL_TABLE[0][k.category].count, 1);
  EXPECT_EQ(st->SHL_TABLE[model::all_threads_row()][k.category].count, 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ClassificationTest, testing::ValuesIn(kClasses),
                         [](const auto& i) { return case_name(i.param.name); });

}  // namespace
}  // namespace store_test
