// Stride detection: address sequences offered to the stride check, the
// stride-N stream it starts through the allocation's tail, the match flags,
// the page test, a half without a free entry, the busy window of the
// allocation's offer, and the table dump. A stand-in answers the page test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

namespace m = model::methods;

constexpr bool kFourThreads = CORVANE_THREADS == 4;
constexpr int kVictim = kFourThreads ? 5 : 7;  // side 0's free entry chosen first
constexpr std::int64_t kA = 0x10000, kD = 0xa0;  // d: five granules
constexpr std::int64_t kFar = 0x400000;         // far from kA: no stride between them

std::vector<std::string> pages;  // the page test's questions, as "w>v"
std::int64_t page_answer = 0;

kernel::Task<std::int64_t> crosses_page(kernel::Ctx c) {
  const auto& r = *c.data<model::inst>();
  pages.push_back(std::to_string(r.w) + ">" + std::to_string(r.v));
  co_return page_answer;
}

const bool replaced = model::replace_method_for_test<&crosses_page>(m::L2cache::crosses_page_inst);

// A load image: RA 5, RB 9, with the primary opcode apart.
constexpr std::int64_t kImage = (5 << 16) | (9 << 11);

class StrideTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    fixture::ModelUnitTest::SetUp();
    pages.clear();
    page_answer = 0;
    fxu = instance<model::fx_unit>("FXU0");
    l1 = instance<model::L1Dcache>("L1D");
    st = instance<model::stat_>("OUT");
    run_cycles(10);
  }
  void fill(model::inst& r, std::int64_t addr, std::int64_t iaddr) {
    r.id = ++id_;
    r.trace = 0;
    r.access = 1;
    r.addr = r.xaddr_a = addr;
    r.addr_b = 0x7;
    r.iaddr = iaddr;
    r.image = kImage;
    r.opcode = 31;
    r.myside = 0;
    r.lmq_slot = 0;
  }
  // Offers the load to the stride check as the allocation does, then lets
  // the table's busy window pass.
  void offer(std::int64_t addr, std::int64_t iaddr = 0x2000) {
    auto* r = start<model::inst>(m::fx_unit::stride_N_check_inst, fxu);
    fill(*r, addr, iaddr);
    r->stage = 999;
    run_cycles(3);
  }
  void offer_all(const std::vector<std::int64_t>& addrs) {
    for (std::int64_t a : addrs) offer(a);
    run_cycles(7);  // the set-up's wait
  }
  std::int64_t fdcp(int k) const { return st->FDCP[k].count; }
  model::Tessel_prq_tag& prq(int s) { return l1->tessel_prq[s]; }

  model::fx_unit* fxu = nullptr;
  model::L1Dcache* l1 = nullptr;
  model::stat_* st = nullptr;
  std::int64_t id_ = 0;
};

TEST_F(StrideTest, AddressSequences) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> addrs;
    std::int64_t stride, direction;  // of the stream, stride 0: none
    int entry, slot;                 // that hit
  } cases[] = {
      {"steps of five granules", {kA, kA + kD, kA + 2 * kD}, 5, 1, 0, 0},
      {"steps of one line", {kA, kA + 0x80, kA + 0x100}, 0, 0, 0, 0},
      {"steps of 16352 granules", {kA, kA + 16352 * 32, kA + 2 * 16352 * 32}, 16352, 1, 0, 0},
      {"steps of 16353 granules", {kA, kA + 16353 * 32, kA + 2 * 16353 * 32}, 0, 0, 0, 0},
      {"an unrelated load between", {kA, kFar, kA + kD, kA + 2 * kD}, 5, 1, 0, 1},
      {"going down", {kA + 2 * kD, kA + kD, kA}, 5, 0, 0, 0},
      {"steps of 16 MiB and five granules", {kA, kA + 0x1000000 + kD, kA + 0x2000000 + 2 * kD}, 5, 1, 0, 0},
  };
  for (const Case& k : cases) {
    restart();
    offer_all(k.addrs);
    const model::Tessel_prq_tag& e = prq(kVictim);
    EXPECT_EQ(fdcp(97), k.stride != 0 ? 1 : 0) << k.what;
    EXPECT_EQ(fdcp(20), k.stride != 0 ? 1 : 0) << k.what;
    if (k.stride == 0) {
      EXPECT_EQ(e.valid, 0) << k.what;
      continue;
    }
    EXPECT_EQ(e.valid, 1) << k.what;
    EXPECT_EQ(e.stride, k.stride) << k.what;
    EXPECT_EQ(e.direction, k.direction) << k.what;
    EXPECT_EQ(e.shadow_open, 0) << k.what;
    const std::int64_t last = k.addrs.back();
    EXPECT_EQ(e.l_addr, ((((last >> 5) & 0x7ffffff) + (k.direction == 1 ? k.stride : -k.stride)) >> 2) & 0x1ffffff)
        << k.what;
    EXPECT_EQ(l1->tessel_stride_table[k.entry].stride[k.slot].stride, 0) << k.what;  // the pair is used up
  }
}

