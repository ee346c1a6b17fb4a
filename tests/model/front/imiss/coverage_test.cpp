// The request coverage checks: the mapper asks every thread's unit in turn
// and the lowest thread with a covering request answers; a unit's answer by
// the kind and owner of its covering entry, with the releases the question
// makes; the census of outstanding requests and the kill of the oldest
// prefetch.
#include "tests/model/front/imiss/imiss_fixture.hpp"

namespace imiss_test {
namespace {

constexpr std::int64_t kNow = 10;
constexpr std::int64_t kEa = 0x1000;
constexpr std::int64_t kOtherEa = 0x3000;  // another line of the same set
constexpr std::int64_t kReal = 0x45000;
constexpr std::int64_t kOtherReal = 0x47000;

class Coverage : public ImissTest {
 protected:
  // Thread t asks about its group at kEa (real kReal) with `abcd`.
  std::int64_t ask(int t, std::int64_t abcd = 0) {
    asked = &reference(t);
    asked->addr = kEa;
    asked->r_addr_a = kReal;
    asked->r_addr_b = 7;
    asked->abcd = abcd;
    return call_in(kNow, m::mapper::check_ifu_cg_hold_ref, map, *asked);
  }
  model::ref* asked = nullptr;
};

TEST_F(Coverage, TheAskingThreadsOwnRequestAnswersByItsKind) {
  struct Case {
    std::int64_t demand, code;
  };
  for (const Case c : {Case{1, 1}, Case{0, 3}}) {
    restart();
    model::Gps_req_tag& q = outstanding(0, 2, kOtherEa, kOtherReal, c.demand, 3);
    q.ask_t = 8;
    EXPECT_EQ(ask(0), c.code);
    EXPECT_EQ(asked->x, 0);
    EXPECT_EQ(asked->u, 2);
    EXPECT_EQ(asked->v, 3);
    EXPECT_EQ(asked->b, 8);
    EXPECT_EQ(q.valid, 1);
  }
}

TEST_F(Coverage, NoOutstandingRequestOfTheSetAndTouchesNeverCover) {
  outstanding(0, 0, kEa + 128, kReal + 128, 1);  // the next set
  outstanding(0, 1, kEa, kReal, 1).touch = 1;
  outstanding(0, 2, kEa, kReal, 1).valid = 2;  // the reload wrote the line
  EXPECT_EQ(ask(0), 4);
  EXPECT_EQ(asked->x, CORVANE_THREADS);
}

TEST_F(Coverage, ACancelledCoveringRequestIsReleasedEvenWhenALaterOneCovers) {
  nest->ifetch_itag[2].cancelled = 1;
  model::Gps_req_tag& cancelled = outstanding(0, 0, kEa, kReal, 1, 2);
  model::Gps_req_tag& later = outstanding(0, 1, kEa, kReal, 1, 3);
  EXPECT_EQ(ask(0), 5);
  EXPECT_EQ(cancelled.valid, 0);
  EXPECT_EQ(later.valid, 1);
}

TEST_F(Coverage, TheLowestThreadWithACoveringRequestAnswers) {
  if (CORVANE_THREADS < 2) GTEST_SKIP() << "one thread";
  outstanding(0, 2, kOtherEa, kOtherReal, 1);
  outstanding(1, 0, kEa, kReal, 1);
  EXPECT_EQ(ask(1), 0);
  EXPECT_EQ(asked->x, 0);
}

// Another thread's prefetch: from the access (abcd 0) it gives way unless it
// holds the same line where the build tests that; from a prefetch (abcd 1)
// it stays.
TEST_F(Coverage, AnotherThreadsPrefetchGivesWayOnlyToAnAccess) {
  if (CORVANE_THREADS < 2) GTEST_SKIP() << "one thread";
  struct Case {
    std::int64_t abcd, real, code;
    bool stays;
  };
  const bool same = kBuild.same_line_cover;
  for (const Case c : {Case{0, kReal, same ? 6 : 2, same}, Case{0, kOtherReal, 2, false}, Case{1, kReal, 2, true},
                       Case{1, kOtherReal, 2, true}}) {
    restart();
    model::Gps_req_tag& q = outstanding(1, 1, kOtherEa, c.real, 0);
    EXPECT_EQ(ask(0, c.abcd), c.code) << c.abcd << " " << c.real;
    EXPECT_EQ(asked->x, 1);
    EXPECT_EQ(q.valid, c.stays ? 1 : 0) << c.abcd << " " << c.real;
  }
}

TEST_F(Coverage, TheCensusCountsEveryThreadAndFindsTheOldestPrefetch) {
  outstanding(0, 0, kEa, kReal, 1);
  outstanding(0, 1, kEa, kReal, 0).ask_t = 5;
  outstanding(0, 3, kEa, kReal, 0).ask_t = 5;
  outstanding(0, 2, kEa, kReal, 0).valid = 2;
  const int last = CORVANE_THREADS - 1;  // with another thread: its older prefetch
  if (last != 0) outstanding(last, 2, kEa, kReal, 0).ask_t = 4;
  model::ref& r = reference();
  r.c = 77;  // cleared first
  call_in(kNow, m::mapper::check_ifu_req_ref, map, r);
  EXPECT_EQ(r.a, 1);
  EXPECT_EQ(r.b, last == 0 ? 2 : 3);
  EXPECT_EQ(r.c, last == 0 ? 5 : 4);
  EXPECT_EQ(r.v, last);
}

TEST_F(Coverage, TheKillGivesUpTheOldestPrefetchTheHigherEntryOnATie) {
  outstanding(0, 1, kEa, kReal, 0).ask_t = 5;
  model::Gps_req_tag& oldest = outstanding(0, 3, kEa, kReal, 0);
  oldest.ask_t = 5;
  oldest.gps_iid = 4321;
  outstanding(0, 2, kEa, kReal, 0).ask_t = 6;
  model::ref& r = reference();
  r.x = 0;
  call_in(kNow, m::mapper::kill_ifu_req_ref, map, r);
  EXPECT_EQ(r.y, 3);
  EXPECT_EQ(oldest.valid, 0);
  EXPECT_EQ(ifu->gps_req[1].valid, 1);
  ASSERT_EQ(squashes.size(), 1u);
  EXPECT_EQ(squashes[0].seen.v, 4321);
}

using CoverageDeathTest = Coverage;

TEST_F(CoverageDeathTest, AKillWithoutAPrefetchStopsTheRun) {
  outstanding(0, 0, kEa, kReal, 1);
  model::ref& r = reference();
  r.x = 0;
  EXPECT_EXIT(call_in(kNow, m::mapper::kill_ifu_req_ref, map, r), ::testing::ExitedWithCode(1),
              " kill but no prefetch \\? trace 0 victim 0 t 10.000000 ");
}

TEST_F(CoverageDeathTest, ACancelMarkOutsideZeroAndOneIsARuntimeError) {
  nest->ifetch_itag[3].cancelled = 2;
  outstanding(0, 0, kEa, kReal, 1, 3);
  stdout_to_stderr();
  EXPECT_EXIT(ask(0), ::testing::ExitedWithCode(1), "code 15 at line");
}

}  // namespace
}  // namespace imiss_test
