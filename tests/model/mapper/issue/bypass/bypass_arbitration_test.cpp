// The dispatch-bypass arbitration on prepared claims: ranks, the FXU and FPU
// choices, the LU and LSU rules and the marks they leave.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/mapper/issue/bypass/claimed_places.hpp"
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

constexpr bool kFour = CORVANE_THREADS == 4;
// In an order field 999 means "not claimed", and in a choice word "nobody chosen".
constexpr std::int64_t N = 999;

// What a claim claims, and whether it is blocked.
enum Kind : unsigned {
  // The kinds are separate bits, so one claim can hold several, such as FX | SIMPLE for an op that
  // either the FXU or a load/store pipe can take.
  ANY = 1,
  LSU = 2,
  LU = 4,
  FX = 8,
  SIMPLE = 16,
  STDATA = 32,
  STAGEN = 64,
  FP = 128,
  BLOCKED = 256,
};

// `number` is the op's place in its row of the log and `position` its `uuniq_order`. In the case
// names x, w and z are the claimants at positions 0, 1 and 2, and u is a second one at position 0.
struct Claim {
  int number;
  std::int64_t position;
  unsigned kinds;
};

class BypassArbitration : public IssueTest {
 protected:
  // A live claim of half h in cycle t, of op 100 + number.
  model::Dsp_bypass_log_tag& claim(int h, std::int64_t t, const Claim& k) {
    // A row is used again every eight cycles, so `xtime` is what tells a live entry from a stale
    // one: cycles 22 and 30 share row 6.
    model::Dsp_bypass_log_tag& e = map->dsp_bypass_log[h][t % 8][k.number];
    // A claimed field starts at 0 and the arbitration replaces it with a rank counted from 1. A
    // field still at 0 afterwards was claimed but never ranked.
    auto order = [&](Kind kind) -> std::int64_t { return (k.kinds & kind) != 0 ? 0 : N; };
    e = {};
    e.xtime = t;
    e.iid = 100 + k.number;
    e.ttrace = 1;
    e.uuniq_order = k.position;
    e.blocked = (k.kinds & BLOCKED) != 0 ? 1 : 0;
    e.any_load_order = order(ANY);
    e.lsu_load_order = order(LSU);
    e.lu_load_order = order(LU);
    e.fxu_order = order(FX);
    e.simple_fx_order = order(SIMPLE);
    e.stdata_order = order(STDATA);
    e.stagen_order = order(STAGEN);
    e.fpu_order = order(FP);
    model::issue::bypass::note_claim(*map, h, t, k.number);  // a claim written by hand
    return e;
  }

  // The op is only the vehicle for the call and needs no preparation; the input is the log, and
  // the results are the marks in it and the choice words in `out`.
  void arbitrate(std::int64_t t) { run_on_op(m::mapper::sched_dsp_bypass_inst, t, [](model::inst&) {}); }

  // The choices come in the order LU, LSU, FXU, FPU, each the number of the chosen op or N. The
  // expected rows of the table below use the same order.
  std::vector<std::int64_t> choices() const { return {out->tempx, out->tempy, out->tempa, out->tempb}; }
  model::Dsp_bypass_log_tag& entry(int h, std::int64_t t, int number) {
    return map->dsp_bypass_log[h][t % 8][number];
  }
};

