// The fetch go check on thread 0's unit in one cycle: which holds take the
// cycle, which slot they count and the reason codes they leave.
#include <map>

#include "tests/model/front/fetch/fetch_fixture.hpp"

namespace fetch_test {
namespace {

constexpr std::int64_t kNow = kStart;

struct GoCase {
  const char* name;
  std::function<void(model::ifetch_unit&, model::br_unit&)> setup;
  std::int64_t can_go, cant_go;
  std::map<int, std::int64_t> slots;  // IF[0][0][k]
  std::map<int, std::int64_t> holds;  // IFU_HOLD[0][k]
};

void PrintTo(const GoCase& c, std::ostream* os) { *os << c.name; }

// Buffers holding `quartets` between fetch and decode: the current group's
// two and those of earlier groups, with ifu_fetch 0 counting them all.
void buffered(model::ifetch_unit& u, model::br_unit& b, std::int64_t quartets) {
  b.ifu_fetch = 0;
  model::fetch::group(u.ifetch_decode_buf)->quartets_used = 2;
  u.ifu_clb_count = quartets - 2;
}

const std::int64_t kLimit = kBuild.clb_limit;

const GoCase kCases[] = {
    {"NoHold", [](auto&, auto&) {}, 1, 0, {}, {}},
    {"ACodedHoldAloneLeavesItsCode", [](auto& u, auto&) { u.eat_full_reset_t = kNow + 4; }, 0, 3, {{3, 1}}, {{6, 1}}},
    {"TwoHoldsCountTheSlotOnceAndBothHoldsAndNoLaterCode",
     [](auto& u, auto&) {
       u.block_ifar_after_bypass_xt = kNow;
       u.eat_full_reset_t = kNow + 4;
     },
     0, 0, {{3, 1}}, {{2, 1}, {6, 1}}},
    {"BuffersExactlyAtTheLimitStillFetch", [](auto& u, auto& b) { buffered(u, b, kLimit); }, 1, 0, {}, {}},
    {"OneQuartetOverTheLimitHolds", [](auto& u, auto& b) { buffered(u, b, kLimit + 1); }, 0, 7, {{2, 1}}, {{5, 1}}},
    {"ABhtRedirectReleasingBuffersLetsTheFetchThrough",
     [](auto& u, auto& b) {
       buffered(u, b, kLimit + 1);
       b.ifu_bht_red = 2;
       u.ifu_clb[kNow % 10].bht_red_t = kNow;
       u.ifu_clb[(kNow + 2) % 10].bht_corr = 2;
     },
     1, 7, {{2, 1}}, {}},
    {"ABhtRedirectOfThePreviousCycleMustReleaseMoreThanTwo",
     [](auto& u, auto& b) {
       buffered(u, b, kLimit + 1);
       b.ifu_bht_red = 2;
       u.ifu_clb[(kNow - 1) % 10].bht_red_t = kNow - 1;
       u.ifu_clb[(kNow + 1) % 10].bht_corr = 2;
     },
     0, 7, {{2, 1}}, {{5, 1}}},
    {"AFetchInThePreviousCycleCountsTwoMore",
     [](auto& u, auto&) {
       u.ifu_clb_count = kLimit - 3;
       u.ifu_clb[(kNow - 1) % 10].fetch_time = kNow - 1;
     },
     0, 7, {{2, 1}}, {{5, 1}}},
};

class GoCheck : public FetchTest, public ::testing::WithParamInterface<GoCase> {};

TEST_P(GoCheck, TakesTheCycleCountsTheSlotAndLeavesTheCode) {
  const GoCase& k = GetParam();
  current_at(0, 0x1000);
  k.setup(*ifu, *bru);
  harness.before = [this](model::ctrl&) { ifu->ifu_can_go = 1; };
  run(m::ifetch_unit::check_ifu_go_ctrl);
  run_until(kNow);
  EXPECT_EQ(ifu->ifu_can_go, k.can_go);
  EXPECT_EQ(ifu->ifu_cant_go, k.cant_go);
  for (int s : {2, 3, 52}) EXPECT_EQ(if_count(s), k.slots.contains(s) ? k.slots.at(s) : 0) << "IF " << s;
  for (int h = 0; h < 20; ++h) EXPECT_EQ(hold_count(h), k.holds.contains(h) ? k.holds.at(h) : 0) << "hold " << h;
  const bool buffers_full = k.holds.contains(5);
  EXPECT_EQ(ifu->ibuffer_full[kNow % 10].stalled, buffers_full && kBuild.ibuffer_full_stamp ? kNow : 0);
}

INSTANTIATE_TEST_SUITE_P(Holds, GoCheck, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

using GoCheckTurn = FetchTest;

TEST_F(GoCheckTurn, AnotherThreadsFetchTurnHoldsWhereThreadsShareThePort) {
  current_at(0, 0x1000);
  harness.fetch_turn = false;
  harness.before = [this](model::ctrl&) { ifu->ifu_can_go = 1; };
  run(m::ifetch_unit::check_ifu_go_ctrl);
  run_until(kNow);
  EXPECT_EQ(ifu->ifu_can_go, kBuild.fetch_turn ? 0 : 1);
  EXPECT_EQ(ifu->ifu_cant_go, kBuild.fetch_turn ? 4 : 0);
  EXPECT_EQ(if_count(52), kBuild.fetch_turn ? 1 : 0);
  EXPECT_EQ(hold_count(4), kBuild.fetch_turn ? 1 : 0);
}

TEST_F(GoCheckTurn, ASequentialGroupTakesAnEatEntryWhenItStartsALine) {
  Group& line_start = current_at(0, 0x1080);
  run(m::ifetch_unit::check_ifu_go_ctrl);
  run_until(kNow);
  EXPECT_EQ(line_start.get_eat, 1);
  line_start.fetch_addr = 0x10a0;
  run_until(kNow + 1);
  EXPECT_EQ(line_start.get_eat, 0);
  line_start.get_eat = 4;  // the EAT code of a redirect stays
  run_until(kNow + 2);
  EXPECT_EQ(line_start.get_eat, 4);
}

// A held fetch looks its addresses up every cycle. The four- and eight-thread
// builds give the kept answer again while its key holds, so the ring operations
// that write the buffers in place report it, and the next cycle's look-up sees
// the ring record as it is; the other builds read the ring every cycle.
TEST_F(GoCheckTurn, TheRingOperationsMakeTheNextLookUpReadTheRingAgain) {
  const std::pair<const char*, std::function<void(model::ifetch_unit&)>> operations[] = {
      {"prepare_current", [](auto& u) { model::fetch::prepare_current(u, 0x1000); }},
      {"discard_from", [](auto& u) { model::fetch::discard_from(u, 1000); }},
      {"roll_back", [](auto& u) { model::fetch::roll_back(u, u.ifetch_count - 1, false); }},
      {"empty_ring", [](auto& u) { model::fetch::empty_ring(u, kNow); }},
  };
  current_at(0, 0x1000);
  model::Inst_tag& head = tr->I[tr->head_count % model::kTraceRing];
  head.iaddr = 0x1000;
  head.id = 100;
  std::int64_t id = 0;
  harness.before = [this](model::ctrl&) {
    ifu->fetch_state = 0;
    ifu->ifu_can_go = 0;  // held: the fetch only waits
  };
  harness.after = [&](model::ctrl& d) { id = d.fetch_id; };
  run(m::ifetch_unit::check_ifu_go_ctrl);
  std::int64_t now = kNow;
  run_until(now);
  ASSERT_EQ(id, 100);
  for (const auto& [name, operation] : operations) {
    EXPECT_EQ(fetch_group::lookup_answer_kept(0), fetch_group::kLookupKept) << name;
    head.id += 1;  // written in place: reported by the operation alone
    operation(*ifu);
    run_until(++now);
    EXPECT_EQ(id, head.id) << name;
  }
  if constexpr (!fetch_group::kLookupKept) {
    head.id += 1;
    run_until(++now);
    EXPECT_EQ(id, head.id) << "no operation";
  }
}

}  // namespace
}  // namespace fetch_test
