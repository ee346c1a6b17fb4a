// The decode cache's buffer load, its backward-branch flush and the
// statistics of the paths' lengths, on a hand-filled trace ring.
#include <utility>
#include <vector>

#include "kernel/parms/run_parameters.hpp"
#include "tests/model/front/decode/decode_fixture.hpp"

namespace decode_test {
namespace {

class DecodeCache : public DecodeTest {
 protected:
  // Records id first .. first + n - 1 in the ring; every third one a second
  // operation of its instruction.
  void fill_ring(std::int64_t first, int n) {
    for (std::int64_t id = first; id < first + n; ++id) {
      Inst_tag& r = tr->I[id % ring::kSlots];
      r = plain(id, 0x1000 + 4 * id);
      r.expand_seq = id % 3 == 2 ? 2 : 1;
    }
  }
  std::int64_t column(std::int64_t row, int c) const { return st->decode_cache[row][c / 60][c % 60].count; }
};

// Ten first operations after the path's start, the second operations left
// out; the trace reader goes on after the last one copied.
TEST_F(DecodeCache, ABufferLoadCopiesTenFirstOperations) {
  fill_ring(1999, 20);
  u->decode_cache_start_id = 1998;
  u->decode_count = 7;
  u->decode_buf[0].duble = u->decode_buf[0].origin = 1;
  EXPECT_EQ(sub_call(m::ifetch_unit::setup_decode_buf_ctrl), 1);
  const model::Decode_buf_save0_tag& b = u->decode_buf[0];
  std::vector<std::int64_t> ids;
  for (int k = 0; k < 10; ++k) ids.push_back(b.inst[k].id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1999, 2001, 2002, 2004, 2005, 2007, 2008, 2010, 2011, 2013}));
  EXPECT_EQ(tr->head_count, 2014);
  EXPECT_EQ(u->decode_count, 0);
  EXPECT_EQ(b.valid_time, pass_cycle() - 1);
  EXPECT_EQ(b.duble, 0);
  EXPECT_EQ(b.origin, 0);
}

TEST_F(DecodeCache, APathEndingAtABackwardBranchLoadsNothing) {
  u->backward_br_end = 1;
  u->decode_count = 7;
  EXPECT_EQ(sub_call(m::ifetch_unit::setup_decode_buf_ctrl), 0);
  EXPECT_EQ(u->decode_count, 7);
}

TEST_F(DecodeCache, TheBackwardBranchFlushRefetchesAfterTheBranch) {
  u->decode_cache_hold_ifar = 1;
  u->decode_state = u->btcalc_state = u->pending_BHT_redirect = 3;
  d->dummy = 500;
  EXPECT_EQ(sub_call(m::ifetch_unit::error_backward_br_ctrl), 1);
  const std::int64_t c = pass_cycle() - 1, t = u->trace_if;
  const model::Flush_tag& f = map->flush[t];
  EXPECT_EQ(f.id, 499);
  EXPECT_EQ(f.on, 1);
  EXPECT_EQ(u->fetch_state, 6);
  EXPECT_EQ(u->stage_state, 1);
  EXPECT_EQ(u->type_of_flush, 57);
  EXPECT_EQ(u->decode_cache_hold_ifar + u->decode_state + u->btcalc_state + u->pending_BHT_redirect, 0);
  EXPECT_EQ(st->flush_ifetching[t].xtime, c);
  EXPECT_EQ(st->decoder[t].flx_origin_time, c);
}

struct LengthCase {
  std::int64_t active, length;
  std::vector<std::pair<int, std::int64_t>> columns;  // in the thread's and the all-threads row
};

// Lengths below 48 count in their column; 48 and more in the count and sum
// columns; recording on the left half of the row, use on the right.
TEST_F(DecodeCache, PathLengthsCountInTheThreadsAndTheAllThreadsRow) {
  const LengthCase cases[] = {
      {1, 0, {{0, 1}}},   {1, 47, {{47, 1}}},   {1, 48, {{48, 1}, {49, 48}}},
      {2, 5, {{65, 1}}},  {2, 47, {{107, 1}}},  {2, 60, {{108, 1}, {109, 60}}},
  };
  for (const LengthCase& k : cases) {
    SCOPED_TRACE(k.length);
    SetUp();
    u->decode_cache_active = k.active;
    (k.active == 1 ? u->decode_cache_count : u->decode_cache_count_use) = k.length;
    EXPECT_EQ(sub_call(m::ifetch_unit::update_decode_cache_stats_ctrl), 1);
    const std::int64_t all = kernel::run_parameters.number_of_traces;
    std::int64_t counted = 0;
    for (int c = 0; c < 120; ++c) counted += column(u->trace_if, c);
    std::int64_t expected = 0;
    for (const auto& [c, v] : k.columns) {
      EXPECT_EQ(column(u->trace_if, c), v) << c;
      EXPECT_EQ(column(all, c), v) << c;
      expected += v;
    }
    EXPECT_EQ(counted, expected);
  }
}

}  // namespace
}  // namespace decode_test
