// The delta table, as the stream allocation runs it for each load: address
// sequences of one instruction and the L2 requests of a repeated pair, a
// full request queue, the replacement of the ten instructions, the reuse of a
// slot, the dump, and the table switched off. A stand-in takes the place of
// the stride check the allocation starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

namespace m = model::methods;

constexpr std::int64_t kNoEntry = 1000000;
constexpr std::int64_t kIaddr = 0x4000;
constexpr std::int64_t kBase = 0x200000;  // granule 0x10000

kernel::Task<> stride_check(kernel::Ctx) { co_return; }

const bool replaced = model::replace_method_for_test<&stride_check>(m::fx_unit::stride_N_check_inst);

class DeltaTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    fixture::ModelUnitTest::SetUp();
    fxu = instance<model::fx_unit>("FXU0");
    l1 = instance<model::L1Dcache>("L1D");
    st = instance<model::stat_>("OUT");
    st->use_delta_table = 4;
    run_cycles(10);
  }
  // A load of the instruction at iaddr reaching the allocation, run through
  // its first cycle; returns that cycle.
  std::int64_t install(std::int64_t addr, std::int64_t iaddr = kIaddr) {
    l1->alloced_this_cycle_laddr = -1;  // the same-line block looks at the last allocation only
    auto* r = start<model::inst>(m::fx_unit::tessel_allocate_stream_inst, fxu);
    r->id = ++id_;
    r->access = 1;
    r->addr = r->xaddr_a = addr;
    r->addr_b = 0x7;
    r->xaddr_b = 0x33;
    r->iaddr = iaddr;
    r->lmq_slot = 0;
    const std::int64_t at = static_cast<std::int64_t>(now());
    run_cycles(1);
    return at;
  }
  // Installs from kBase on, each step a signed granule distance.
  std::int64_t install_steps(const std::vector<std::int64_t>& steps) {
    std::int64_t addr = kBase, at = install(addr);
    for (std::int64_t s : steps) at = install(addr += s * 32);
    return at;
  }
  // The waiting requests, as "address@tstamp".
  std::vector<std::string> requests() const {
    std::vector<std::string> r;
    for (const model::L2_delta_request_queue_tag& q : l1->L2_delta_request_queue)
      if (q.valid != 0) r.push_back(std::to_string(q.addr) + "@" + std::to_string(q.tstamp));
    return r;
  }
  std::int64_t fdcp(int k) const { return st->FDCP[k].count; }

  model::fx_unit* fxu = nullptr;
  model::L1Dcache* l1 = nullptr;
  model::stat_* st = nullptr;
  std::int64_t id_ = 0;
};

// Steps oldest first b, a, c, b, a: newest first a, b, c, a, b, which repeat
// the newest pair at k = 3.
constexpr std::int64_t kStepA = 12, kStepB = 40, kStepC = -20;
const std::vector<std::int64_t> kPattern = {kStepB, kStepA, kStepC, kStepB, kStepA};

TEST_F(DeltaTest, ARepeatedPairQueuesTheStepsThatFollowedIt) {
  struct Case {
    std::int64_t attempts;  // use_delta_table
    int queued;
  } cases[] = {{4, 3}, {3, 3}, {2, 2}, {1, 1}};
  for (const Case& k : cases) {
    restart();
    st->use_delta_table = k.attempts;
    const std::int64_t at = install_steps(kPattern);
    EXPECT_EQ(fdcp(106), 1) << k.attempts;
    EXPECT_EQ(fdcp(107), k.queued) << k.attempts;
    std::int64_t a = (kBase + (kStepB + kStepA + kStepC + kStepB + kStepA) * 32) & 0xffffff80;
    std::vector<std::string> want;
    const std::int64_t followed[] = {kStepC, kStepB, kStepA};
    for (int j = 0; j < k.queued; ++j) want.push_back(std::to_string(a += followed[j] * 32) + "@" + std::to_string(at + j));
    EXPECT_EQ(requests(), want) << k.attempts;
    const model::L2_delta_request_queue_tag& q = l1->L2_delta_request_queue[0];
    EXPECT_EQ(q.id, id_) << k.attempts;
    EXPECT_EQ(q.addr_b, 0x7) << k.attempts;
    EXPECT_EQ(q.xaddr_a, q.addr) << k.attempts;
    EXPECT_EQ(q.xaddr_b, 0x33) << k.attempts;
  }
}

TEST_F(DeltaTest, TheFirstFiveInstallsOfAnInstructionNeverSearch) {
  std::int64_t addr = kBase;
  install(addr);
  for (std::size_t i = 0; i + 1 < kPattern.size(); ++i) {
    install(addr += kPattern[i] * 32);
    EXPECT_EQ(fdcp(106), 0) << i;
  }
  install(addr + kPattern.back() * 32);
  EXPECT_EQ(fdcp(106), 1);
}

TEST_F(DeltaTest, StepsAreDistancesNewestFirstWithTheirDirection) {
  install_steps({0, 7, -3});
  const auto& d = fxu->temp_delta;
  EXPECT_EQ(d[0].stride, 3);
  EXPECT_EQ(d[0].dir, 1);  // the newer address is the lower
  EXPECT_EQ(d[1].stride, 7);
  EXPECT_EQ(d[1].dir, 0);
  EXPECT_EQ(d[2].stride, 0);  // the same granule twice
  EXPECT_EQ(d[2].dir, 1);
  EXPECT_EQ(d[2].index, 0);
  EXPECT_EQ(d[3].stride, 0);
  EXPECT_EQ(d[3].dir, 0);
}