TEST_F(StrideTest, TheTableKeepsTheStepsToTheThreeOlderLoads) {
  offer_all({kA, kA + kD, kA + 3 * kD, kA + 0x100});
  const model::Tessel_stride_table_tag& t = l1->tessel_stride_table[0];
  EXPECT_EQ(t.valid, 1);
  EXPECT_EQ(t.address, kA + 0x100);
  EXPECT_EQ(t.ra, 5);
  EXPECT_EQ(t.rb, 9);
  EXPECT_EQ(t.stride[0].stride, 7);  // from kA + 3d, down
  EXPECT_EQ(t.stride[0].dir, 0);
  EXPECT_EQ(t.stride[1].stride, 3);  // from kA + d, up
  EXPECT_EQ(t.stride[1].dir, 1);
  EXPECT_EQ(t.stride[2].stride, 8);  // from kA
  EXPECT_EQ(t.stride[3].stride, 0);
  EXPECT_EQ(l1->tessel_stride_table[3].address, kA);
}

// The hit line prints at any print level but 0, the allocation tail's line
// from level 1 and the stride's allocate line above level 1, inside the print
// window, or at any time with the track switch; the builds without scroll
// prints keep these lines under those whole gates.
TEST_F(StrideTest, TheHitAndAllocateLinesFollowTheTrackSwitchOrTheLevelInsideTheWindow) {
  const std::string hit =
      "STRIDE TABLE HIT - id 3 trace 0 addr    10140 hit the stride table [0] -> 0 EA 0x00000007:00010140 at";
  const std::string allocate = "STRIDE ALLOCATE - id 3 trace 0 addr    10140 stride 160 dir 1 EA 0x00000007:00010140 at";
  const std::string tail = "PRQ ALLOCATE - id 3 trace 0, iaddr 2000, daddr 10140, line_addr      202, access 1, ";
  struct Case {
    const char* what;
    std::int64_t track, level;
    bool window;  // the print window covers the run
    bool hit, allocate, tail;
  } cases[] = {
      {"track, outside the window", 1, 0, false, true, true, true},
      {"level 1 inside the window", 0, 1, true, true, false, true},
      {"level -1 inside the window", 0, -1, true, true, false, false},
      {"level 2 inside the window", 0, 2, true, true, true, true},
      {"level 2 outside the window", 0, 2, false, false, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    id_ = 0;
    st->tessel_track_prq = k.track;
    st->tessel_print_prq = k.level;
    st->scroll_begin2 = k.window ? 0 : 1000000;
    st->scroll_end2 = 2000000;
    testing::internal::CaptureStderr();
    offer_all({kA, kA + kD, kA + 2 * kD});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find(hit) != std::string::npos, k.hit) << err;
    EXPECT_EQ(err.find(allocate) != std::string::npos, k.allocate) << err;
    EXPECT_EQ(err.find(tail) != std::string::npos, k.tail) << err;
  }
}

TEST_F(StrideTest, TheMatchFlagsCompareTheLoadWithBothLoadsOfTheStride) {
  // A, B, A + d, A + 2d: the partner is entry 2, A.
  for (const std::int64_t other_iaddr : {0x2000, 0x3000}) {
    restart();
    offer(kA);
    offer(kFar);
    offer(kA + kD);
    offer(kA + 2 * kD, other_iaddr);
    run_cycles(7);
    EXPECT_EQ(fdcp(97), 1);
    EXPECT_EQ(fdcp(99), 1);
    EXPECT_EQ(fdcp(100), 1);
    EXPECT_EQ(fdcp(101), other_iaddr == 0x2000 ? 1 : 0);
    EXPECT_EQ(prq(kVictim).iaddr_match, other_iaddr == 0x2000 ? 1 : 0);
  }
  // A partner that has left the table matches nothing: A + d hits from
  // entry 1, slot 2, whose partner would be entry 4.
  restart();
  for (std::int64_t a : {kA, kFar, kFar + 0x100000, kA + kD, kFar + 0x200000}) offer(a);
  offer(kA + 2 * kD);
  run_cycles(7);
  EXPECT_EQ(fdcp(97), 1);
  EXPECT_EQ(l1->tessel_stride_table[1].stride[2].stride, 0);
  EXPECT_EQ(fdcp(99), 0);
  EXPECT_EQ(fdcp(101), 0);
}

