// The slice model's statistics: the report of hand-filled objects against its
// golden text, the reset of exactly its listed counters, the objects both
// leave alone, and the shipped L2 that has nothing behind it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/model/nest/slice/slice_fixture.hpp"

namespace slice_test {
namespace {

using testing::ExitedWithCode;
using testing::HasSubstr;
using testing::Not;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The path is relative to the directory the tests run in. The file is read whole, line ends
// included, so a comparison with it is exact to the character; a file that cannot be opened fails
// the expectation and yields an empty text.
std::string golden(const std::string& name) {
  std::ifstream in("testdata/model/nest/slice/" + name);
  EXPECT_TRUE(in) << name;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Statistics : public SliceModelTest {
 protected:
  // Runs the L2's method alone in cycle t; returns what it printed.
  std::string run_at(std::int64_t t, model::MethodId id) {
    // start_at first runs the model up to cycle t - 1, and capturing begins only then, so output
    // of earlier cycles is not returned. Successive calls in one test need rising values of t.
    model::L2ctrl* d = start_at(t, id, l2);
    CaptureStdout();
    run_until(t);
    EXPECT_FALSE(has_agent(d));
    return GetCapturedStdout();
  }
};

// The core of cpu[0] and slice 1 hold distinct counts; slice 0 and the L3
// slices are all zero.
void fill_for_report(model::core& k, model::slice& s) {
  // The counts differ from each other almost throughout, so that two fields swapped in the report
  // change the golden text.
  model::Sstat_store_tag& c = k.sstat_store;
  c.is_store = 40;
  c.is_holdoff = 10;
  c.sync_drain_count = 3;
  c.sync_drain_cycles = 33;
  for (int i = 0; i < 14; ++i) c.src[i].count = 100 + i;
  c.stcx_count = 4;
  // The low 32 bits of this value are all zero, which is why it shows as 0 when printed in 32
  // bits. The 1 << 31 further down sets just the sign bit of that width.
  c.stcx_cycles = std::int64_t{1} << 32;  // prints 0
  model::Sstat_store2_tag& c0 = s.core[0].sstat_store;
  c0.primary_bypass[0].count = 1;
  c0.primary_bypass[1].count = 2;
  c0.secondary_bypass[0].count = 3;
  c0.secondary_bypass[1].count = 4;
  c0.slow_path[0].count = 5;
  c0.slow_path[1].count = 6;
  c0.upper_overrun = 7;
  c0.lower_overrun = 8;
  c0.is_store = std::int64_t{1} << 31;  // prints negative
  c0.sb_holdoff = 9;
  c0.sb_miss = 10;
  c0.L2_miss = 30;
  // The stores' hit count wraps: 5 - 30 + 10 - 20.
  s.core[1].sstat_store.sb_miss = 5;
  // Both cores go into one sum: (10 - 30) + (5 - 20) = -35, a count below zero.
  s.core[1].sstat_store.L2_miss = 20;
  s.core[1].sstat_store.is_store = 99;  // not printed
  model::Sstat_tag& t = s.sstat;
  for (int kind = 0; kind < 3; ++kind)
    for (int cls = 0; cls < 5; ++cls) {
      // Walks nine 64-bit words in a row from tot_count on, so it relies on the record's layout.
      // Kind 2, class 3, word 4 gets 2000 + 300 + 40 + 1 = 2341; the last word adds only 81, so no
      // two values meet.
      std::int64_t* f = &t.fetch_dbus[kind][cls].tot_count;
      for (int i = 0; i < 9; ++i) f[i] = 1000 * kind + 100 * cls + 10 * i + 1;
    }
  for (int kind = 0; kind < 5; ++kind)
    for (int h = 0; h < 2; ++h) {
      model::Fetch_L2_tag& r = t.fetch_L2[kind][h];
      std::int64_t* f = &r.tot_count;
      for (int i = 0; i < 13; ++i) f[i] = 10000 * kind + 1000 * h + 10 * i + 3;
      // Set by name with the value that the walk would give for i = 13, for example 41133 for kind
      // 4 and h 1.
      r.tot_rcq_busy_time = 10000 * kind + 1000 * h + 10 * 13 + 3;
    }
  // Gives the eleven entries different values from 1 to 371.
  for (int u = 0; u < 11; ++u) t.L2_util[u].tot_cycles = 37 * u + 1;
  t.cancelled_tot = 11;
  t.cancelled_bypass = 12;
  t.slq_dis_byp_kill_bypcncl = 13;
  t.slq_dis_byp_miss_bypcncl = 14;
  t.slq_dis_byp_hurt_byprqst = 15;
  t.slq_dis_byp_miss_byprqst = 16;
}

TEST_F(Statistics, TheReportPrintsTheCoreAndBothSlicesAsTheGoldenText) {
  fill_for_report(*cpu[0], *slices[1]);
  // Core 1 gets a store count so that its absence from the report cannot be put down to an empty
  // record.
  cpu[1]->sstat_store.is_store = 5;
  // The cycle belongs to the golden text: a report made in another cycle may print other rates.
  const std::string report = run_at(1000, m::L2::stat_dump_L2ctrl);
  EXPECT_EQ(report, golden("report.golden"));
  EXPECT_THAT(report, Not(HasSubstr("CORE1")));
}

// No division is guarded: cycles over 0 stores is a nonzero number over zero and prints inf, while
// 0 holdoffs over 0 stores is a NaN and prints -nan. The text also pins the column widths.
TEST_F(Statistics, ACoreWithoutStoresPrintsInfinityPerStoreAndNoRatio) {
  const std::string report = run_at(1000, m::L2::stat_dump_L2ctrl);
  EXPECT_THAT(report, HasSubstr("CORE0: Store_count:          0  Cycles/Store:    inf\n"
                                "CORE0: Holdoff_count:        0  Hold/Store:      -nan\n"));
}

// A field of a statistics record: its place and whether the reset clears it.
struct Field {
  const char* name;
  std::size_t offset, size;
  bool cleared;
};
// sizeof takes the member as a whole, so an array or histogram is one entry that spans all its
// elements.
#define FIELD(record, name, cleared) \
  { #name, offsetof(record, name), sizeof(record::name), cleared }

// Entries must stand in the order of the record's members, as expect_reset demands that each
// begins where the last one ended. The time of the previous store is kept: the next interval is
// measured from it, and from 0 a store in cycle 20 would count as 20 cycles apart.
const Field kCoreFields[] = {
    FIELD(model::Sstat_store_tag, store_to_slice, false),
    FIELD(model::Sstat_store_tag, is_store, true),
    FIELD(model::Sstat_store_tag, is_holdoff, true),
    FIELD(model::Sstat_store_tag, prev_store_time, false),
    FIELD(model::Sstat_store_tag, store_interarrival, false),
    FIELD(model::Sstat_store_tag, sync_drain_count, true),
    FIELD(model::Sstat_store_tag, sync_drain_cycles, true),
    FIELD(model::Sstat_store_tag, hist_sync_drain, true),
    FIELD(model::Sstat_store_tag, stcx_start_time, false),
    FIELD(model::Sstat_store_tag, stcx_count, true),
    FIELD(model::Sstat_store_tag, stcx_cycles, true),
    FIELD(model::Sstat_store_tag, hist_stcx, true),
    FIELD(model::Sstat_store_tag, src, true),
};

// Here too the previous times and the interarrival histograms survive, as do the SB fields at the
// end; the plain counts and the three path arrays are cleared.
const Field kSliceCoreFields[] = {
    FIELD(model::Sstat_store2_tag, primary_bypass, true),
    FIELD(model::Sstat_store2_tag, secondary_bypass, true),
    FIELD(model::Sstat_store2_tag, slow_path, true),
    FIELD(model::Sstat_store2_tag, upper_overrun, true),
    FIELD(model::Sstat_store2_tag, lower_overrun, true),
    FIELD(model::Sstat_store2_tag, is_store, true),
    FIELD(model::Sstat_store2_tag, prev_store_time, false),
    FIELD(model::Sstat_store2_tag, store_interarrival, false),
    FIELD(model::Sstat_store2_tag, sb_holdoff, true),
    FIELD(model::Sstat_store2_tag, sb_miss, true),
    FIELD(model::Sstat_store2_tag, prev_sb_miss_time, false),
    FIELD(model::Sstat_store2_tag, sb_miss_interarrival, false),
    FIELD(model::Sstat_store2_tag, L2_miss, true),
    FIELD(model::Sstat_store2_tag, prev_L2_miss_time, false),
    FIELD(model::Sstat_store2_tag, L2_miss_interarrival, false),
    FIELD(model::Sstat_store2_tag, SB_dump_age, false),
    FIELD(model::Sstat_store2_tag, SB_end_gather_age, false),
    FIELD(model::Sstat_store2_tag, SB_free_age, false),
    FIELD(model::Sstat_store2_tag, SB_free, false),
    FIELD(model::Sstat_store2_tag, SB_gather, false),
    FIELD(model::Sstat_store2_tag, SB_gather_dump, false),
    FIELD(model::Sstat_store2_tag, SB_no_gather, false),
};

// Only the three RC fields at the front are kept.
const Field kSliceFields[] = {
    FIELD(model::Sstat_tag, RC_fetch, false),
    FIELD(model::Sstat_tag, RC_store, false),
    FIELD(model::Sstat_tag, RC_tot, false),
    FIELD(model::Sstat_tag, fetch_L2, true),
    FIELD(model::Sstat_tag, fetch_dbus, true),
    FIELD(model::Sstat_tag, L2_util, true),
    FIELD(model::Sstat_tag, cancelled_tot, true),
    FIELD(model::Sstat_tag, cancelled_bypass, true),
    FIELD(model::Sstat_tag, slq_dis_byp_kill_bypcncl, true),
    FIELD(model::Sstat_tag, slq_dis_byp_miss_bypcncl, true),
    FIELD(model::Sstat_tag, slq_dis_byp_hurt_byprqst, true),
    FIELD(model::Sstat_tag, slq_dis_byp_miss_byprqst, true),
    FIELD(model::Sstat_tag, pref_early_count, true),
    FIELD(model::Sstat_tag, pref_early_tot, true),
    FIELD(model::Sstat_tag, pref_early, true),
    FIELD(model::Sstat_tag, pref_late_count, true),
    FIELD(model::Sstat_tag, pref_late_tot, true),
    FIELD(model::Sstat_tag, pref_late, true),
};
#undef FIELD

// Word i of a filled record.
constexpr std::int64_t kPattern = 0x5a5a0000;

// Treats the record as a row of 64-bit words. Each word gets its own nonzero value, so a cleared
// word differs from a kept one, and a word overwritten with its neighbour's value shows as well.
template <class Record>
void fill(Record& r) {
  auto* w = reinterpret_cast<std::int64_t*>(&r);
  for (std::size_t i = 0; i < sizeof r / 8; ++i) w[i] = kPattern + static_cast<std::int64_t>(i);
}

// Every word of the record is 0 where its field is cleared and still holds
// the pattern where it is kept; the table covers the record word by word.
template <class Record, std::size_t N>
void expect_reset(const Record& r, const Field (&fields)[N], const char* which) {
  SCOPED_TRACE(which);
  const auto* w = reinterpret_cast<const std::int64_t*>(&r);
  std::size_t covered = 0;
  for (const Field& f : fields) {
    // A member missing from the table, listed twice or out of order breaks this chain of offsets.
    // A member added to a record therefore needs an entry saying whether the reset clears it.
    EXPECT_EQ(f.offset, covered) << f.name;
    covered = f.offset + f.size;
    // Byte offsets become word indexes: a field of 16 bytes at offset 8 covers words 1 and 2. The
    // assertion inside leaves at the first wrong word, so a long histogram does not fail once per
    // element.
    for (std::size_t i = f.offset / 8; i < covered / 8; ++i)
      ASSERT_EQ(w[i], f.cleared ? 0 : kPattern + static_cast<std::int64_t>(i)) << f.name << " word " << i;
  }
  // Catches members missing at the end of the table, which no later offset would reveal.
  EXPECT_EQ(covered, sizeof(Record));
}

TEST_F(Statistics, TheResetClearsExactlyItsCountersAndKeepsTheTimesAndHistograms) {
  for (model::core* k : cpu) fill(k->sstat_store);
  for (model::slice* s : slices) {
    for (model::Core_tag& c : s->core) fill(c.sstat_store);
    fill(s->sstat);
  }
  for (model::L3slice* n : L3) fill(n->sstat);
  // The reset itself must print nothing.
  EXPECT_EQ(run_at(1000, m::L2::stat_reset_L2ctrl), "");
  expect_reset(cpu[0]->sstat_store, kCoreFields, "cpu[0]");
  for (const model::slice* s : slices) {
    expect_reset(s->core[0].sstat_store, kSliceCoreFields, "slice core[0]");
    expect_reset(s->core[1].sstat_store, kSliceCoreFields, "slice core[1]");
    expect_reset(s->sstat, kSliceFields, "slice sstat");
  }
  // The L3 slices' statistics are cleared as a whole, so a comparison with a zeroed record takes
  // the place of a field table.
  const model::Sstat2_tag cleared{};
  for (const model::L3slice* n : L3) EXPECT_EQ(std::memcmp(&n->sstat, &cleared, sizeof cleared), 0);
  // cpu[1] is not visited.
  model::Sstat_store_tag kept;
  // The pattern depends only on the word's index, so a second record filled the same way equals
  // what core 1 held before the reset.
  fill(kept);
  EXPECT_EQ(std::memcmp(&cpu[1]->sstat_store, &kept, sizeof kept), 0);
}

TEST_F(Statistics, AnUnsetPointerIsSkippedAndOneOfTheWrongTypeStops) {
  cpu[0]->sstat_store.is_store = 40;
  // Slice 0 is unset and slice 1 keeps a count, which shows that the visit goes on past a missing
  // slice and does not end there.
  ptr_assign(&l2->slice[0].interface, header_of(l2), nullptr, nullptr);
  slices[1]->sstat.cancelled_tot = 3;
  const std::string report = run_at(100, m::L2::stat_dump_L2ctrl);
  EXPECT_THAT(report, HasSubstr("CORE0: Store_count:         40"));
  EXPECT_THAT(report, Not(HasSubstr("SLICE0")));
  EXPECT_THAT(report, HasSubstr("SLICE1: Cancelled_loads:        3"));
  // The reset has to follow the same rule as the report: it passes over slice 0 and still clears
  // core 0 and slice 1.
  run_at(101, m::L2::stat_reset_L2ctrl);
  EXPECT_EQ(cpu[0]->sstat_store.is_store, 0);
  EXPECT_EQ(slices[1]->sstat.cancelled_tot, 0);

  // Not null but of another type, so it is not skipped: the reset stops with the same kind of
  // message as the start-up.
  ptr_assign(&l2->L3[1].interface, header_of(l2), slices[0], header_of(slices[0]));
  start_at(102, m::L2::stat_reset_L2ctrl, l2);
  EXPECT_EXIT(run_until_stop(102), ExitedWithCode(1),
              "ERROR: the slice L2 model's L2 has a L3\\[1\\].interface reference to SLICE0 \\(type slice\\)");
}

// The shipped files build the L2 alone: its reset and report visit nothing.
using ShippedL2 = fixture::ModelUnitTest;

TEST_F(ShippedL2, ResetsAndReportsWithoutSlicesOrCores) {
  model::L2* shipped = instance<model::L2>("L2S");
  // Brings the clock to 99, so that the reset runs alone in cycle 100 and the report in cycle 101.
  run_until(99);
  for (model::MethodId id : {m::L2::stat_reset_L2ctrl, m::L2::stat_dump_L2ctrl}) {
    model::L2ctrl* d = start<model::L2ctrl>(id, shipped);
    CaptureStdout();
    // One cycle is enough: each method must print nothing and end its agent in its first
    // activation.
    run_cycles(1);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_FALSE(has_agent(d));
  }
}

}  // namespace
}  // namespace slice_test