TEST_F(BypassArbitration, ChoicesAndMarksOfAHalf) {
  if (kFour) GTEST_SKIP() << "four threads have no bypass";
  struct Case {
    const char* what;
    std::vector<Claim> claims;
    std::vector<std::int64_t> lu_lsu_fxu_fpu;
  };
  // In the first row op 3 at position 0 wins the FXU and drops its simple claim, which leaves op 1
  // at position 2 as the first simple claimant, and it goes to the LU: {1, N, 3, N}. In the third
  // row the any-load x could use either pipe, but w can only use the LU, so x takes the LSU: {1,
  // 0, N, 9}, with the FPU passing over the blocked op 8.
  const Case cases[] = {
      {"FXU claimants at positions 0 and 2", {{3, 0, FX | SIMPLE}, {1, 2, FX | SIMPLE}}, {1, N, 3, N}},
      {"a blocked x leaves the choice to w", {{0, 0, ANY | BLOCKED}, {1, 1, ANY}}, {1, N, N, N}},
      {"x any-load, w LU-only: both load units",
       {{0, 0, ANY}, {1, 1, LU}, {8, 0, FP | BLOCKED}, {9, 2, FP}},
       {1, 0, N, 9}},
      {"w any-load takes the LSU behind an LU load at position 0", {{0, 0, LU}, {1, 1, ANY}}, {0, 1, N, N}},
      {"store data to the LU, x's address generation to the LSU", {{0, 0, STAGEN}, {1, 1, STDATA}}, {1, 0, N, N}},
      {"an address generation alone", {{0, 0, STAGEN}}, {N, 0, N, N}},
      {"w simple to the LSU behind an FXU choice at 0 and an LU choice at 2",
       {{0, 0, FX | SIMPLE}, {1, 1, FX | SIMPLE}, {3, 2, LU}},
       {3, 1, 0, N}},
      {"z simple to the LSU when no choice is at position 2",
       {{0, 0, FX | SIMPLE}, {1, 1, LU}, {2, 2, FX | SIMPLE}},
       {1, 2, 0, N}},
      {"x any-load, z LU-only behind a blocked w: both load units", {{0, 0, ANY}, {1, 1, LU | BLOCKED}, {2, 2, LU}},
       {2, 0, N, N}},
      {"w any-load, z LU-only: both load units", {{1, 1, ANY}, {2, 2, LU}}, {2, 1, N, N}},
      {"a blocked LSU-only x keeps w's pair apart", {{0, 0, LSU | BLOCKED}, {1, 1, ANY}, {2, 2, LU}}, {1, N, N, N}},
      {"an unselected simple w to the LU", {{1, 1, SIMPLE}}, {1, N, N, N}},
      {"a simple w the FPU took goes to the LSU", {{1, 1, FP | SIMPLE}}, {N, 1, N, 1}},
      {"a simple w the FPU took stays out of the LSU for a simple z", {{1, 1, FP | SIMPLE}, {2, 2, FP | SIMPLE}},
       {2, N, N, 1}},
      {"store data of u to the LU", {{0, 0, FX}, {1, 0, STDATA}}, {1, N, 0, N}},
      {"an LSU load at x", {{0, 0, LSU}}, {N, 0, N, N}},
      {"an LSU load at z behind a blocked w", {{1, 1, STAGEN | BLOCKED}, {2, 2, LSU}}, {N, 2, N, N}},
      {"w's address generation to the LSU", {{0, 0, FX}, {1, 1, STAGEN}}, {N, 1, 0, N}},
      {"z's address generation to the LSU", {{2, 2, STAGEN}}, {N, 2, N, N}},
  };
  std::int64_t t = 20;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The cycles run 28, 36, 44 and so on, all in row 4, so each case also checks that the
    // leftovers of the one before are ignored.
    t += 8;  // the last case's claims are stale now
    for (const Claim& c : k.claims) claim(1, t, c);  // the choice words keep the last half's
    arbitrate(t);
    EXPECT_EQ(choices(), k.lu_lsu_fxu_fpu);
    // The marks in their order: FXU, FPU, LU, LSU.
    const std::pair<std::int64_t, std::int64_t> marks[] = {{2, 1}, {2, 2}, {3, 0}, {2, 0}};
    // Maps the marking order onto the choice columns: FXU is column 2, FPU 3, LU 0 and LSU 1. A
    // later mark overwrites an earlier one in `expected`, as it does in the entry. In the row {N,
    // 1, N, 1}, op 1 is first marked by the FPU with (2, 2) and then by the LSU with (2, 0), which
    // stays.
    const std::int64_t order[] = {2, 3, 0, 1};
    std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> expected;
    for (int i = 0; i < 4; ++i)
      if (k.lu_lsu_fxu_fpu[order[i]] != N) expected[k.lu_lsu_fxu_fpu[order[i]]] = marks[i];
    for (const Claim& c : k.claims) {
      const model::Dsp_bypass_log_tag& e = entry(1, t, c.number);
      const auto it = expected.find(c.number);
      EXPECT_EQ(e.selected, it != expected.end() ? 1 : 0) << "op " << c.number;
      // An op nobody chose has no side or type to compare; only its `selected` of 0 counts.
      if (it == expected.end()) continue;
      EXPECT_EQ(std::make_pair(e.selected_side, e.selected_type), it->second) << "op " << c.number;
    }
  }
}

TEST_F(BypassArbitration, RanksFollowThePositionAndTheHigherOpNumberWithinOne) {
  if (kFour) GTEST_SKIP() << "four threads have no bypass";
  // Ops 2, 5 and 31 share position 1, so only the op number separates them: 31 gets rank 1, 5 rank
  // 2 and 2 rank 3. Op 7 at position 0 would come before them all if it were not blocked.
  claim(0, 30, {2, 1, LSU});
  claim(0, 30, {5, 1, LSU});
  claim(0, 30, {31, 1, LSU});  // the last place
  claim(0, 30, {7, 0, LSU | BLOCKED});
  claim(0, 30, {9, 0, ANY});
  claim(0, 30, {4, 2, FX | SIMPLE});
  claim(0, 30, {6, 1, FX | SIMPLE});
  claim(0, 22, {11, 0, LSU});  // stale
  arbitrate(30);
  EXPECT_EQ(entry(0, 30, 31).lsu_load_order, 1);
  EXPECT_EQ(entry(0, 30, 5).lsu_load_order, 2);
  EXPECT_EQ(entry(0, 30, 2).lsu_load_order, 3);
  EXPECT_EQ(entry(0, 30, 7).lsu_load_order, 0);    // blocked: never ranked
  EXPECT_EQ(entry(0, 30, 9).any_load_order, 1);
  EXPECT_EQ(entry(0, 30, 9).lsu_load_order, N);    // the first any-load gives up the LSU claim
  EXPECT_EQ(entry(0, 30, 6).fxu_order, 1);
  EXPECT_EQ(entry(0, 30, 6).simple_fx_order, N);   // the first FXU claimant gives up the LSU pipes
  EXPECT_EQ(entry(0, 30, 4).fxu_order, 2);
  // Op 4 is second for the FXU but first among the simple claims, since op 6 left that ranking
  // when it became the first FXU claimant.
  EXPECT_EQ(entry(0, 30, 4).simple_fx_order, 1);
  // Op 11 sits in the same row 6 with `xtime` 22, so its claim keeps the unranked 0.
  EXPECT_EQ(entry(0, 30, 11).lsu_load_order, 0);
  EXPECT_EQ(entry(0, 30, 7).selected, 0);
  EXPECT_EQ(entry(0, 30, 6).selected_type, 1);  // the FXU
}

