// The vocabulary of every build reproduces the totals it is known by.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "model/meta/structure_catalog.hpp"
#include "model/meta/vocabulary.hpp"
#include "tests/model/meta/vocabulary_walk.hpp"

namespace {

using model::meta::VarEntry;

// Kind codes index `kinds` directly, so nine slots hold the codes 0 to 8. The zero initialisers
// matter because one Totals gathers the sums of all 24 types.
struct Totals {
  std::array<int, 9> kinds{};  // path templates by kind code
  int info1 = 0;
};

// Adds the entries of list `index` and, through records, of the lists below it. An entry counts
// once whatever its array size, so a record array of 10 elements with 3 plain fields adds 4
// templates, not 31. A record list reached from two entries is counted for both, since each gives
// its own paths.
void count_templates(std::size_t index, Totals& t) {
  const auto& l = meta_test::list(index);
  for (std::uint32_t i = 0; i < l.count; ++i) {
    const VarEntry& e = meta_test::tables().entries[l.first + i];
    ++t.kinds[e.kind];
    t.info1 += e.info;
    if (e.kind == model::meta::kRecord) count_templates(e.fields, t);
  }
}

TEST(VocabularyTotals, PathTemplatesByKind) {
  Totals t;
  for (int type = 1; type <= 24; ++type) count_templates(type, t);
  EXPECT_EQ(t.kinds[5], 10421);
  EXPECT_EQ(t.kinds[4], 1673);
  EXPECT_EQ(t.kinds[7], 83);
  EXPECT_EQ(t.kinds[8], 47);
  EXPECT_EQ(t.kinds[5] + t.kinds[4] + t.kinds[7] + t.kinds[8], 12224);
  // With the sum above this accounts for all nine codes, so an entry of an unexpected kind cannot
  // slip in unnoticed.
  EXPECT_EQ(t.kinds[0] + t.kinds[1] + t.kinds[2] + t.kinds[3] + t.kinds[6], 0);
  EXPECT_EQ(t.info1, 59);
}

TEST(VocabularyTotals, StatHasItsSentinelsInPlace) {
  const auto& stat = meta_test::list(15);
  ASSERT_EQ(stat.count, 887u);
  // Positions count from 1, so the first and last entries of the list are sentinels. An entry
  // added or dropped between two of them shifts the later ones, which narrows down where the list
  // changed.
  const std::array<std::pair<int, const char*>, 6> sentinels{{{1, "alignment_test1"},
                                                              {343, "alignment_test2"},
                                                              {445, "alignment_test3"},
                                                              {701, "alignment_test4"},
                                                              {826, "alignment_test5"},
                                                              {887, "alignment_test6"}}};
  for (auto [position, name] : sentinels)
    EXPECT_STREQ(meta_test::tables().entries[stat.first + position - 1].name, name);
}

TEST(VocabularyTotals, InstTagIs165Words) {
  EXPECT_EQ(sizeof(model::Inst_tag), 165u * 8);
  EXPECT_EQ(sizeof(model::trace_read::I[0]), 165u * 8);
}

TEST(VocabularyTotals, TypeNamesAndSizesByTypeId) {
  const char* const expected[] = {nullptr,      "L2ctrl",     "req",     "arb",      "core",
                                  "slice",      "L2",         "L3slice", "ref",      "ctrl",
                                  "inst",       "bb",         "gpsctrlx", "gps",     "trace_read",
                                  "stat",       "L1Icache",   "L1Dcache", "L2cache", "mapper",
                                  "fx_unit",    "fp_unit",    "vmx_unit", "br_unit", "ifetch_unit"};
  const auto& catalog = model_type_catalog();
  for (int type = 1; type <= 24; ++type) {
    EXPECT_STREQ(meta_test::tables().type_names[type], expected[type]);
    std::uint64_t words = 0;
    const auto& l = meta_test::list(type);
    for (std::uint32_t i = 0; i < l.count; ++i) {
      const VarEntry& e = meta_test::tables().entries[l.first + i];
      // Records are not descended into, because their element size already covers their fields. An
      // entry of three 16-byte elements gives 16 / 8 * 3 = 6 words.
      words += e.element_size / 8 * meta_test::elements(e);
    }
    EXPECT_EQ(catalog.user_size[type], words * 8) << expected[type];
  }
  EXPECT_EQ(model::ifetch_unit::kTypeId, 24);
  EXPECT_EQ(model::stat_::kTypeId, 15);
}

}  // namespace
