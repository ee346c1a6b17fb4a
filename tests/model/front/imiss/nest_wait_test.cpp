// The L1I access agent's nest wait with the real coverage check: what each
// answer leads to, from a miss of group 5 in cycle kNow whose nest-wait step
// first runs in kNow + 3, and the retry after every nest tag was busy.
#include "model/front/fetch/l1i_directory.hpp"
#include "model/front/fetch/live_requests.hpp"
#include "tests/model/front/fetch/fetch_fixture.hpp"

namespace fetch_test {
namespace {

kernel::Task<> no_prefetch_request(kernel::Ctx) { co_return; }
const bool stood_in =
    model::replace_method_for_test<&no_prefetch_request>(m::ifetch_unit::make_gps_request_prefetch_ref);

constexpr std::int64_t kNow = kStart;
constexpr std::int64_t kWait = kNow + 3;  // the first nest-wait step
constexpr std::int64_t kEa = 0x1000;
constexpr std::int64_t kOtherEa = 0x3000;  // another line of the same set
constexpr std::int64_t kReal = 0x45000;
constexpr std::int64_t kOtherReal = 0x47000;

class NestWait : public FetchTest {
 protected:
  void SetUp() override {
    FetchTest::SetUp();
    start<model::ctrl>(m::ifetch_unit::stage_ctrl, ifu);  // marks the fetch turn
    st->inf_IL1 = 0;
    ic->all_threads = kBuild.all_threads;
    ic->thread[0].bits = 1;
    map->the_real_number_of_traces = CORVANE_THREADS;
    g = &fetched(5, 2, kNow);
    g->fetch_addr = kEa;
    model::fetch::refer(ifu->istage_decode_buf, *ifu, g);
  }

  void access() {
    run_until(kNow - 1);
    model::ref& r = *start<model::ref>(m::ifetch_unit::L1I_access_ref, ifu);
    r.r_addr_a = kReal;
    r.r_addr_b = 7;
  }

  model::Gps_req_tag& outstanding(int t, int e, std::int64_t ea, std::int64_t real, std::int64_t demand) {
    model::ifetch_unit* unit = instance<model::ifetch_unit>(t == 0 ? "IFU" : "IFU1");
    model::Gps_req_tag& q = unit->gps_req[e];
    q = {.valid = 1, .itag = 3, .r_addr_aa = real, .r_addr_bb = 7, .eff_addr = ea, .demandx = demand};
    model::fetch::LiveRequests::mark(*unit, e);
    return q;
  }

  std::int64_t lookups() const { return st->POWER_ICACHE_STATS[0][0].count; }

