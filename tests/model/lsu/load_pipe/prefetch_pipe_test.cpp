// Prefetch operations in the load pipe: the top of the pipe with its slot and
// touch-id checks, the six stages to the middle with the L1 read cycle they
// claim and the L1 touch's LMQ reservation, the result-bus reject and the
// reject loop up to the reject limit, and the entry by the other prefetch
// route. An operation enters the pipe by hand in cycle t; with an L1 that
// holds every line it ends at the middle stage, where the stand-in of the L1
// hit takes it.
#define LOAD_FIXTURE_REAL_REJECT_LIMIT
#include <string>

#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "tests/model/lsu/load_pipe/load_fixture.hpp"

namespace load_test {
namespace {

constexpr std::int64_t kTop = kFour ? 2 : 3;     // the top of the pipe to t0
constexpr std::int64_t kMiddle = kFour ? 5 : 6;  // t0 to the middle stage
constexpr std::int64_t kStream = 3;

class PrefetchPipeTest : public LoadTest {
 protected:
  void SetUp() override {
    LoadTest::SetUp();
    st->d_prefetch_select = 2;
    st->inf_DL1 = 1;
    l1->sectored_dcache = 0;
    l1->L1_base_addr[kStream].L1_id = 9000;
    l1->L2_base_addr[kStream].L1_id = 7000;
  }

