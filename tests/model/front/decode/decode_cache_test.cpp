// The decode cache on a hand-filled trace ring: recording and walking paths,
// the buffer load, the backward-branch flush and the statistics of the
// paths' lengths.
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
  Inst_tag& record(std::int64_t id) { return tr->I[id % ring::kSlots]; }
  // Plain instructions from id 100 on at consecutive addresses from `first`,
  // all on one data-side address; the path starts after id 99.
  void straight_line(std::int64_t first_addr) {
    fill_ring(100, 40);
    for (std::int64_t id = 100; id < 140; ++id) {
      record(id).iaddr = first_addr + 4 * (id - 100);
      record(id).iaddr_d = 0x7000;
      record(id).expand_seq = 1;
    }
    u->decode_cache_start_id = 99;
  }
  model::Decode_cache_tag& path(int n) { return u->decode_cache[n]; }
};

struct RecordCase {
  const char* name;
  void (*set)(Inst_tag& at103, Inst_tag& at106);
  std::int64_t insts, branches;
};

// A path ends after 20 instructions, before a millicoded one or one on
// another data-side address, and before a second branch, a branch above type
// 3, a type-2 branch of priority 4 or one using the link register.
TEST_F(DecodeCache, RecordingAPathEndsWhereAPathMust) {
  const RecordCase cases[] = {
      {"twenty instructions", [](Inst_tag&, Inst_tag&) {}, 20, 0},
      {"millicoded", [](Inst_tag& r, Inst_tag&) { r.expand_type = 1; }, 2, 0},
      {"other data-side address", [](Inst_tag& r, Inst_tag&) { r.iaddr_d = 0x8000; }, 2, 0},
      {"a second branch",
       [](Inst_tag& r, Inst_tag& s) {
         r.br_type = s.br_type = 2;
         r.actually_taken = 1;
         r.target_addr = 0x4000;
       },
       5, 1},
      {"type 4", [](Inst_tag& r, Inst_tag&) { r.br_type = 4; }, 2, 0},
      {"type 3", [](Inst_tag& r, Inst_tag& s) { r.br_type = 3, s.expand_type = 1; }, 5, 1},
      {"type 2 of priority 4", [](Inst_tag& r, Inst_tag&) { r.br_type = 2, r.priori = 4; }, 2, 0},
      {"link register", [](Inst_tag& r, Inst_tag&) { r.br_type = 2, r.reg_write_B = 300; }, 2, 0},
  };
  for (const RecordCase& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    straight_line(0x1000);
    record(101).expand_seq = 2;  // a second operation: walked over, not counted
    k.set(record(103), record(106));
    d->u = 2;
    EXPECT_EQ(sub_call(m::ifetch_unit::redefine_path_ctrl), 1);
    const model::Decode_cache_tag& p = path(2);
    EXPECT_EQ(u->decode_cache_active, 2);
    EXPECT_EQ(p.num_insts, k.insts);
    EXPECT_EQ(p.num_branches, k.branches);
    EXPECT_EQ(p.addr00, 0x1000);
    EXPECT_EQ(p.addr01, 0x7000);
    const std::int64_t last = 100 + k.insts + (k.insts > 1 ? 1 : 0) - 1;  // id 101 is skipped
    EXPECT_EQ(p.addr10, record(last).iaddr);
    EXPECT_EQ(p.tstamp, pass_cycle() - 1);
    if (k.branches == 1) {
      EXPECT_EQ(p.br[0].addr_br, record(103).iaddr);
      EXPECT_EQ(p.br[0].taken, record(103).actually_taken);
      EXPECT_EQ(p.br[0].target, record(103).target_addr);
    }
  }
}