TEST_F(StrideTest, TheStridesLastStepIsCheckedForAPageCrossing) {
  struct Case {
    std::int64_t answer, kill_page;
    std::vector<std::int64_t> addrs;
    std::string question;  // "" for none
    bool stops;
  } cases[] = {
      {0, 1, {kA, kA + kD, kA + 2 * kD}, "65792>65664", false},
      {0, 1, {kA + 2 * kD, kA + kD, kA}, "65536>65664", false},
      {2, 1, {kA, kA + kD, kA + 2 * kD}, "65792>65664", true},
      {3, 1, {kA, kA + kD, kA + 2 * kD}, "65792>65664", true},
      {2, 0, {kA, kA + kD, kA + 2 * kD}, "", false},
  };
  for (const Case& k : cases) {
    restart();
    page_answer = k.answer;
    st->kill_stream_after_page = k.kill_page;
    st->kill_stream_after_4k = 0;
    offer_all(k.addrs);
    EXPECT_EQ(pages, k.question.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.question})
        << k.answer;
    EXPECT_EQ(fdcp(46), k.stops ? 1 : 0) << k.answer;
    EXPECT_EQ(fdcp(97), k.stops ? 0 : 1) << k.answer;
    EXPECT_EQ(prq(kVictim).valid, k.stops ? 0 : 1) << k.answer;
    if (k.stops) EXPECT_EQ(prq(kVictim).tstamp, 0) << k.answer;
  }
}

TEST_F(StrideTest, AHalfWithoutAFreeEntryLeavesThePairForTheNextCheck) {
  for (int s = 0; s <= kVictim; ++s) prq(s).protect = 1;
  offer_all({kA, kA + kD, kA + 2 * kD});
  EXPECT_EQ(fdcp(97), 0);
  EXPECT_EQ(l1->tessel_stride_table[0].stride[0].stride, 5);
  prq(kVictim).protect = 0;
  offer_all({kA + 2 * kD});
  EXPECT_EQ(fdcp(97), 1);
  EXPECT_EQ(prq(kVictim).stride, 5);
}

TEST_F(StrideTest, TheAllocationOffersNoLoadForThreeCyclesAfterACheck) {
  // Real allocations: the first starts a check, which keeps the table busy.
  const std::int64_t first = static_cast<std::int64_t>(now());
  for (int i = 0; i < 4; ++i) {
    auto* r = start<model::inst>(m::fx_unit::tessel_allocate_stream_inst, fxu);
    fill(*r, kA + i * 0x10000, 0x2000);
    run_cycles(1);
  }
  EXPECT_EQ(l1->prq_stride_table_busyt, first + 3 + 3);  // the fourth, at first + 3, checked again
  EXPECT_EQ(fdcp(104), 2);
  EXPECT_EQ(l1->tessel_stride_table[1].address, kA);
  EXPECT_EQ(l1->tessel_stride_table[0].address, kA + 3 * 0x10000);
}

TEST_F(StrideTest, TheDumpShowsEveryEntryWithThreeSlots) {
  st->tessel_print_prq = 2;
  st->scroll_begin2 = 0;
  offer(kA);
  testing::internal::CaptureStderr();
  offer(kA + kD);
  const std::string err = testing::internal::GetCapturedStderr();
  if (!kScrollPrints) {  // these builds leave out the update line and every dump
    EXPECT_EQ(err, "");
    return;
  }
  EXPECT_NE(err.find("STRIDE TABLE UPDATE - id 2 trace 0 is checking the stride table addr    100a0 at"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("STATE of the STRIDE TABLE at"), std::string::npos) << err;
  EXPECT_NE(err.find("| [ 0] valid 1  addr    100a0  iaddr     2000  RA    5  RB    9  STRIDE ->  [1,     5] "
                     "[0,     0] [0,     0]\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("| [ 3] valid 0  addr        0 "), std::string::npos) << err;
}

}  // namespace