TEST_F(BypassArbitration, AMappersFirstArbitrationTakesEveryPlaceOfItsCycle) {
  if (kFour) GTEST_SKIP() << "four threads have no bypass";
  model::Dsp_bypass_log_tag& e = claim(0, 30, {12, 0, FX});
  // This also forgets the place that claim() has just noted, so the arbitration has to find op 12
  // without that note.
  model::issue::bypass::claimed_places = {};  // as before the mapper's first claim
  arbitrate(30);
  EXPECT_EQ(e.fxu_order, 1);
  EXPECT_EQ(e.selected, 1);
}

TEST_F(BypassArbitration, AHalfWithoutLiveClaimsRanksAndMarksNothing) {
  if (kFour) GTEST_SKIP() << "four threads have no bypass";
  claim(1, 22, {0, 0, ANY | FX});
  // With 5 in the choice words beforehand, N afterwards proves that the arbitration wrote them
  // even though it found no live claim.
  out->tempx = out->tempy = out->tempa = out->tempb = 5;
  arbitrate(30);
  EXPECT_EQ(choices(), (std::vector<std::int64_t>{N, N, N, N}));
  EXPECT_EQ(entry(1, 30, 0).any_load_order, 0);
  EXPECT_EQ(entry(1, 30, 0).selected, 0);
}

TEST_F(BypassArbitration, AnAnyLoadAtPositionTwoTakesBothPipesAndTheDumpShowsOpsBelow16) {
  if (kFour) GTEST_SKIP() << "four threads have no bypass";
  out->issue_debug = 1;
  // The print window from 0 to 1000 takes in cycle 30 as well as the op ids 104 and 120.
  out->scroll_begin2 = 0;
  out->scroll_end2 = 1000;
  claim(1, 30, {4, 2, ANY});
  claim(1, 30, {20, 1, FP});
  testing::internal::CaptureStderr();
  arbitrate(30);
  const std::string printed = testing::internal::GetCapturedStderr();
  const model::Dsp_bypass_log_tag& z = entry(1, 30, 4);
  EXPECT_EQ(z.selected, 1);
  EXPECT_EQ(z.selected_side, 2);  // the LU's mark, then the LSU's
  EXPECT_EQ(z.selected_type, 0);
  EXPECT_EQ(entry(1, 30, 20).selected_type, 2);
  EXPECT_NE(printed.find("SCHED DSP BYPASS LSU3 - id 104 trace 1"), std::string::npos);
  EXPECT_NE(printed.find("SCHED DSP BYPASS LSU2 - id 104 trace 1"), std::string::npos);
  EXPECT_NE(printed.find("SCHED DSP BYPASS FPU2 - id 120 trace 1"), std::string::npos);
  EXPECT_NE(printed.find("SCAN DSP BYPASS half 1 - x 999 (u 999) w 20 (b 999) z 4 (c 999)"), std::string::npos);
  EXPECT_NE(printed.find("+---- State of dsp bypass ops side 1"), std::string::npos);
  EXPECT_NE(printed.find("+ id      104 tr 1 side 0 - uniq   2 blocked 0 any   1 lu 999 lsu 999 fxu 999 simFX 999 "
                         "stdata 999 stagen 999 fpu 999 | Selected 1 Type 0 Side 2"),
            std::string::npos);
  // Op 20 is chosen and shows up in the choice and scan lines, but the state dump leaves it out
  // because its number is not below 16.
  EXPECT_EQ(printed.find("id      120"), std::string::npos);
  // Each half's dump follows its own arbitration.
  const std::size_t dump_0 = printed.find("+---- State of dsp bypass ops side 0");
  // A missing text is found at npos, the largest value, so a missing half 0 scan line or half 0
  // dump fails one of these comparisons too.
  EXPECT_LT(printed.find("SCAN DSP BYPASS half 0"), dump_0);
  EXPECT_LT(dump_0, printed.find("SCAN DSP BYPASS half 1"));
}

TEST_F(BypassArbitration, FourThreadsHaveNoArbitration) {
  if (!kFour) GTEST_SKIP() << "four threads only";
  // The arbitration ends the process, so it runs in a child whose exit code and stderr are
  // matched; the message reaches stderr through the redirect.
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        arbitrate(30);
      },
      testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
}

}  // namespace
}  // namespace issue_test
