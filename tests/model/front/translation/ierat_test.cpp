// The instruction ERAT: entries per thread, the thread clear, the LRU victim
// of an install, the page-size class compare, the lookup's IC_TRANS columns
// and the methods without a caller (warm install, row hashes, shared clear).
#include "kernel/parms/run_parameters.hpp"
#include "tests/model/front/translation/translation_fixture.hpp"

namespace translation_test {
namespace {

using model::ierat::Entry;
using model::ierat::Key;

constexpr std::int64_t kPage = 0x12345000;

// An entry's first valid word; the one-thread core's entries have none (1).
template <class E>
std::int64_t valid_word(const E& e) {
  if constexpr (requires { e.valid; })
    return e.valid[0].init;
  else
    return 1;
}

// Sets an entry's first valid word, where it has one.
template <class E>
void set_valid_word(E& e) {
  if constexpr (requires { e.valid; }) e.valid[0].init = 1;
}

class Ierat : public TranslationTest {
 protected:
  std::int64_t live_entries() {
    std::int64_t n = 0;
    for (std::int64_t y = 0; y < model::ierat::kRows; ++y)
      for (std::int64_t i = 0; i < kEntries; ++i) n += model::ierat::row(*ifu, *ic, y)[i].tstamp != 0 ? 1 : 0;
    return n;
  }
  // Fills entry i of the record's row with the key, stamped `stamp`.
  void fill(const model::ref& r, std::int64_t i, const Key& k, std::int64_t stamp) {
    model::ierat::fill(*units[r.trace], *ic, model::ierat::row_of(r.z, r.trace), i, k, 0, stamp);
  }
  void clear_thread(int t) {
    auto* op = start<model::inst>(m::ifetch_unit::clear_thread_ierat_inst, units[t]);
    op->trace = t;
    run_cycles(1);
  }
};

TEST_F(Ierat, TwoThreadsTranslatingOnePageGetAnEntryEachAndNeverHitTheOthers) {
  if (CORVANE_THREADS == 1) GTEST_SKIP() << "one thread";
  model::ref& r0 = access(0, kPage);
  model::ref& r1 = access(1, kPage);
  translate(r0);
  translate(r1);
  EXPECT_EQ(live_entries(), 2);
  EXPECT_EQ(row_of(r0)[r0.repl_slot].trace_erat, 0);
  EXPECT_EQ(row_of(r1)[r1.repl_slot].trace_erat, 1);
  EXPECT_TRUE(hits(r0));
  EXPECT_TRUE(hits(r1));
  row_of(r0)[r0.repl_slot].tstamp = 0;  // thread 0's entry goes: thread 1's does not serve it
  EXPECT_FALSE(hits(r0));
  EXPECT_TRUE(hits(r1));
}

TEST_F(Ierat, ClearingAThreadsEntriesLeavesTheOtherThreadsHitting) {
  model::ref& r0 = access(0, kPage);
  translate(r0);
  if constexpr (CORVANE_THREADS == 1) {
    clear_thread(0);  // the one thread owns every entry
    EXPECT_EQ(live_entries(), 0);
    EXPECT_FALSE(hits(r0));
  } else {
    model::ref& r1 = access(1, kPage);
    model::ref& other = access(1, kPage + 0x3000);
    translate(r1);
    translate(other);
    clear_thread(1);
    EXPECT_FALSE(hits(r1));
    EXPECT_FALSE(hits(other));
    EXPECT_TRUE(hits(r0));
    EXPECT_EQ(live_entries(), 1);
  }
}

// A lookup answers the first live entry of its page: entries written by name
// before the first lookup (as a parameter file does) are seen, an emptied
// entry that keeps the page is passed over for the next one, and once the
// unit's copy or the thread's entries are cleared only what is filled again
// is found.
TEST_F(Ierat, ALookupAnswersTheFirstLiveEntryOfItsPage) {
  model::ref& r = access(0, kPage);
  const Key k = model::ierat::key_of(r, 0);
  Entry* row = row_of(r);
  const std::int64_t first = kEntries > 2 ? 3 : 0, second = kEntries - 1;
  for (const std::int64_t i : {first, second}) {
    Entry& e = row[i];
    e.size = k.size;
    e.tag = k.page;
    e.segment = k.segment;
    e.segment2 = k.segment2;
    e.tstamp = 4;
    set_valid_word(e);
  }
  if (kEntries > 2) {
    row[first + 1] = row[first];
    row[first + 1].segment2 = k.segment2 + 1;  // another context
  }
  ASSERT_TRUE(hits(r));
  EXPECT_EQ(r.repl_slot, first);
  row[first].tstamp = 0;
  ASSERT_TRUE(hits(r));
  EXPECT_EQ(r.repl_slot, second);
  if (CORVANE_THREADS != 1) return;  // the unit's copy is the live ERAT of one thread only
  start_on(r, m::ifetch_unit::clear_ierat_dir_ref);
  run_cycles(1);
  EXPECT_FALSE(hits(r));
  fill(r, 7, k, 5);
  ASSERT_TRUE(hits(r));
  EXPECT_EQ(r.repl_slot, 7);
  clear_thread(0);
  EXPECT_FALSE(hits(r));
  fill(r, 9, k, 6);
  fill(r, 8, Key{k.size, k.page + 1, k.segment, k.segment2, 0, 0}, 6);
  ASSERT_TRUE(hits(r));
  EXPECT_EQ(r.repl_slot, 9);
}

// The key word of page 0 in context 0 (a low fetch address) is not the word
// of an empty entry, so its lookup does not read every empty entry.
TEST(IeratKeyWord, PageZeroIsNotTheWordOfAnEmptyEntry) {
  EXPECT_NE(model::ierat::key_word(Key{}), model::ierat::kNoKeyWord);
}

// An install replaces the entry with the smallest stamp, the highest of equal
// ones: an empty entry before any used one.
struct VictimCase {
  const char* name;
  std::vector<std::int64_t> oldest;  // entries given the smallest stamp (0: empty)
  std::int64_t stamp;
};

class IeratVictim : public Ierat, public ::testing::WithParamInterface<VictimCase> {};

TEST_P(IeratVictim, AnInstallReplacesTheLeastRecentlyUsedEntryTheHighestOfEqualOnes) {
  model::ref& r = access(0, kPage);
  Entry* row = row_of(r);
  for (std::int64_t i = 0; i < kEntries; ++i)
    fill(r, i, Key{0, 0x100 + i, 0x77, 0x5, 0, 0}, 9);
  const auto& c = GetParam();
  std::vector<std::int64_t> oldest;
  for (std::int64_t i : c.oldest) oldest.push_back(i < 0 ? kEntries + i : i);
  for (std::int64_t i : oldest) row[i].tstamp = c.stamp;
  translate(r);
  const std::int64_t victim = oldest.back();
  EXPECT_EQ(r.repl_slot, victim);
  EXPECT_EQ(row[victim].tag, r.z);
  EXPECT_EQ(row[victim].tstamp, last_cycle());
  EXPECT_EQ(valid_word(row[victim]), 1);
  for (std::int64_t i : oldest)
    if (i != victim) EXPECT_EQ(row[i].tstamp, c.stamp);
  EXPECT_TRUE(hits(r));
}

INSTANTIATE_TEST_SUITE_P(Rows, IeratVictim,
                         ::testing::Values(VictimCase{"Full", {0, -1 - (kEntries > 2 ? 1 : 0)}, 4},
                                           VictimCase{"Empties", {0, -1 - (kEntries > 2 ? 3 : 0)}, 0},
                                           VictimCase{"FirstEmpty", {0}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

class IeratPageClass : public Ierat, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(IeratPageClass, ALookupHitsOnlyAnEntryOfItsPageSizeClass) {
  model::ref& r = access(0, kPage);
  r.a = GetParam();
  Entry* row = row_of(r);
  model::ierat::Entry& e = row[kEntries - 1];
  fill(r, kEntries - 1, Key{1, r.z, r.c, r.i_addr_c, 0, 0}, 2);
  EXPECT_EQ(hits(r), r.a == 1);
  EXPECT_EQ(ifu->hit_ierat, r.a == 1 ? 1 : 0);
  EXPECT_EQ(e.tstamp, r.a == 1 ? last_cycle() : 2);  // a hit refreshes the stamp
}

INSTANTIATE_TEST_SUITE_P(Classes, IeratPageClass, ::testing::Values(0, 1));

// IC_TRANS columns: a first read's hit and miss, a read after a translation's
// hit and miss; the all-threads row is number_of_traces.
struct ColumnCase {
  bool present, after_translation;
  std::int64_t column;
};

class IeratColumns : public Ierat, public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(IeratColumns, AReadCountsItsOutcomeForTheThreadAndAllThreads) {
  const auto& c = GetParam();
  kernel::run_parameters.number_of_traces = 3;
  model::ref& r = access(0, kPage);
  r.wg = 1;
  r.ipage_size = 2;
  auto& g = ifu->decode_buf[5];
  g.used = 1;
  g.trans_valid_time = 7;
  if (c.present) fill(r, 0, model::ierat::key_of(r, 0), 2);
  r.missed_ierat = c.after_translation ? 1 : 0;
  read(r);
  EXPECT_EQ(r.rejected_trans, c.after_translation ? 1 : 0);
  EXPECT_EQ(r.missed_ierat, c.present ? 0 : 1);
  for (const int row : {0, 3}) {
    EXPECT_EQ(st->IC_TRANS[row][1][c.column].count, 1) << row;
    EXPECT_EQ(st->IC_TRANS_TLB[row][1][2][c.column].count, 1) << row;
  }
  std::int64_t counted = 0;
  for (const auto& k : st->IC_TRANS[0][1]) counted += k.count;
  EXPECT_EQ(counted, 1);
  EXPECT_EQ(g.used, c.present ? 1 : 0);
  EXPECT_EQ(g.trans_valid_time, c.present ? 7 : 0);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, IeratColumns,
                         ::testing::Values(ColumnCase{true, false, 0}, ColumnCase{false, false, 1},
                                           ColumnCase{true, true, 10}, ColumnCase{false, true, 11}));

TEST_F(Ierat, AWarmInstallTakesTheFirstEmptyEntryOfItsRowUntilTheRowIsFull) {
  model::ref& r = access(0, kPage);
  r.u = 0;
  r.y = model::ierat::row_of(r.z, 0);
  Entry* row = row_of(r);
  row[0].tstamp = 3;
  start_on(r, m::ifetch_unit::install_warm_ierat_ref);
  run_cycles(1);
  EXPECT_EQ(r.repl_slot, 1);
  EXPECT_EQ(row[1].tag, r.z);
  EXPECT_EQ(row[1].tstamp, last_cycle());
  for (std::int64_t i = 0; i < kEntries; ++i) row[i].tstamp = 3;
  r.repl_slot = -1;
  start_on(r, m::ifetch_unit::install_warm_ierat_ref);
  run_cycles(1);
  EXPECT_EQ(r.repl_slot, -1);
}

struct HashCase {
  std::int64_t a, addr, d, e;
};

class SecondaryIndex : public Ierat, public ::testing::WithParamInterface<HashCase> {};

TEST_P(SecondaryIndex, TheRowIsTwoAddressFieldsAboveThePageOffsetXored) {
  const auto& c = GetParam();
  model::ref& r = access(0, c.addr);
  r.a = c.a;
  start_on(r, m::ifetch_unit::get_secondary_index_ref);
  run_cycles(1);
  EXPECT_EQ(r.v, c.d);
  EXPECT_EQ(r.u, c.e);
  EXPECT_EQ(r.y, c.d ^ c.e);
}

INSTANTIATE_TEST_SUITE_P(Classes, SecondaryIndex,
                         ::testing::Values(HashCase{0, (5 << 15) | (3 << 12), 5, 3},
                                           HashCase{1, (6 << 19) | (6 << 16) | (7 << 12), 6, 6},
                                           HashCase{2, (1L << 27) | (4L << 24) | (7 << 16), 1, 4}));

TEST_F(Ierat, TheSharedClearTakesOneThreadsValidWordAndEntries) {
  // Three entries of the L1I's table, in one row or (four threads) in three.
  const auto entry = [this](std::int64_t i) -> model::Ierat_dir_tag& {
    return kEntries > 2 ? ic->ierat_dir[0][i] : ic->ierat_dir[i][0];
  };
  for (std::int64_t i = 0; i < 3; ++i) {
    model::Ierat_dir_tag& e = entry(i);
    e.tstamp = 4;
    e.trace_erat = i;
    e.valid[1].init = e.valid[2].init = 1;
  }
  model::ref& r = access(0, kPage);
  r.x = 1;
  start_on(r, m::ifetch_unit::flush_ierat_ref);
  run_cycles(1);
  for (std::int64_t i = 0; i < 3; ++i) {
    const model::Ierat_dir_tag& e = entry(i);
    EXPECT_EQ(e.tstamp, i == 1 ? 0 : 4) << i;
    EXPECT_EQ(e.valid[1].init, 0) << i;
    EXPECT_EQ(e.valid[2].init, 1) << i;
  }
}

using IeratDeathTest = Ierat;

TEST_F(IeratDeathTest, AnUnknownPageClassOfTheSecondaryIndexIsARuntimeError) {
  model::ref& r = access(0, kPage);
  r.a = 3;
  start_on(r, m::ifetch_unit::get_secondary_index_ref);
  EXPECT_EXIT(run_until_stop(last_cycle() + 1), ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

TEST_F(IeratDeathTest, AnUnknownResumePointNamesTheReadAndItsSerial) {
  Header* data = allocate_data_structure(model::ref::kTypeId, 0);
  initialize_data_structure(data);
  Agent* a = create_agent_g(data, header_of(ifu), header_of(ifu), 1.0, now());
  a->top->method = model::method_fn(m::ifetch_unit::read_ierat_ref);
  a->top->resume_point = 12;
  agent_list_add_g(a, 0);
  EXPECT_EXIT(run_until_stop(last_cycle() + 1), ::testing::ExitedWithCode(1),
              "FATAL ERROR: Bad generate method \\(Tm_read_ierat_ref_11912_24\\)");
}

}  // namespace
}  // namespace translation_test