TEST_F(DeltaTest, AFullRequestQueueOnlyCountsTheAttempts) {
  for (const int free : {0, 1}) {
    restart();
    for (int q = free; q < 32; ++q) l1->L2_delta_request_queue[q].valid = 1;
    install_steps(kPattern);
    EXPECT_EQ(fdcp(108), 3 - free) << free;
    EXPECT_EQ(fdcp(107), free) << free;
    EXPECT_EQ(l1->L2_delta_request_queue[0].addr == 0, free == 0) << free;
  }
}

TEST_F(DeltaTest, AnEleventhInstructionReplacesTheLeastRecentlyInstalled) {
  for (int i = 0; i < 11; ++i) install(kBase + i * 0x1000, kIaddr + 4 * i);
  const auto& index = l1->delta_index_table;
  EXPECT_EQ(index[9].iaddr_del, (kIaddr >> 2) + 10);  // entry 9 was taken first
  EXPECT_EQ(index[9].my_head, 10);
  EXPECT_EQ(index[8].iaddr_del, (kIaddr >> 2) + 1);
  EXPECT_EQ(index[0].iaddr_del, (kIaddr >> 2) + 9);
  EXPECT_EQ(l1->delta_table[0].valid, 1);  // the replaced instruction's entry stays
  EXPECT_EQ(l1->delta_head, 11);
}

TEST_F(DeltaTest, AReusedSlotLeavesTheListsThatLedToIt) {
  install(kBase);
  install(kBase + 0x100);  // slot 1, pointing at slot 0
  EXPECT_EQ(l1->delta_table[1].next, 0);
  l1->delta_head = 0;  // the circle has come round
  install(kBase, kIaddr + 4);
  EXPECT_EQ(l1->delta_table[1].next, kNoEntry);
  EXPECT_EQ(l1->delta_table[0].iaddr_del, (kIaddr >> 2) + 1);
  l1->delta_head = 1023;
  install(kBase + 0x200);
  EXPECT_EQ(l1->delta_head, 0);
  EXPECT_EQ(l1->delta_table[1023].next, 1);
}

TEST_F(DeltaTest, AStaleHeadMayCloseAListIntoACircleThatTheWalksLeave) {
  install(kBase);
  install(kBase + 0x100);  // the instruction's newest entry: slot 1
  l1->delta_head = 1;      // slot 1 written again by the same instruction: it points at itself
  install(kBase + 0x200);
  EXPECT_EQ(l1->delta_table[1].next, 1);
  st->tessel_print_prq = 2;
  st->scroll_begin2 = 0;
  testing::internal::CaptureStderr();
  install(kBase + 0x300);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("STATE of the DELTA TABLE"), std::string::npos);
}

TEST_F(DeltaTest, WordsOutsideTheTableFromAParameterFileStayInsideIt) {
  install(kBase);
  l1->delta_table[0].next = 5000;  // a list that leads outside the table ends there
  l1->delta_head = 1024 + 3;       // the head counts round the circle
  install(kBase + 0x100);
  EXPECT_EQ(l1->delta_table[3].valid, 1);
  EXPECT_EQ(l1->delta_table[3].next, 0);
  EXPECT_EQ(l1->delta_head, 4);
  EXPECT_EQ(fxu->temp_delta[0].stride, 8);
  EXPECT_EQ(fxu->temp_delta[1].stride, 0);
}

TEST_F(DeltaTest, TheDumpShowsTheListsAndTheTable) {
  install(kBase);
  st->tessel_print_prq = 2;
  st->scroll_begin2 = 0;
  testing::internal::CaptureStderr();
  const std::int64_t at = install(kBase + 0x140);
  const std::string err = testing::internal::GetCapturedStderr();
  char index_line[160];
  std::snprintf(index_line, sizeof index_line, "| [ 9] valid 1  iaddr     1000  tstamp %8d  list -> [   1] , 0/320\n",
                static_cast<int>(at));
  for (const std::string& line :
       {std::string("DELTA TABLE INSTALL - id 2 trace 0 is installing a L1 miss into delta table w/ addr   200140 "
                    "iaddr     4000 at"),
        std::string("STATE of the DELTA TABLE at"), std::string(" delta_head = 2\n+--------- index\n"),
        std::string(index_line), std::string("| [ 8] valid 0  iaddr        0  tstamp        0  list -> \n"),
        std::string("+--------- table\n| [ 0] valid 1  addr    10000  iaddr     1000  pointer 1000000 \n"),
        std::string("| [ 1] valid 1  addr    1000a  iaddr     1000  pointer    0 \n+--------- \n\n")})
    EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
}

TEST_F(DeltaTest, WithTheTableOffNothingIsInstalled) {
  st->use_delta_table = 0;
  install_steps(kPattern);
  EXPECT_EQ(l1->delta_head, 0);
  EXPECT_EQ(l1->delta_table[0].valid, 0);
  EXPECT_EQ(fdcp(106), 0);
}

}  // namespace
