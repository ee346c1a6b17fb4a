/*
 * Checks the search that finds the least recently used entry by halving: the half whose latest use
 * is older is kept until one entry remains, and that entry's number is returned. One set of cases
 * runs through the variants for the different directory types, which must agree. The derat variant
 * also has a second key for ties, switched per mode through the global run parameters, and a trace
 * on stderr.
 */
#include "support/replacement/last_use_halving.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/parms/run_parameters.hpp"

namespace {

template <typename Entry>
std::vector<Entry> entries_with_times(const std::vector<std::int64_t>& times) {
  std::vector<Entry> entries(times.size());
  for (std::size_t i = 0; i < times.size(); ++i) {
    // Numbers start at 10 so that a returned number cannot be mistaken for an index or for the 0
    // of an empty level.
    entries[i].tstamp = times[i];
    entries[i].number = 10 + static_cast<std::int64_t>(i);
  }
  return entries;
}

struct HalvingCase {
  const char* name;
  std::vector<std::int64_t> times;
  std::int64_t number;
};

class Halving : public testing::TestWithParam<HalvingCase> {};

TEST_P(Halving, EveryVariantPicksTheSameEntry) {
  const HalvingCase& c = GetParam();
  const std::uint64_t n = c.times.size();
  // The temporary vector lives until the end of the full expression, so the pointer from data()
  // stays valid during the call.
  EXPECT_EQ(binlru(entries_with_times<model::Dir4_tag>(c.times).data(), n), c.number);
  EXPECT_EQ(binlru_L1_5(entries_with_times<model::L1_5_dir_tag>(c.times).data(), n), c.number);
  EXPECT_EQ(binlru_L1I(entries_with_times<model::Dir3_tag>(c.times).data(), n), c.number);
  EXPECT_EQ(binlru_ierat(entries_with_times<model::Ierat_dir_tag>(c.times).data(), n), c.number);
  EXPECT_EQ(binlru_ierat_local(entries_with_times<model::Ierat_dir2_tag>(c.times).data(), n), c.number);
  EXPECT_EQ(binlru_shl_table(entries_with_times<model::SHL_TABLE_tag>(c.times).data(), n), c.number);
  EXPECT_EQ(binlru_derat(entries_with_times<model::Erat_dir_tag>(c.times).data(), n, 1, 0), c.number);
}

// In {5, 9, 7, 3} the halves were last used at 9 and 7, so the second is kept; of 7 and 3 the
// entry with 3 wins, number 13. A time of -1 counts as the largest unsigned value, hence the
// newest.
INSTANTIATE_TEST_SUITE_P(Cases, Halving,
                         testing::Values(HalvingCase{"SecondHalfTwice", {5, 9, 7, 3}, 13},
                                         HalvingCase{"TiesGoToTheSecondHalf", {0, 0, 0, 0, 0}, 14},
                                         HalvingCase{"OddCountSecondHalfLarger", {1, 8, 9}, 10},
                                         HalvingCase{"OneEntry", {4}, 10},
                                         HalvingCase{"TimesCompareUnsigned", {-1, 2}, 11}),
                         [](const testing::TestParamInfo<HalvingCase>& info) { return info.param.name; });

TEST(Halving, NoEntriesGivesZeroWithoutLooping) {
  model::Dir4_tag none{};
  none.number = 7;
  EXPECT_EQ(binlru(&none, 0), 0);
  EXPECT_EQ(binlru_derat(reinterpret_cast<const model::Erat_dir_tag*>(&none), 0, 1, 0), 0);
}

TEST(DeratHalving, SecondKeyBreaksATieOnlyWithTheModesSwitch) {
  // Both halves last used at 9; the first half's entry with time 9 was used
  // before that at 20, the second half's at 4.
  std::vector<model::Erat_dir_tag> level(4);
  const std::int64_t times[] = {9, 1, 9, 2}, before[] = {20, 0, 4, 0};
  for (int i = 0; i < 4; ++i) {
    level[i].tstamp = times[i];
    level[i].last_tstamp = before[i];
    level[i].number = i;
  }
  kernel::RunParameters& p = kernel::run_parameters;
  p.erat_lru_tie_break = p.erat2_lru_tie_break = 0;
  // The tie at 9 goes to the second half, where 2 is older than 9: entry 3.
  EXPECT_EQ(binlru_derat(level.data(), 4, 1, 0), 3);
  p.erat_lru_tie_break = 1;
  EXPECT_EQ(binlru_derat(level.data(), 4, 1, 0), 3);  // 20 >= 4: the second half still
  level[0].last_tstamp = 1;
  EXPECT_EQ(binlru_derat(level.data(), 4, 1, 0), 1);  // 1 < 4: the first half
  EXPECT_EQ(binlru_derat(level.data(), 4, 2, 0), 3);  // mode 2 has its own switch, off
  // The parameters are global, so the switch is put back for later tests.
  p.erat_lru_tie_break = 0;
}

TEST(DeratHalving, DebugSwitchTracesTheWalk) {
  std::vector<model::Erat2_dir_tag> level(2);
  level[0].tstamp = 3;
  level[1].tstamp = 5;
  level[1].number = 1;
  testing::internal::CaptureStderr();
  // The last argument, 0 in the other calls, turns the trace on here.
  EXPECT_EQ(binlru_derat(level.data(), 2, 2, 2), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n b 0 3 \n b 1 5 \n A 3 B 5 \n select 0 \n");
}

}  // namespace
