// The miss model of a slice, with stand-ins for the returns, putaways and
// castout it starts: the source drawn and the beat times of its four 32-byte
// beats, the addresses and bus types of the beats, the victim's castout and
// the line's install in the directory; the source table's beat-time rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/nest/slice/fetch_miss.hpp"
#include "tests/model/nest/slice/slice_fixture.hpp"

namespace slice_test {
namespace {

using testing::ExitedWithCode;
namespace sm = model::slice_model;

const bool stand_ins = record_starts_of<m::slice::process_dstore_L2ctrl, m::slice::rcq_data_to_core_req,
                                        m::slice::rcq_putaway_req, m::slice::rcq_castout_req>();

// What a stand-in saw of a started copy.
struct Seen {
  std::int64_t cycle, addr, dbus_type;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "@" << s.cycle << " 0x" << std::hex << s.addr << std::dec << " type " << s.dbus_type;
}

std::vector<Seen> seen(model::MethodId id) {
  std::vector<Seen> of;
  for (const Started& s : started_of(id)) of.push_back({s.cycle, s.request.addr, s.request.dbus_type});
  return of;
}

class SliceMiss : public SliceModelTest {
 protected:
  void SetUp() override {
    SliceModelTest::SetUp();
    ASSERT_TRUE(stand_ins);
    start_at(1, m::L2::process_L2ctrl, l2);  // hands the slices their statistics object
    s = slices[0];
  }
  // A data miss of 0x1240 in entry 3 of the RCQ, victim way 5 of its set,
  // started to run first in cycle `at`.
  model::req* miss_at(std::int64_t at, std::int64_t castout) {
    run_until(at - 1);
    model::req* r = start<model::req>(m::slice::handle_fetch_miss_req, s);
    *r = {.cmd = 3, .addr = 0x1240, .Haddr = 7, .addr_set = 0x12, .rcq_slot = 3, .stat_L2_co = castout,
          .L2_slot = 5};
    s->rcq[3].used = 4;
    return r;
  }
  model::slice* s = nullptr;
};

// The test parameter file's local penalties 30, 32, 34, 36 at a miss in cycle
// 10 give the beats at 34, 36, 38, 40; penalties of 0 at cycle 2 (and of 6,
// the lead itself) return every beat in the cycle of the draw.
TEST_F(SliceMiss, TheLocalL3BeatsComeAtTheirPenaltiesLessTheLead) {
  struct Case {
    std::string name;
    std::int64_t at, penalty[4], beat[4];
  };
  for (const Case& k : {Case{"parameter file", 10, {30, 32, 34, 36}, {34, 36, 38, 40}},
                        Case{"below the lead early in a run", 2, {0, 0, 0, 0}, {2, 2, 2, 2}},
                        Case{"at the lead", 12, {6, 6, 7, 6}, {12, 12, 13, 13}}}) {
    SCOPED_TRACE(k.name);
    restart();
    if (k.name != "parameter file") {
      out->penalty_local_L3_32 = k.penalty[0];
      out->penalty_local_L3_64 = k.penalty[1];
      out->penalty_local_L3_96 = k.penalty[2];
      out->penalty_local_L3_128 = k.penalty[3];
    }
    EXPECT_EQ(out->penalty_local_L3_64, k.penalty[1]);
    miss_at(k.at, 0);
    run_until(k.at + 60);
    EXPECT_EQ(seen(m::slice::rcq_data_to_core_req),
              (std::vector<Seen>{{k.beat[0], 0x1240, 2}, {k.beat[1], 0x1260, 3}, {k.beat[2], 0x1200, 3},
                                 {k.beat[3], 0x1220, 4}}));
    EXPECT_EQ(seen(m::slice::rcq_putaway_req), (std::vector<Seen>{{k.beat[1], 0x1260, 3}, {k.beat[3], 0x1220, 4}}));
    for (const Started& b : started_of(m::slice::rcq_data_to_core_req)) {
      EXPECT_EQ(b.request.source, 4);
      EXPECT_EQ(b.request.prearb_pri, 1);
      EXPECT_EQ(b.request.L2arb_pri, 1);
    }
    EXPECT_TRUE(started_of(m::slice::rcq_castout_req).empty());
    EXPECT_EQ(s->rcq[3].used, 6);  // the four returns and two putaways still to give back
    EXPECT_EQ(s->rcq[3].castout_count, 0);
    const model::Dir_tag& d = s->dir[0][0x12][5];
    EXPECT_EQ(d.status, 2);
    EXPECT_EQ(d.tag_addr, 0x1220);
    EXPECT_EQ(d.tag_Haddr, 7);
    EXPECT_EQ(d.tstamp, k.beat[3]);
    EXPECT_EQ(agents_with_data(model::req::kTypeId), 0);
  }
}

// A modified victim is cast out before the first beat, with the line of its
// tag; the fetch bus, busy 3 cycles, holds a second miss of the slice.
TEST_F(SliceMiss, AModifiedVictimIsCastOutAndTheFetchBusSpacesTheMisses) {
  out->HOVL_fetch_bus_busy_time = 3;
  s->dir[0][0x12][5] = {.status = 4, .tag_addr = 0x9900 + 0x20, .tag_Haddr = 9};
  miss_at(10, 1);
  model::req* second = start<model::req>(m::slice::handle_fetch_miss_req, s);
  *second = {.cmd = 1, .addr = 0x3240, .addr_set = 0x32, .rcq_slot = 1, .L2_slot = 0};
  run_until(60);
  const auto castouts = started_of(m::slice::rcq_castout_req);
  ASSERT_EQ(castouts.size(), 1u);
  EXPECT_EQ(castouts[0].cycle, 10);
  EXPECT_EQ(castouts[0].request.prearb_pri, 1);
  const model::Rcq_tag& e = s->rcq[3];
  EXPECT_EQ(e.castout_line, 0x9900 >> 7);
  EXPECT_EQ(e.castout_Haddr, 9);
  EXPECT_EQ(e.castout_line_valid, 1);
  EXPECT_EQ(e.castout_count, 2);
  std::vector<std::int64_t> first, other;
  for (const Started& b : started_of(m::slice::rcq_data_to_core_req))
    (b.request.rcq_slot == 3 ? first : other).push_back(b.cycle);
  EXPECT_EQ(first, (std::vector<std::int64_t>{34, 36, 38, 40}));
  EXPECT_EQ(other, (std::vector<std::int64_t>{37, 39, 41, 43}));  // the instruction miss drew at 13
  EXPECT_EQ(s->HOVL_fetch_bus_avail_time, 16);
}

TEST_F(SliceMiss, ACastoutFlagOutsideZeroAndOneStopsTheRun) {
  miss_at(10, 2);
  EXPECT_EXIT(run_until_stop(12), ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
  restart();
}

// The source rows' beat rule: the three L3 rows by their penalties, the
// others 4 cycles after the draw; an offset within the lead gives the cycle
// of the draw.
TEST(SliceMissSources, EachRowGivesItsBeatTimes) {
  model::stat_ st{};
  st.penalty_local_L3_32 = 30, st.penalty_near_L3_64 = 62, st.penalty_far_L3_128 = 106;
  struct Case {
    std::int64_t source;
    int beat;
    std::uint64_t at;
  };
  for (const Case& k : {Case{2, 0, 104}, Case{4, 0, 124}, Case{5, 1, 156}, Case{6, 3, 200}, Case{6, 0, 100},
                        Case{12, 3, 104}}) {
    SCOPED_TRACE(k.source);
    const sm::SourceRow* row = nullptr;
    for (const sm::SourceRow& r : sm::kSources)
      if (r.source == k.source) row = &r;
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(sm::beat_time(100, sm::source_beat_offset(*row, st, k.beat)), k.at);
  }
  EXPECT_EQ(sm::beat_time(2, 5), 2u);
  EXPECT_EQ(sm::beat_time(2, 7), 3u);
  EXPECT_EQ(sm::kSources[0].stream, 41);
  EXPECT_EQ(std::size(sm::kSources), 11u);
}

}  // namespace
}  // namespace slice_test
