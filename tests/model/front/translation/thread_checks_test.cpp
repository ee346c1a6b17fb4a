// The mapper's thread checks for the TLB scheduler: whether a pending flush
// has cancelled a request and whether its group has completed, asked by a
// stand-in requester, and the scheduler's release of protected data-ERAT
// entries that the two answers drive.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

namespace m = model::methods;

struct Answers {
  int flushed = -1, completed = -1;
};
Answers answers;

// Asks both checks on the mapper for the request in its record.
kernel::Task<> ask(kernel::Ctx c) {
  auto* l1 = c.self<model::L1Dcache>();
  answers.flushed = co_await model::test(m::mapper::check_flush_ref, l1->cmpl) ? 1 : 0;
  answers.completed = co_await model::test(m::mapper::check_cmpl_ref, l1->cmpl) ? 1 : 0;
}
const bool replaced = model::replace_method_for_test<&ask>(m::L1Dcache::tlb_lookup_new_ref);

class ThreadChecks : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    answers = Answers{};
    map = instance<model::mapper>("MAP");
    l1 = instance<model::L1Dcache>("L1D");
  }
  Answers asked(std::int64_t trace, std::int64_t id, std::int64_t gtag, std::int64_t kind) {
    auto* r = start<model::ref>(m::L1Dcache::tlb_lookup_new_ref, l1);
    r->trace = trace;
    r->id = id;
    r->gtag = gtag;
    r->prefetch = kind;
    run_cycles(1);
    return answers;
  }
  model::mapper* map = nullptr;
  model::L1Dcache* l1 = nullptr;
};

constexpr int kLast = CORVANE_THREADS == 1 ? 1 : CORVANE_THREADS - 1;  // the last thread's flush record

struct FlushCase {
  const char* name;
  std::int64_t on, flush_id, id, kind;
  int flushed;
};

class FlushCheck : public ThreadChecks, public ::testing::WithParamInterface<FlushCase> {};

TEST_P(FlushCheck, AFlushCancelsYoungerRequestsOfTheKindsItCovers) {
  const auto& c = GetParam();
  map->flush[kLast].on = c.on;
  map->flush[kLast].id = c.flush_id;
  map->flush[0].on = 1;  // another thread's flush plays no part
  map->flush[0].id = 1;
  EXPECT_EQ(asked(kLast, c.id, 0, c.kind).flushed, c.flushed);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, FlushCheck,
    ::testing::Values(FlushCase{"Younger", 1, 100, 101, 0, 1}, FlushCase{"YoungerStore", 1, 100, 101, 3, 1},
                      FlushCase{"AtTheFlushPoint", 1, 100, 100, 0, 0}, FlushCase{"Older", 1, 100, 99, 0, 0},
                      FlushCase{"IdZero", 1, 100, 0, 3, 1}, FlushCase{"IdZeroAnyPoint", 5, -1, 0, 0, 1},
                      FlushCase{"PointComparedUnsigned", 1, -1, 5, 0, 0},
                      FlushCase{"OtherKind", 1, 100, 101, 1, 0}, FlushCase{"OtherKindIdZero", 1, 100, 0, 2, 0},
                      FlushCase{"NoFlush", 0, 100, 101, 0, 0}, FlushCase{"NoFlushIdZero", 0, 100, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct CmplCase {
  std::int64_t gtag, completed_tag;
  int completed;
};

class CmplCheck : public ThreadChecks, public ::testing::WithParamInterface<CmplCase> {};

TEST_P(CmplCheck, AGroupUpToTheCompletedTagHasCompleted) {
  const auto& c = GetParam();
  map->complete[kLast].cmpl_gtag = c.completed_tag;
  map->complete[0].cmpl_gtag = 1000;
  EXPECT_EQ(asked(kLast, 7, c.gtag, 0).completed, c.completed);
}

INSTANTIATE_TEST_SUITE_P(Tags, CmplCheck,
                         ::testing::Values(CmplCase{40, 41, 1}, CmplCase{41, 41, 1}, CmplCase{42, 41, 0},
                                           CmplCase{-1, 41, 0}));

using ThreadChecksDeathTest = ThreadChecks;

TEST_F(ThreadChecksDeathTest, AThreadOutsideTheMappersRecordsIsARuntimeError) {
  auto* r = start<model::ref>(m::L1Dcache::tlb_lookup_new_ref, l1);
  r->trace = std::size(map->flush);
  EXPECT_EXIT(run_until_stop(0), ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

// The scheduler frees a protected data-ERAT entry in its next cycle once the
// protecting operation has completed or been flushed, and keeps it otherwise.
TEST_F(ThreadChecks, TheSchedulerReleasesProtectionsOfFinishedWorkOnly) {
  struct Protected {
    std::int64_t entry, id, gtag;
    bool released;
  };
  const Protected cases[] = {{0, 200, 50, true}, {1, 150, 61, false}, {2, 300, 70, true}};
  map->complete[0].cmpl_gtag = 60;  // entry 0's group has completed
  map->flush[0].on = 1;             // entry 2's operation lies past the flush point
  map->flush[0].id = 250;
  for (const Protected& p : cases) {
    model::Erat_dir_tag& e = l1->erat_dir[0][0][p.entry];
    e.protect_id = p.id;
    e.protect_trace = 0;
    e.protect_gtag = p.gtag;
  }
  start<model::ref>(m::L1Dcache::tlb_lookup_scheduler_ref, l1);
  run_cycles(1);
  for (const Protected& p : cases) EXPECT_EQ(l1->erat_dir[0][0][p.entry].protect_id == 0, p.released) << p.entry;
}

}  // namespace