TEST_F(DecodeCache, ABreakInTheRingsIdsEndsTheRun) {
  straight_line(0x1000);
  record(103).id = 2103;
  path(0).addr00 = 0x1000;
  path(0).addr10 = 0x1100;
  path(0).origin = 4;
  d->u = 0;
  EXPECT_EXIT(sub_call(m::ifetch_unit::redefine_path_ctrl), testing::ExitedWithCode(1),
              " re-trace_read_to_ifar oveflow : id 103 mod 103 actual id     2103 path 0 last id 102 time ");
  EXPECT_EXIT(sub_call(m::ifetch_unit::trace_read_to_ifar_ctrl), testing::ExitedWithCode(1),
              " trace_read_to_ifar oveflow : id 103 mod 103 actual id     2103 path 0 last id 102 time ");
}

struct WalkCase {
  const char* name;
  std::int64_t branches, origin;
  void (*set)(Inst_tag& at103);
  std::int64_t reason, end_id, addr10, origin_column;
};

// A walk stops past the end of a path without a branch (1), at a branch (2)
// or at a millicoded instruction (3), and counts the walk by its origin.
TEST_F(DecodeCache, WalkingARecordedPathStopsForItsReasons) {
  const WalkCase cases[] = {
      {"past the end", 0, 4, [](Inst_tag&) {}, 1, 105, 0x1010, 58},
      {"at a branch", 1, 5, [](Inst_tag& r) { r.br_type = 2; }, 2, 103, 0x1008, 118},
      {"at a millicoded instruction", 1, 4, [](Inst_tag& r) { r.expand_type = 1; }, 3, 103, 0x1008, 58},
  };
  for (const WalkCase& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    straight_line(0x1000);
    k.set(record(103));
    model::Decode_cache_tag& p = path(1);
    p.addr00 = 0x1000;
    p.addr10 = 0x1010;
    p.num_branches = k.branches;
    p.origin = k.origin;
    d->u = 1;
    EXPECT_EQ(sub_call(m::ifetch_unit::trace_read_to_ifar_ctrl), 1);
    EXPECT_EQ(d->abcd, k.reason);
    EXPECT_EQ(p.end_id, k.end_id);
    EXPECT_EQ(u->decode_cache_flush_id, k.end_id);
    EXPECT_EQ(p.num_insts, k.end_id - 100);
    EXPECT_EQ(p.num_branches, 0);
    EXPECT_EQ(p.addr10, k.addr10);
    for (const std::int64_t row : {u->trace_if, std::int64_t{kernel::run_parameters.number_of_traces}}) {
      EXPECT_EQ(column(row, 55), 1);
      EXPECT_EQ(column(row, k.origin_column), 1);
    }
  }
}

// The end of a 32-byte sector defers a 0 of the fetch history, the end of a
// 128-byte line shifts the deferred zeros in.
TEST_F(DecodeCache, AWalkKeepsTheFetchHistory) {
  struct Case {
    std::int64_t first_addr, pattern, deferred;
  };
  for (const Case& k : {Case{0x1070, 8, 0}, Case{0x1010, 1, 3}}) {
    SCOPED_TRACE(k.first_addr);
    SetUp();
    straight_line(k.first_addr);
    model::Decode_cache_tag& p = path(0);
    p.addr00 = k.first_addr;
    p.addr10 = k.first_addr + 12;  // four instructions
    p.origin = 4;
    u->pad_ghv_cosk = 2;
    const std::int64_t c = pass_cycle();
    u->ghist[c % 4].pat = 1;
    d->u = 0;
    sub_call(m::ifetch_unit::trace_read_to_ifar_ctrl);
    EXPECT_EQ(u->ghist[c % 4].pat, k.pattern);
    EXPECT_EQ(u->pad_ghv_cosk, k.deferred);
  }
}

TEST_F(DecodeCache, AWalkFromAnotherAddressEndsTheRun) {
  straight_line(0x1000);
  path(3).addr00 = 0x2000;
  path(3).origin = 4;
  d->u = 3;
  EXPECT_EXIT(sub_call(m::ifetch_unit::trace_read_to_ifar_ctrl), testing::ExitedWithCode(1),
              " trace_read_to_ifar: id 100 mod 100 iaddr     1000 path 3 ne path addr     2000 time ");
}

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