  // A touch of the kind from machine 1 for the line 0x2000, entering the
  // pipe in the next cycle.
  model::inst& touch(std::int64_t kind = 1, std::int64_t id = 9000) {
    model::inst& op = load();
    op.id = id;
    op.prefetch = kind;
    op.stream = kStream;
    op.myslot = 1;
    op.addr = op.addr_end = op.xaddr_a = 0x2000;
    ++l1->L1_prefetch_machine[1].count;
    return op;
  }
  std::int64_t t() const { return static_cast<std::int64_t>(now()); }
  // The cycle in which the last operation reached the L1 lookup.
  static std::int64_t middle_at() { return more[PrefetchHit].cycle; }
  void print_all() {
    st->tessel_print_prq = 3;
    st->scroll_begin2 = 0;
    st->scroll_end2 = 100000;
  }
  static std::size_t lines(const std::string& err, const std::string& what) {
    std::size_t n = 0;
    for (auto at = err.find(what); at != std::string::npos; at = err.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(PrefetchPipeTest, TwoOperationsForOneCycleTakeItInTurnAndTheOtherWaitsForAFreeCycle) {
  print_all();
  const std::int64_t in = t();
  touch(1, 9000);
  model::inst& second = touch(2, 7000);
  l1->L1_prefetch_time[(in + 1) % 10] = {in + 1, 8000, 1, 1, 0x3000, 5};  // another holder a cycle later
  testing::internal::CaptureStderr();
  run_until(in + 30);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(more[PrefetchHit].count, 2);
  EXPECT_EQ(l1->L1_prefetch_time[in % 10].iid, 9000);
  EXPECT_EQ(l1->L1_prefetch_time[(in + 2) % 10].iid, 7000);
  EXPECT_EQ(middle_at(), in + 2 + kTop + kMiddle);
  EXPECT_EQ(second.id, 7000);
  EXPECT_EQ(st->POWER_DPF[0].count, 2);
  EXPECT_EQ(l1->L1_prefetch_machine[1].earliest_reuse, in + 2 + (kFour ? 11 : 10));
  if (kScrollPrints) {
    EXPECT_EQ(lines(err, "PREFETCH - hit old (id 9000) id 7000 trace 0 prefetch 2 stream 3 addr 00002000 side 0 at "),
              1u)
        << err;
    EXPECT_EQ(lines(err, "PREFETCH - hit old (id 8000) id 7000 "), 1u) << err;
    EXPECT_EQ(lines(err, "PREFETCH - Top of pipe id 7000 "), 1u) << err;
    EXPECT_EQ(lines(err, "PREFETCH machine " + std::to_string(in + 2 + (kFour ? 11 : 10)) + " earliest reuse at "),
              1u)
        << err;
  }
}

TEST_F(PrefetchPipeTest, ATouchOfAStreamThatMovedOnTakesTheNewIdAndMissesItsOwnReservation) {
  print_all();
  const std::int64_t in = t();
  model::inst& op = touch(1, 8990);
  l1->L1_prefetch_time[in % 10] = {in, 8990, 0, 1, 0x2000, kStream};  // as the route reserved it
  testing::internal::CaptureStderr();
  run_until(in + 20);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(op.id, 9000);
  EXPECT_EQ(l1->L1_prefetch_time[(in + 1) % 10].iid, 9000);
  EXPECT_EQ(middle_at(), in + 1 + kTop + kMiddle);
  if (kScrollPrints) {
    EXPECT_EQ(lines(err, "PREFETCH - touch swap ids (new id 9000) for id 8990 trace 0 prefetch 1 stream 3 "), 1u)
        << err;
    EXPECT_EQ(lines(err, "PREFETCH - hit old (id 8990) id 9000 "), 1u) << err;
  }
  // An unmoved stream and the operation's own reservation: no cycle lost.
  const std::int64_t t1 = t();
  touch();
  l1->L1_prefetch_time[t1 % 10] = {t1, 9000, 0, 1, 0x2000, kStream};
  run_until(t1 + 20);
  EXPECT_EQ(middle_at(), t1 + kTop + kMiddle);
}

// The retry runs the whole top of the pipe again: a stream that moves on
// while the operation waits gives it the new id.
TEST_F(PrefetchPipeTest, AStreamMovingOnDuringAWaitAtTheTopGivesTheRetryItsNewId) {
  print_all();
  const std::int64_t in = t();
  model::inst& op = touch(1, 9000);
  l1->L1_prefetch_time[in % 10] = {in, 8000, 1, 1, 0x3000, 5};  // another holder
  testing::internal::CaptureStderr();
  run_until(in);
  EXPECT_EQ(op.id, 9000);
  l1->L1_base_addr[kStream].L1_id = 9001;
  run_until(in + 20);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(op.id, 9001);
  EXPECT_EQ(l1->L1_prefetch_time[(in + 1) % 10].iid, 9001);
  if (kScrollPrints)
    EXPECT_EQ(lines(err, "PREFETCH - touch swap ids (new id 9001) for id 9000 trace 0 prefetch 1 stream 3 "), 1u)
        << err;
}

TEST_F(PrefetchPipeTest, AnOperationThatIsNoPrefetchAtTheFirstStageIsReportedInEveryBuild) {
  const std::int64_t in = t();
  model::inst& op = touch();
  run_until(in + kTop - 1);
  op.prefetch = 0;
  testing::internal::CaptureStderr();
  run_until(in + kTop);
  const std::string err = testing::internal::GetCapturedStderr();
  op.prefetch = 1;
  EXPECT_EQ(err, "load in prefetch code id 9000 @ " + std::to_string(static_cast<double>(in + kTop)) + "\n");
  run_until(in + 20);
  EXPECT_EQ(middle_at(), in + kTop + kMiddle);
}

TEST_F(PrefetchPipeTest, TheMiddleStageFollowsTheExtraCyclesWhileThePriorityCycleStays) {
  struct Case {
    std::int64_t kind, extra_access, extra;
  };
  for (const Case& k : {Case{1, 0, 0}, Case{1, 1, 0}, Case{1, 1, 2}, Case{1, 0, 1}, Case{2, 0, 0}}) {
    SCOPED_TRACE(k.kind * 100 + k.extra_access * 10 + k.extra);
    more = {};
    map->dwyn_extra_cache_access_cycle = k.extra_access;
    l1->extra_cache_access_cycles[0].cyc = k.extra;
    const std::int64_t t0 = t() + kTop;
    model::inst& op = touch(k.kind, k.kind == 1 ? 9000 : 7000);
    run_until(t0 + 20);
    EXPECT_EQ(middle_at(), t0 + kMiddle + k.extra_access + k.extra);
    EXPECT_EQ(map->L1_prefetch_priority_cycle[0][(t0 + kMiddle) % 20].bbusy_time, t0 + kMiddle);
    EXPECT_EQ(op.stage, kMiddle + 1 + k.extra_access + k.extra);
    EXPECT_EQ(more[ReserveLmq].count, k.kind == 1 ? 1 : 0);
    if (k.kind == 1) EXPECT_EQ(more[ReserveLmq].cycle, middle_at() - 1);
  }
}

TEST_F(PrefetchPipeTest, ADemandLoadReadingTheCacheInThePriorityCycleIsRejected) {
  const std::int64_t t0 = t() + kTop;
  touch();
  const std::int64_t b = t0 + kMiddle;  // the load reads the cache 2 cycles after its execute cycle
  run_until(b - 2 - (kExecute - kIssue) - 1);
  model::inst& demand = load();
  run_until(b + 10);
  EXPECT_EQ(rejects(3), 1);
  EXPECT_EQ(demand.reject_reason, 6);
  EXPECT_EQ(back_at(), b - 1);
  EXPECT_EQ(middle_at(), b);
}

TEST_F(PrefetchPipeTest, ABusyResultBusAtTheMiddleRejectsAndTheOperationComesBackToTheTop) {
  for (const bool print : {false, true}) {
    SCOPED_TRACE(print);
    more = {};
    if (print) print_all();
    const std::int64_t t0 = t() + kTop, middle = t0 + kMiddle;
    const std::int64_t fdcp = st->FDCP[154].count;
    model::inst& op = touch();
    run_until(middle - 1);
    op.a = 1;
    testing::internal::CaptureStderr();
    run_until(middle);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines(err, "PREFETCH - Reject due to result bus busy id 9000 trace 0 prefetch 1 stream 3 addr 00002000 "
                         "side 0 at "),
              print && kScrollPrints ? 2u : 1u)
        << err;
    EXPECT_EQ(st->FDCP[154].count - fdcp, 1);
    EXPECT_EQ(op.reject_me, 1);
    EXPECT_EQ(more[PrefetchHit].count, 0);
    run_until(middle + 40);
    // Back to the top 3 cycles later; the four-thread wait grows by the
    // reject.
    EXPECT_EQ(l1->L1_prefetch_time[(middle + 3) % 10].xtime, middle + 3);
    EXPECT_EQ(middle_at(), middle + 3 + kTop + (kFour ? 1 : 0) + kMiddle);
  }
}

TEST_F(PrefetchPipeTest, AWaySelectMissOnAHitEndsTheOperationAsAHitOrWithFourThreadsRetriesFromTheTop) {
  print_all();
  st->inf_DL1 = 0;
  auto& way = l1->dir[(0x2000 >> 7) % model::lsu::kSizes.l1d_sets][0];
  way = {};
  way.tstamp = 1, way.valid = 1, way.tag = 0x2000 >> 7;
  answers[WaySelect] = 0;
  const std::int64_t middle = t() + kTop + kMiddle;
  model::inst& op = touch();
  testing::internal::CaptureStderr();
  run_until(middle);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(more[WaySelect].count, 1);
  // A prefetch operation's lookup is no load's: only the way found counts.
  EXPECT_EQ(st->load_checks_L1[0].count, 0);
  EXPECT_EQ(st->POWER_DCACHE[0][0].count, 0);
  EXPECT_EQ(st->POWER_L1_5[0].count, 0);
  EXPECT_EQ(st->POWER_L1_5[1].count, 1);
  EXPECT_EQ(rejects(14), 0);
  EXPECT_EQ(op.rejected, 0);
  const char* line = kFour ? "PREFETCH - hit L1 miss setP id 9000 trace 0 prefetch 1 stream 3 addr 00002000 side 0 at "
                           : "PREFETCH - setp multihit (ignored) id 9000 trace 0 prefetch 1 stream 3 addr 00002000 "
                             "side 0 at ";
  EXPECT_EQ(lines(err, line), kScrollPrints ? 1u : 0u) << err;
  EXPECT_EQ(st->FDCP[151].count, kFour ? 0 : 1);
  EXPECT_EQ(st->FDCP[137].count, kFour ? 1 : 0);
  EXPECT_EQ(more[PrefetchHit].count, kFour ? 0 : 1);
  if (!kFour) return;
  // No reject counted: the retry's top wait stays as it was.
  answers[WaySelect] = 1;
  run_until(middle + 40);
  EXPECT_EQ(op.reject_me, 0);
  EXPECT_EQ(middle_at(), middle + 3 + kTop + kMiddle);
}

TEST_F(PrefetchPipeTest, TheRejectAfterTheLimitEndsTheOperationAndFreesItsMachine) {
  constexpr std::int64_t kLimit = kFour ? 14 : 30;
  st->inf_DL1 = 0;
  answers[WayHit] = 1;  // a stale predictor entry: every pass is rejected
  const std::int64_t in = t();
  model::inst& op = touch();
  run_until(in + 1200);
  EXPECT_EQ(st->FDCP[77].count, kLimit + 1);  // the limit's own reject still returned to the top
  EXPECT_EQ(st->POWER_DPF[0].count, kLimit + 1);
  EXPECT_EQ(st->FDCP[134].count, 1);
  EXPECT_EQ(op.reject_me, kLimit + 1);
  EXPECT_EQ(l1->L1_prefetch_machine[1].count, 0);
  EXPECT_FALSE(has_agent(&op));
}

TEST_F(PrefetchPipeTest, ARejectCountAboveAMillionLengthensTheTopWait) {
  for (const std::int64_t count : {1000000, 1000005}) {
    SCOPED_TRACE(count);
    more = {};
    const std::int64_t in = t();
    model::inst& op = touch();
    l1->L1_prefetch_time[in % 10] = {in, 1, 1, 1, 1, 1};  // the first cycle is taken
    run_until(in);
    op.reject_me = count;
    run_until(in + 30);
    if (count > 1000000)
      EXPECT_EQ(middle_at(), in + 1 + (count - 999997) + kMiddle);
    else
      EXPECT_EQ(middle_at(), kFour ? -1 : in + 1 + 3 + kMiddle);  // four threads: 2 + count cycles
  }
}

TEST_F(PrefetchPipeTest, TheOtherRouteGoesToTheLmqMatchAndRetriesABusyPortEachCycle) {
  st->d_prefetch_select = 1;
  st->inf_DL1 = 0;
  model::core& io = *model::deref<model::core>(fxu->gps);
  io.L3_prefetch_ok = 0;
  map->stable_L2_active = 0;
  const std::int64_t in = t();
  touch(5, 7000);
  run_until(in + 1);
  io.L3_prefetch_ok = 1;
  run_until(in + 10);
  EXPECT_EQ(more[JumpL2].count, 1);
  EXPECT_EQ(more[JumpL2].cycle, in + 2);
  EXPECT_EQ(map->L1_prefetch_priority_cycle[0][(in + 1) % 20].bbusy_time, in + 1);
  EXPECT_EQ(map->L1_prefetch_priority_cycle[0][(in + 2) % 20].bbusy_time, in + 2);
  EXPECT_EQ(st->POWER_DPF[0].count, 0);
}

TEST_F(PrefetchPipeTest, AnUnknownRouteIsARuntimeError) {
  st->d_prefetch_select = 0;
  touch();
  EXPECT_EXIT(run_until_stop(t() + 1), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
}

}  // namespace
}  // namespace load_test
