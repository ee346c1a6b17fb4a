// The nest's callbacks into a thread's request table, called in cycle kNow
// on a nest record as the nest calls them: the want check, the drop of a
// request or of half its line, and the nest request ids that no nest path
// records yet.
#include "tests/model/front/imiss/imiss_fixture.hpp"

namespace imiss_test {
namespace {

constexpr std::int64_t kNow = 10;
constexpr int kLast = CORVANE_THREADS - 1;  // the request thread of the table callbacks
constexpr std::int64_t kTag = 2;  // a nest tag of every build

class RequestTable : public ImissTest {
 protected:
  // Thread t's unit answers the nest about tag `cc`.
  std::int64_t ask(model::MethodId id, std::int64_t cc, int t = kLast, std::int64_t cycle = kNow) {
    nest_record = kept_record<model::gpsctrlx>();
    nest_record->cc = cc;
    nest_record->y = nest_record->h = -1;
    return call_in(cycle, id, ifus[t], *nest_record);
  }
  model::gpsctrlx* nest_record = nullptr;
};

TEST_F(RequestTable, ARequestIsWantedWhileAnEntryOfItsTagWasNotMadeUnwanted) {
  struct Case {
    std::int64_t first_cancel, second_cancel;
    int second_entry;
    std::int64_t code;
  };
  constexpr Case kCases[] = {
      {1, 0, 2, 0},  // the first entry without cancel answers
      {1, 1, 2, 1},  // only unwanted entries
      {1, 0, 4, 1},  // entries from 4 on are not asked (tables of 8)
  };
  for (const Case& c : kCases) {
    if (c.second_entry >= model::fetch::kRequests) continue;
    restart();
    outstanding(kLast, 1, 0x1000, 0x45000, 0, kTag).cancel = c.first_cancel;
    outstanding(kLast, c.second_entry, 0x1000, 0x45000, 0, kTag).cancel = c.second_cancel;
    outstanding(kLast, 0, 0x1000, 0x45000, 0, kTag).valid = 2;  // the reload wrote it
    EXPECT_EQ(ask(m::ifetch_unit::check_gps_request_gpsctrlx, kTag), c.code) << c.second_entry;
  }
}

TEST_F(RequestTable, ADropFreesTheFirstOutstandingEntryOfTheTag) {
  outstanding(kLast, 0, 0x1000, 0x45000, 1, kTag).valid = 2;
  model::Gps_req_tag& e = outstanding(kLast, 3, 0x1000, 0x45000, 1, kTag);
  e.req_iid = 77;
  EXPECT_EQ(ask(m::ifetch_unit::drop_gps_request_gpsctrlx, kTag), 1);
  EXPECT_EQ(e.valid, 0);
  EXPECT_EQ(nest_record->y, 3);
  EXPECT_EQ(nest_record->h, 77);
  ask(m::ifetch_unit::drop_gps_request_gpsctrlx, kTag, kLast, kNow + 1);
  EXPECT_EQ(nest_record->h, 0);  // none left
  EXPECT_EQ(nest_record->y, -1);
}

// Each partial drop gives up half the line of address `a`: the tag is
// released with the second, and with it the entry.
TEST_F(RequestTable, TwoPartialDropsReleaseTheTagAndFreeTheEntry) {
  model::Gps_req_tag& e = outstanding(kLast, 1, 0x1000, 0x45000, 1, kTag);
  model::Ifetch_itag_tag& tag = nest->ifetch_itag[kTag];
  tag.used = 3;
  nest_record = kept_record<model::gpsctrlx>();
  nest_record->cc = kTag;
  nest_record->a = 0x45060;  // sector 3
  call_in(kNow, m::ifetch_unit::drop_partial_gps_request_gpsctrlx, ifus[kLast], *nest_record);
  EXPECT_EQ(tag.sectors, 2);
  EXPECT_EQ(tag.used, 3);
  EXPECT_EQ(e.valid, 1);
  EXPECT_EQ(nest_record->y, 1);
  const std::int64_t after_first[] = {0, 0, 2, 2};
  for (int s = 0; s < 4; ++s) EXPECT_EQ(e.sector[s].status, after_first[s]) << s;
  nest_record->a = 0x45020;  // sector 1
  call_in(kNow + 1, m::ifetch_unit::drop_partial_gps_request_gpsctrlx, ifus[kLast], *nest_record);
  EXPECT_EQ(tag.used, 0);
  EXPECT_EQ(tag.sectors, 0);
  EXPECT_EQ(tag.ready_t, kNow + 1 + 7);
  EXPECT_EQ(e.valid, 0);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(e.sector[s].status, 2) << s;
}

TEST_F(RequestTable, APartialDropWithoutAnEntryStillCountsItsSectors) {
  nest->ifetch_itag[kTag] = {.used = 3, .sectors = 2};
  EXPECT_EQ(ask(m::ifetch_unit::drop_partial_gps_request_gpsctrlx, kTag), 1);
  EXPECT_EQ(nest->ifetch_itag[kTag].used, 0);
  EXPECT_EQ(nest->ifetch_itag[kTag].ready_t, kNow + 7);
  EXPECT_EQ(nest_record->h, 0);
}

using RequestTableDeathTest = RequestTable;

TEST_F(RequestTableDeathTest, APartialDropPastFourSectorsStopsTheRun) {
  nest->ifetch_itag[kTag] = {.used = 3, .sectors = 3};
  nest_record = kept_record<model::gpsctrlx>();
  nest_record->cc = kTag;
  nest_record->o = 4242;
  EXPECT_EXIT(call_in(kNow, m::ifetch_unit::drop_partial_gps_request_gpsctrlx, ifus[kLast], *nest_record),
              ::testing::ExitedWithCode(1), " clone adding 2 from 4242 to total itag 3 t 10.000000 ");
}

// Recording the nest's request id in the entry of tag `d` asked for in the
// previous cycle; clearing a touch by it; releasing an entry by its line.
TEST_F(RequestTable, TheNestRequestIdOfTheRequestOfThePreviousCycle) {
  model::Gps_req_tag& e = outstanding(kLast, 1, 0x1000, 0x45000, 1, kTag);
  e.ask_t = kNow - 1;
  e.req_iid = nest->ifetch_itag[kTag].req_iid = 77;
  nest_record = kept_record<model::gpsctrlx>();
  nest_record->d = kTag;
  nest_record->o = 900;
  EXPECT_EQ(call_in(kNow, m::ifetch_unit::set_gps_iid_gpsctrlx, ifus[kLast], *nest_record), 1);
  EXPECT_EQ(e.gps_iid, 900);
  EXPECT_EQ(nest->ifetch_itag[kTag].gps_iid, 900);
  e.valid = 2;  // written by the reload meanwhile
  e.ask_t = kNow;
  EXPECT_EQ(call_in(kNow + 1, m::ifetch_unit::set_gps_iid_gpsctrlx, ifus[kLast], *nest_record), 0);
}

TEST_F(RequestTableDeathTest, ARequestIdForAnotherFetchStopsTheRun) {
  model::Gps_req_tag& e = outstanding(kLast, 1, 0x1000, 0x45000, 1, kTag);
  e.ask_t = kNow - 1;
  e.req_iid = 77;
  nest->ifetch_itag[kTag].req_iid = 78;
  nest_record = kept_record<model::gpsctrlx>();
  nest_record->d = kTag;
  nest_record->o = 900;
  EXPECT_EXIT(
      {
        call_in(kNow, m::ifetch_unit::set_gps_iid_gpsctrlx, ifus[kLast], *nest_record);
        run_until(kNow + 1);
      },
      ::testing::ExitedWithCode(1), " id 900 itag 2 mismatch req_iid t 10.000000 ");
}

TEST_F(RequestTable, ARequestIdWithoutAnEntryOfThePreviousCycle) {
  outstanding(kLast, 1, 0x1000, 0x45000, 1, kTag).ask_t = kNow;
  nest_record = kept_record<model::gpsctrlx>();
  nest_record->d = kTag;
  nest_record->o = 900;
  if (CORVANE_THREADS != 4) {
    EXPECT_EQ(call_in(kNow, m::ifetch_unit::set_gps_iid_gpsctrlx, ifus[kLast], *nest_record), 0);
    return;
  }
  EXPECT_EXIT(
      {
        call_in(kNow, m::ifetch_unit::set_gps_iid_gpsctrlx, ifus[kLast], *nest_record);
        run_until(kNow + 1);
      },
      ::testing::ExitedWithCode(1), " id 900 itag 2 couldnt find gps_req t 10.000000  gps reqs - trace ");
}

TEST_F(RequestTable, AClearedRequestIdFreesOnlyTheTouchOfIt) {
  model::Gps_req_tag& demand = outstanding(kLast, 0, 0x1000, 0x45000, 0, kTag);
  model::Gps_req_tag& touch = outstanding(kLast, 2, 0x1000, 0x45000, 0, kTag);
  demand.gps_iid = touch.gps_iid = 900;
  touch.touch = 1;
  nest_record = kept_record<model::gpsctrlx>();
  nest_record->o = 900;
  call_in(kNow, m::ifetch_unit::clear_gps_iid_gpsctrlx, ifus[kLast], *nest_record);
  EXPECT_EQ(demand.valid, 1);
  EXPECT_EQ(touch.valid, 0);
  EXPECT_EQ(nest_record->r, 2);
}

TEST_F(RequestTable, AnEntryIsReleasedByItsLineOnlyWhenNamed) {
  for (const std::int64_t named : {2, 3}) {
    restart();
    model::Gps_req_tag& e = outstanding(kLast, 1, 0x1000, 0x45000, 1, kTag);
    e.ask_t = 4;
    e.sector[0].status = 1;
    nest_record = kept_record<model::gpsctrlx>();
    nest_record->e = 0x45000;
    nest_record->f = 7;
    nest_record->h = named;  // entry + 1
    call_in(kNow, m::ifetch_unit::invalidate_ifetch_gpsctrlx, ifus[kLast], *nest_record);
    EXPECT_EQ(nest_record->c, 1);
    const bool released = named == 2;
    EXPECT_EQ(e.valid, released ? 0 : 1);
    EXPECT_EQ(e.ask_t, released ? 0 : 4);
    EXPECT_EQ(e.sector[0].status, released ? 0 : 1);
  }
}

}  // namespace
}  // namespace imiss_test
