// The nest's invalidations of the L1I, called in cycle kNow on thread 0's
// unit with a nest record: one line by its real address in the set of `g`,
// by the invalidation's kind, with the port bookings it makes and the
// store-hit-load check it starts (a recording stand-in); every line at once;
// the stop that names the method and its serial.
#include "kernel/agents.hpp"
#include "model/front/fetch/l1i_directory.hpp"
#include "tests/model/front/imiss/imiss_fixture.hpp"

namespace imiss_test {
namespace {

std::vector<Started> store_checks;
const bool store_check_stood_in =
    model::replace_method_for_test<&recorded<&store_checks>>(m::fx_unit::store_hit_load_table_ref);

constexpr std::int64_t kNow = 10;
constexpr std::int64_t kEa = 0x1080;
constexpr std::int64_t kReal = 0x45080;
constexpr int kWay = model::fetch::kL1iWays - 1;

using model::fetch::l1i_ea_tag_of;
using model::fetch::l1i_set_of;

class Invalidation : public ImissTest {
 protected:
  void SetUp() override {
    ImissTest::SetUp();
    store_checks.clear();
  }

  // Way w of kEa's set holds the line kReal, valid for every thread.
  model::Dir3_tag& cached(int w) {
    model::Dir3_tag& way = ic->dir[l1i_set_of(kEa)][w];
    way.tag1 = model::fetch::l1i_real_tag_of(kReal);
    way.tag2 = 7;
    way.tstamp = 5;
    way.ea_tag = l1i_ea_tag_of(kEa);
    way.trace_field = kBuild.all_threads;
    way.iid = 33;
    for (model::Valid_tag& s : way.sector) s.valid = 1;
    return way;
  }

  model::gpsctrlx& invalidate(std::int64_t kind) {
    model::gpsctrlx& d = *kept_record<model::gpsctrlx>();
    d.b = kind;
    d.g = d.e = kReal;  // the set from the real address, as an icbi names it
    d.f = 7;
    d.c = -1;
    EXPECT_EQ(call_in(kNow, m::ifetch_unit::invalidate_IL1_gpsctrlx, ifu, d), 1);
    return d;
  }

  bool booked(std::int64_t at, std::int64_t type) const {
    const model::Wr_rd_block_tag& b = ic->wr_rd_block[0][at % 20];
    return b.xt == at && b.type == type && b.addr == kReal;
  }
};

TEST_F(Invalidation, AnInvalidationLooksForTheLineByItsKind) {
  struct Case {
    std::int64_t kind;
    bool present;
    int looked_row;  // RUVAN_GPS_REJ[row][12]
    int found_row;   // RUVAN_GPS_REJ[row][11], -1: nothing invalidated
  };
  constexpr Case kCases[] = {
      {0, true, 1, -1}, {3, true, 1, -1}, {1, false, 0, -1}, {1, true, 0, 1}, {2, true, 0, 0},
  };
  for (const Case& c : kCases) {
    restart();
    store_checks.clear();
    cached(1).tstamp = 0;  // an invalid copy is never found
    model::Dir3_tag& way = cached(kWay);
    if (!c.present) way.tag2 = 8;
    const model::gpsctrlx& d = invalidate(c.kind);
    const std::string row = std::to_string(c.kind) + " " + std::to_string(c.present);
    EXPECT_EQ(st->RUVAN_GPS_REJ[c.looked_row][12].count, 1) << row;
    EXPECT_EQ(st->RUVAN_GPS_REJ[1 - c.looked_row][12].count, 0) << row;
    EXPECT_TRUE(booked(kNow + 1, 0) && booked(kNow + 2, 0)) << row;
    EXPECT_EQ(d.r, 1);
    const bool found = c.found_row >= 0;
    EXPECT_EQ(booked(kNow + 3, 2) && booked(kNow + 4, 2), found) << row;
    EXPECT_EQ(way.tstamp, found ? 0 : 5) << row;
    ASSERT_EQ(store_checks.size(), found ? 1u : 0u) << row;
    if (!found) {
      EXPECT_EQ(way.iid, 33);
      EXPECT_EQ(d.c, -1);
      continue;
    }
    EXPECT_EQ(st->RUVAN_GPS_REJ[c.found_row][11].count, 1) << row;
    EXPECT_EQ(d.c, kWay);
    EXPECT_EQ(d.s, l1i_set_of(kEa));
    EXPECT_EQ(way.iid, 999999991);
    EXPECT_EQ(way.trace_field, 0);
    for (const model::Valid_tag& s : way.sector) EXPECT_EQ(s.valid, 0);
    EXPECT_EQ(way.tag1, model::fetch::l1i_real_tag_of(kReal));
    const Started& check = store_checks[0];
    EXPECT_EQ(check.cycle, kNow);
    EXPECT_EQ(check.seen.c, kWay);
    EXPECT_EQ(check.seen.b, c.kind);
    EXPECT_EQ(check.seen.z, l1i_ea_tag_of(kEa) * 128);
  }
}

TEST_F(Invalidation, TheFlushOfEverythingInvalidatesEveryWayAndKeepsItsTags) {
  for (auto& set : ic->dir)
    for (model::Dir3_tag& way : set) {
      way = {.tag1 = 3, .tag2 = 7, .tstamp = 5, .ea_tag = 9, .trace_field = 1};
      for (model::Valid_tag& s : way.sector) s.valid = 1;
    }
  model::gpsctrlx& d = *kept_record<model::gpsctrlx>();
  EXPECT_EQ(call_in(kNow, m::ifetch_unit::invalidate_all_IL1_gpsctrlx, ifu, d), 1);
  for (const auto& set : ic->dir)
    for (const model::Dir3_tag& way : set) {
      EXPECT_EQ(way.tstamp, 0);
      EXPECT_EQ(way.trace_field, 0);
      for (const model::Valid_tag& s : way.sector) EXPECT_EQ(s.valid, 0);
      EXPECT_EQ(way.tag1, 3);
      EXPECT_EQ(way.tag2, 7);
      EXPECT_EQ(way.ea_tag, 9);
    }
}

using InvalidationDeathTest = Invalidation;

TEST_F(InvalidationDeathTest, AnUnknownResumePointNamesTheMethodAndItsSerial) {
  Header* data = allocate_data_structure(model::gpsctrlx::kTypeId, 0);
  initialize_data_structure(data);
  Agent* a = create_agent_g(data, header_of(ifu), header_of(ifu), 1.0, now());
  a->top->method = model::method_fn(m::ifetch_unit::invalidate_IL1_gpsctrlx);
  a->top->resume_point = 12;
  agent_list_add_g(a, 0);
  EXPECT_EXIT(run_until_stop(kNow), ::testing::ExitedWithCode(1),
              "FATAL ERROR: Bad generate method \\(Tm_invalidate_IL1_gpsctrlx_12040_24\\)");
}

}  // namespace
}  // namespace imiss_test