  Group* g = nullptr;
};

// What the access did by kWait + 5: asked for a new request, waits on for
// the nest, ends waiting for its own request, or looked up again after 4
// cycles.
enum class Outcome { Requested, Retries, WaitsForOwn, LooksUpAgain };

struct Row {
  const char* name;
  int min_threads;
  int thread, entry;
  std::int64_t ea, real, demand;
  bool cancelled;
  Outcome outcome;
};

constexpr Row kRows[] = {
    {"nothing covers (4)", 1, 0, 0, kEa + 128, kReal + 128, 1, false, Outcome::Requested},
    {"another thread's demand (0)", 2, 1, 0, kOtherEa, kOtherReal, 1, false, Outcome::Retries},
    {"own demand, same line (1)", 1, 0, 1, kEa, kReal, 1, false, Outcome::WaitsForOwn},
    {"own demand, other line (1)", 1, 0, 1, kOtherEa, kOtherReal, 1, false, Outcome::Requested},
    {"another thread's prefetch (2)", 2, 1, 1, kOtherEa, kOtherReal, 0, false, Outcome::LooksUpAgain},
    {"own prefetch, same line (3)", 1, 0, 1, kEa, kReal, 0, false, Outcome::WaitsForOwn},
    {"own prefetch, other line (3)", 1, 0, 1, kOtherEa, kOtherReal, 0, false, Outcome::LooksUpAgain},
    {"cancelled (5)", 1, 0, 1, kEa, kReal, 1, true, Outcome::LooksUpAgain},
};

TEST_F(NestWait, EachCoverageAnswerLeadsToItsAction) {
  for (const Row& row : kRows) {
    if (CORVANE_THREADS < row.min_threads) continue;
    if (kBuild.covering_copy && row.demand == 0 && row.thread == 0) continue;  // its own rules
    restart();
    model::Gps_req_tag& q = outstanding(row.thread, row.entry, row.ea, row.real, row.demand);
    nest->ifetch_itag[3].cancelled = row.cancelled ? 1 : 0;
    nest->ifetch_itag[3].used = 1;
    access();
    run_until(kWait);
    const model::core& k = *model::deref<model::core>(ifu->gps);
    switch (row.outcome) {
      case Outcome::Requested:
        EXPECT_EQ(k.ifu_req.cmd, 1) << row.name;
        EXPECT_EQ(ifu->fetch_state, 7) << row.name;
        EXPECT_EQ(ifu->L2ifar_id, 1) << row.name;
        break;
      case Outcome::Retries:
        EXPECT_EQ(ifu->retry_gps_request, 1) << row.name;
        EXPECT_EQ(ifu->fetch_state, 12) << row.name;
        break;
      case Outcome::WaitsForOwn:
        EXPECT_EQ(ifu->fetch_state, 7) << row.name;
        EXPECT_EQ(k.ifu_req.cmd, 0) << row.name;
        EXPECT_EQ(q.demandx, 1) << row.name;  // an own prefetch of the line becomes the demand
        break;
      case Outcome::LooksUpAgain:
        EXPECT_EQ(q.valid, 0) << row.name;
        run_until(kWait + 3);
        EXPECT_EQ(lookups(), 1) << row.name;
        run_until(kWait + 4);
        EXPECT_EQ(lookups(), 2) << row.name;
        break;
    }
  }
}

TEST_F(NestWait, AnotherThreadsPrefetchOfTheSameLineIsWaitedFor) {
  if (!kBuild.same_line_cover) GTEST_SKIP() << "no same-line test in this build";
  model::Gps_req_tag& q = outstanding(1, 1, kOtherEa, kReal, 0);
  access();
  run_until(kWait + 2);
  EXPECT_EQ(ifu->retry_gps_request, 1);
  EXPECT_EQ(q.valid, 1);
  EXPECT_EQ(lookups(), 1);
}

TEST_F(NestWait, ALineThatArrivedWhileTheMissSettledIsLookedUpAgainNotRequested) {
  access();
  run_until(kWait - 1);
  model::Dir3_tag& w = ic->dir[model::fetch::l1i_set_of(kEa)][1];
  w = {.tag1 = model::fetch::l1i_real_tag_of(kReal), .tag2 = 7, .tstamp = 3,
       .ea_tag = model::fetch::l1i_ea_tag_of(kEa), .trace_field = 1};
  for (auto& sector : w.sector) sector.valid = 1;
  run_until(kWait + 3);
  EXPECT_EQ(model::deref<model::core>(ifu->gps)->ifu_req.cmd, 0);
  EXPECT_EQ(lookups(), 2);
  EXPECT_EQ(g->stager_valid_time, kWait + 4);
}

TEST_F(NestWait, AfterEveryTagWasBusyAFreedTagFirstCostsFourCyclesAndALookUp) {
  for (auto& tag : nest->ifetch_itag) tag.used = 1;
  access();
  run_until(kWait);
  EXPECT_EQ(ifu->retry_gps_request_itag, 1);
  EXPECT_EQ(hold_count(9), 1);
  nest->ifetch_itag[0].used = 0;  // free from kWait + 1 on
  run_until(kWait + 4);
  EXPECT_EQ(lookups(), 1);
  model::core& k = *model::deref<model::core>(ifu->gps);
  EXPECT_EQ(k.ifu_req.cmd, 0);
  run_until(kWait + 5);
  EXPECT_EQ(lookups(), 2);
  run_until(kWait + 8);  // the miss settles again, then the request goes out
  EXPECT_EQ(k.ifu_req.cmd, 1);
  EXPECT_EQ(k.ifu_req.itag, 0);
}

}  // namespace
}  // namespace fetch_test
