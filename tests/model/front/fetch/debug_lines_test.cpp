// The redirects' and the fetch's debug lines, built with and without scroll
// prints: of the redirects' lines the builds without them leave out the flush
// refetch's line only, keeping the load-store-queue lines and the pattern
// redirect's line.
#include <string>
#include <utility>

#include "kernel/build_config.hpp"
#include "tests/model/front/fetch/fetch_fixture.hpp"

namespace fetch_test {
namespace {

class DebugLines : public FetchTest {
 protected:
  void SetUp() override {
    FetchTest::SetUp();
    current_at(0, 0x1000);
    st->scroll_begin2 = 0;
    st->scroll_end2 = 1000;
    map->use_lsqa = 1;
    auto* dc = instance<model::L1Dcache>("L1D");
    dc->lsqa_debug = 2;
    dc->lsqa_print_t0 = 0;
    dc->lsqa_print_t1 = 1000;
  }
  std::string fetch_cycle() {
    testing::internal::CaptureStderr();
    start_fetch();
    run_until(kStart);
    return testing::internal::GetCapturedStderr();
  }
  static bool has(const std::string& lines, const std::string& line) { return lines.find(line) != std::string::npos; }
  // The fetch cycle of a branch misprediction resolved at BIQ entry 10 (id 200).
  std::string mispredicted_cycle() {
    ifu->fetch_state = 3;
    ifu->resolve_btag = 10;
    ifu->alloc_btag = 11;
    ifu->resolve_addr = 0x4000;
    ifu->BIQ[10].id = 200;
    return fetch_cycle();
  }
};

TEST_F(DebugLines, AFlushRefetchKeepsItsQueueLineAndDropsItsRefetchLineWithoutScrollPrints) {
  st->gct_debug = 2;
  ifu->fetch_state = 6;
  ifu->type_of_flush = 4;
  map->flush[0].id = 99;
  map->flush[0].on = 1;
  const std::string lines = fetch_cycle();
  EXPECT_TRUE(has(lines, " FLU clearing all lsqa id > 99 tr 0 t 10.000000 ")) << lines;
  EXPECT_EQ(has(lines, "IF_FLUSH refetch id 100 at 10.000000\n"), kScrollPrints) << lines;
}

TEST_F(DebugLines, AMispredictionKeepsItsQueueLine) {
  const std::string lines = mispredicted_cycle();
  EXPECT_TRUE(has(lines, " BRU clearing all lsqa id > 200 tr 0 t 10.000000 ")) << lines;
}

// The window's bounds are unsigned cycles: -1 is the last cycle there is.
class QueueLineWindow : public DebugLines, public testing::WithParamInterface<std::pair<std::int64_t, bool>> {};

TEST_P(QueueLineWindow, ComparesUnsignedCycles) {
  auto* dc = instance<model::L1Dcache>("L1D");
  dc->lsqa_print_t0 = GetParam().first;
  dc->lsqa_print_t1 = -1;
  const std::string lines = mispredicted_cycle();
  EXPECT_EQ(has(lines, " BRU clearing all lsqa id > 200 tr 0 t 10.000000 "), GetParam().second) << lines;
}

// From cycle 0 with no end the line prints; opening after the last cycle, never.
INSTANTIATE_TEST_SUITE_P(Bounds, QueueLineWindow,
                         testing::Values(std::pair<std::int64_t, bool>{0, true},
                                         std::pair<std::int64_t, bool>{-1, false}));

TEST_F(DebugLines, APatternRedirectKeepsItsLine) {
  for (std::int64_t n = 3; n < 6; ++n) fetched(n, 2, kStart - 6 + n).fetch_addr = 0x1000 + 32 * n;
  ifu->decode_buf[3].pattern_redirect = 1;
  ifu->decode_buf[3].inst[0].id = 50;
  ifu->ifetch_count = 6;
  ifu->pending_BHT_ifetch_count = 3;
  ifu->pending_BHT_br_type = 2;
  ifu->bht_specs = {.resolve_taken = 1, .resolve_addr = 0x5000};
  bru->pattern_redirect_pen = 1;
  bru->pat_debug = 1;
  map->flush[0].id = 49;
  map->flush[0].on = 1;
  ifu->fetch_state = 4;
  const std::string lines = fetch_cycle();
  EXPECT_TRUE(has(lines, " pattern redirect id 49 10.000000 ")) << lines;
}

// The EAT stall's explanation: always with print_eat_stall 1; with 2 inside
// the print window, a debug line the builds without scroll prints leave out.
class DebugLinesEat : public DebugLines, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(DebugLinesEat, AFullEatIsExplainedByTheMode) {
  st->print_eat_stall = GetParam();
  ifu->fetch_state = 0;
  tr->head_count = 40;
  tr->I[40].iaddr = 0x1000;
  const std::int64_t size = model::fetch::kEat;
  for (std::int64_t k = 0; k < size; ++k) map->complete[0].eat[k] = {.iid = 10 + k, .iid_op = 10 + k, .acq_t = 1};
  const std::string lines = fetch_cycle();
  EXPECT_EQ(has(lines, " tr 0 waits for eat used " + std::to_string(size) + " t 10.000000  correct path max iid " +
                           std::to_string(9 + size) + "  eats for trace 0 t 10.000000 \n"),
            GetParam() == 1 || kScrollPrints)
      << lines;
}

INSTANTIATE_TEST_SUITE_P(Modes, DebugLinesEat, ::testing::Values(1, 2));

}  // namespace
}  // namespace fetch_test
