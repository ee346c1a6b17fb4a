// The decode step of one thread as the master decoder runs it, on hand-filled
// fetch-group buffers; the dispatch agents it starts are read through the
// fixture's stand-in, which runs after the step has returned.
#include <unistd.h>

#include <array>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "kernel/parms/run_parameters.hpp"
#include "model/front/decode_pipe/pipe.hpp"
#include "tests/model/front/decode/decode_fixture.hpp"

namespace decode_test {
namespace {

// Eight threads decode by the two-thread rules.
constexpr bool kTwoThreadRules = CORVANE_THREADS == 2 || CORVANE_THREADS == 8;

// The cycles in which the millicode expander was reached; the stand-in
// closes the group at once.
std::vector<std::int64_t>& expanders() {
  static std::vector<std::int64_t> cycles;
  return cycles;
}

bool expand_millicode(kernel::Ctx) {
  expanders().push_back(static_cast<std::int64_t>(model::cycle()));
  return true;
}

const bool replaced = model::replace_method_for_test<&expand_millicode>(m::ifetch_unit::correct_path_milli_ctrl);

class DecodeAgent : public DecodeTest {
 protected:
  void SetUp() override {
    DecodeTest::SetUp();
    ASSERT_TRUE(replaced);
    expanders().clear();
  }
  std::vector<std::int64_t> dispatched_ids() const {
    std::vector<std::int64_t> ids;
    for (const model::inst& i : seen().dispatched) ids.push_back(i.id);
    return ids;
  }
  // Eight plain instructions from id `first` in the slots of fetch address 0x1000.
  Decode_buf_save0_tag& eight(int n, std::int64_t first, std::int64_t valid) {
    Decode_buf_save0_tag& b = fetch_group(n, 0x1000, {}, valid);
    for (int s = 0; s < 8; ++s) b.inst[s] = tr->I[first + s] = plain(first + s, 0x1000 + 4 * s);
    b.quartets_used = 2;
    return b;
  }
};

using Ids = std::vector<std::int64_t>;

TEST_F(DecodeAgent, ABufferNotValidYetIsNotTaken) {
  for (const bool never : {true, false}) {
    SCOPED_TRACE(never ? "empty" : "valid next cycle");
    SetUp();
    eight(0, 1, never ? 0 : pass_cycle() + 1);
    st->state_ds[0].x = 7;
    EXPECT_EQ(decode_cycle(), 1);
    EXPECT_EQ(u->decode_state, 0);
    EXPECT_EQ(st->state_ds[0].x, 0);
    EXPECT_TRUE(seen().dispatched.empty());
  }
}

TEST_F(DecodeAgent, AGroupOfPlainInstructionsFillsItsNonBranchSlots) {
  eight(0, 1, pass_cycle());
  decode_cycle();
  const Ids first_group = kTwoThreadRules ? Ids{1, 2, 3} : CORVANE_THREADS == 4 ? Ids{1, 2, 3, 4}
                                                                               : Ids{1, 2, 3, 4, 5, 6};
  EXPECT_EQ(dispatched_ids(), first_group);
  EXPECT_EQ(seen().groups, Ids{1});
  EXPECT_TRUE(seen().group_after_its_agent);
  EXPECT_EQ(u->grup_end, 8);
  EXPECT_EQ(st->GROUP_END[0][8].count, 1);
  EXPECT_EQ(st->GROUP_END[kernel::run_parameters.number_of_traces][8].count, 1);
  decode_cycle();  // the next group starts at the next instruction
  EXPECT_EQ(seen().groups, (Ids{1, static_cast<std::int64_t>(first_group.size()) + 1}));
}

// Decode holds the thread while an op of it still occupies the first decode
// stage, in every build, as the decode pipe marks the stage: otherwise decode
// runs ahead of a stalled dispatch and its group records wrap onto groups that
// have not dispatched.
TEST_F(DecodeAgent, AnOpOfTheThreadInTheFirstDecodeStageHoldsTheDecode) {
  eight(0, 1, pass_cycle());
  auto* held = kept_record<model::inst>();
  held->trace = u->trace_if;
  held->trace_grup_ifu = u->trace_grup_if;
  const model::decode_pipe::Pipe pipe(header_of(u), header_of(held));
  pipe.mark(0, 1);
  decode_cycle();
  EXPECT_TRUE(seen().dispatched.empty());
  EXPECT_EQ(st->state_ds[0].x, u->logjam + 4);
  pipe.mark(0, 0);
  decode_cycle();
  EXPECT_FALSE(seen().dispatched.empty());
}

TEST_F(DecodeAgent, AGroupWithABranchReachesItsWidth) {
  if (!kTwoThreadRules) GTEST_SKIP() << "two-thread width";
  Decode_buf_save0_tag& b = eight(0, 1, pass_cycle());
  b.inst[3].br_type = 3;
  b.inst[3].etype = 1LL << 28;
  decode_cycle();
  EXPECT_EQ(dispatched_ids(), (Ids{1, 2, 3, 4}));
  EXPECT_EQ(u->grup_end, 5);
}

TEST_F(DecodeAgent, TheCoresDecodeLimitStopsTheTwentyFirstInstruction) {
  if (!kTwoThreadRules) GTEST_SKIP() << "two-thread limit";
  eight(0, 1, pass_cycle());
  for (const std::int64_t others : {20, 19}) {
    SCOPED_TRACE(others);
    start_cycle();
    map->decodes_this_cycle = others;  // decoded by the other threads in this cycle
    sub_call(m::ifetch_unit::decode_ctrl);
  }
  EXPECT_EQ(dispatched_ids(), Ids{1});  // the 20th instruction of its cycle; the group ends there
  EXPECT_EQ(u->grup_end, 5);
}

TEST_F(DecodeAgent, ThreadsOfOneThreadGroupNeverFormGroupsInTheSameCycle) {
  if (CORVANE_THREADS != 2) GTEST_SKIP() << "two thread groups";
  for (const int rule : {0, 1}) {  // both threads in group 0; one thread per group
    SCOPED_TRACE(rule);
    SetUp();
    kernel::run_parameters.trace_grup_alg_ifu = rule;
    eight(0, 1, pass_cycle());
    st->decoder[1].formed_grup_time = pass_cycle();  // thread 1 formed a group in this cycle
    decode_cycle();
    EXPECT_EQ(seen().dispatched.empty(), rule == 0);
  }
}

struct WriterCase {
  const char* name;
  std::int64_t br_type, target;
  std::int64_t lr_ctr, branch_writers, nonbranch_writers, links;  // decoded this cycle by all threads
  bool decodes;
};

TEST_F(DecodeAgent, AFirstInstructionBeyondTheCyclesLinkAndCountWritersWaits) {
  const WriterCase cases[] = {
      {"fourth writer", 0, 301, 3, 2, 1, 0, false},
      {"third writer", 0, 301, 2, 2, 0, 0, true},
      {"second non-branch writer", 0, 301, 1, 0, 1, 0, false},
      {"third branch writer", 2, 301, 2, 2, 0, 0, false},
      {"second branch and link", 2, 300, 1, 1, 0, 1, false},
      {"first branch and link", 2, 300, 1, 1, 0, 0, true},
  };
  for (const WriterCase& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    Decode_buf_save0_tag& b = eight(0, 1, pass_cycle());
    b.inst[0].br_type = k.br_type;
    b.inst[0].reg_write_A = k.target;
    start_cycle();
    map->brlc_per_grup = k.lr_ctr;
    map->brlc_per_grup_br = k.branch_writers;
    map->brlc_per_grup_nonbr = k.nonbranch_writers;
    map->brl_per_grup = k.links;
    sub_call(m::ifetch_unit::decode_ctrl);
    // One thread and four threads apply no such limits.
    EXPECT_EQ(!seen().dispatched.empty(), k.decodes || CORVANE_THREADS == 1 || CORVANE_THREADS == 4);
  }
}

TEST_F(DecodeAgent, AFetchGroupEndingInAPredictedTakenBranchEndsItsBufferThere) {
  Decode_buf_save0_tag& b = eight(0, 1, pass_cycle());
  b.inst[2].br_type = 2;
  b.inst[2].guess_info.guess_taken = 1;
  b.br_addr = b.inst[2].iaddr;
  b.guess_taken = 1;
  decode_cycle();
  EXPECT_EQ(dispatched_ids(), (Ids{1, 2, 3}));
  EXPECT_EQ(u->decode_count, 1);
  EXPECT_EQ(b.used, 0);
  EXPECT_EQ(b.valid_time, 0);
  EXPECT_EQ(u->grup_end, 12);  // the next buffer is not valid yet
}

TEST_F(DecodeAgent, ANoOpOfKindTwoStartsNoDispatchAgent) {
  Decode_buf_save0_tag& b = eight(0, 1, pass_cycle());
  b.inst[1].noop = 2;
  decode_cycle();
  ASSERT_GE(seen().dispatched.size(), 3U);
  EXPECT_EQ(dispatched_ids()[0], 1);
  EXPECT_EQ(dispatched_ids()[1], 3);
}

struct MillicodeCase {
  const char* name;
  std::int64_t valid_before;        // cycles the buffer has been valid
  bool after_a_millicode_group;     // the last group was a millicode expansion's
  std::int64_t held;
};

TEST_F(DecodeAgent, AMillicodedFirstInstructionIsHeldBeforeItsExpansion) {
  const MillicodeCase cases[] = {
      {"after another group", 0, false, 3},
      {"buffer valid this cycle", 0, true, 3},
      {"buffer valid a cycle before", 1, true, 2},
      {"buffer valid for long", 5, true, 1},
  };
  for (const MillicodeCase& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    const std::int64_t c0 = pass_cycle();
    Decode_buf_save0_tag& b = eight(0, 1, c0 - k.valid_before);
    b.inst[0].expand_type = 1;
    map->last_decode_milli_time = k.after_a_millicode_group ? 0 : 5;
    for (int n = 0; n < 5; ++n) decode_cycle();
    ASSERT_FALSE(expanders().empty());
    EXPECT_EQ(expanders()[0], c0 + k.held);
    EXPECT_EQ(st->POWER_UCODE_START, 1);
    EXPECT_EQ(st->POWER_UCODE, k.held);
  }
}

struct LayoutCase {
  std::int64_t duble, fetch_addr, end_slot;
};

TEST_F(DecodeAgent, TheBufferLayoutGivesItsEndSlot) {
  for (const LayoutCase k : {LayoutCase{1, 0x1000, 16}, LayoutCase{2, 0x1010, 12}, LayoutCase{3, 0x1000, 12},
                             LayoutCase{2, 0x1000, 8}}) {
    SCOPED_TRACE(k.duble);
    SetUp();
    Decode_buf_save0_tag& b = fetch_group(0, k.fetch_addr, {}, pass_cycle());
    b.duble = k.duble;
    const std::int64_t start = (k.fetch_addr >> 2) & 7;
    Ids slots;
    for (std::int64_t s = start; s < 16; ++s) b.inst[s] = tr->I[100 + s] = plain(100 + s, 0x1000 + 4 * s);
    for (std::int64_t s = start; s < k.end_slot; ++s) slots.push_back(100 + s);
    b.quartets_used = 4;
    for (int n = 0; n < 12 && u->decode_count == 0; ++n) decode_cycle();
    EXPECT_EQ(dispatched_ids(), slots);
    EXPECT_EQ(u->end_slot, k.end_slot);
  }
}

TEST_F(DecodeAgent, ADispatchAgentCarriesTheRecordItsHistoryAndTheCtrlWords) {
  Decode_buf_save0_tag& b = eight(0, 1, pass_cycle());
  Inst_tag& r = b.inst[0];
  r.btag = 9;
  r.reg_read_A = 4;
  r.image = 0x7c642a14;
  r.flush_info.gclock = 77;
  r.flush_info.LK_stack[1].index = 6;
  r.guess_info.ggt2 = 5;
  r.guess_info.arb_bits = 3;
  d->j = 41;
  d->u = 42;
  d->y = 43;
  decode_cycle();
  ASSERT_FALSE(seen().dispatched.empty());
  const model::inst& i = seen().dispatched[0];
  EXPECT_EQ(i.id, 1);
  EXPECT_EQ(i.btag, 9);
  EXPECT_EQ(i.reg_read_A, 4);
  EXPECT_EQ(i.image, 0x7c642a14);
  EXPECT_EQ(i.gtag, u->bb_count);
  EXPECT_EQ(i.flush_info.gclock, 77);
  EXPECT_EQ(i.flush_info.LK_stack[1].index, 6);
  EXPECT_EQ(i.guess_info.ggt2, 5);
  EXPECT_EQ(i.guess_info.arb_bits, 3);
  EXPECT_EQ(i.j, 41);
  EXPECT_EQ(i.u, 42);
  EXPECT_EQ(i.y, 43);
  EXPECT_EQ(i.x, 1);      // eligible
  EXPECT_EQ(i.stage, 1);  // inside the decode cycle
}

TEST_F(DecodeAgent, ACompletedQuadWordLowersTheQuartetsAndStartsOneReleaseAgent) {
  if (CORVANE_THREADS == 1) GTEST_SKIP() << "one thread decodes both quad words";
  Decode_buf_save0_tag& b = eight(0, 1, pass_cycle());
  b.inst[3].br_type = 3;  // a group of four
  b.inst[3].etype = 1LL << 28;
  u->quartets_in_use = 2;
  const std::int64_t t = pass_cycle();
  decode_cycle();
  EXPECT_EQ(b.quartets_used, 1);
  EXPECT_EQ(u->quartets_in_use, 1);
  EXPECT_EQ(u->quad_word_done, 1);
  std::int64_t released = 0;
  for (const auto& e : u->ifu_clb) released += e.idu;
  EXPECT_EQ(released, 1);
  EXPECT_EQ(u->quad_word_done_this_cycle, t);
}

// Each decode step takes the completions counted since the one before into
// the completion-rate histograms, a row per thread and the all-threads row,
// and clears the counts; with nothing counted every row takes column 0.
TEST_F(DecodeAgent, EachDecodeStepTakesTheCompletionCountsIntoTheRateRowsAndClearsThem) {
  constexpr int kLast = CORVANE_THREADS - 1;
  constexpr int kLastGroup = static_cast<int>(std::extent_v<decltype(model::mapper::grp_cmpl_count_trg)>) - 1;
  struct Case {
    const char* what;
    std::int64_t total;  // the groups completed by all threads
    int thread;          // the thread whose count is set, or -1
    std::int64_t thread_count, group_count;
  };
  const Case cases[] = {
      {"nothing completed", 0, -1, 0, 0},
      {"two groups of the last thread", 2, kLast, 2, 2},
      {"a thread group's count alone", 0, -1, 0, 1},
      {"the total alone", 1, -1, 0, 0},
      {"a thread's count alone", 0, 0, 3, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    map->grp_cmpl_count = k.total;
    if (k.thread >= 0) map->grp_cmpl_count_tr[k.thread].count = k.thread_count;
    map->grp_cmpl_count_trg[kLastGroup].count = k.group_count;
    map->grp_cmpl_attempt = 1;
    // The rows as (row, column, count) of every column counted.
    const auto rows = [this] {
      std::vector<std::array<std::int64_t, 3>> counted;
      for (std::size_t r = 0; r < std::size(st->CMPL_RATE); ++r)
        for (std::size_t n = 0; n < std::size(st->CMPL_RATE[r]); ++n)
          if (st->CMPL_RATE[r][n].count != 0)
            counted.push_back({static_cast<std::int64_t>(r), static_cast<std::int64_t>(n), st->CMPL_RATE[r][n].count});
      return counted;
    };
    for (auto& row : st->CMPL_RATE)
      for (auto& c : row) c.count = 0;
    decode_cycle();
    std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> expected;
    ++expected[{kernel::run_parameters.number_of_traces, k.total}];
    for (int t = 0; t <= kLast; ++t) ++expected[{t, t == k.thread ? k.thread_count : 0}];
    std::vector<std::array<std::int64_t, 3>> want;
    for (const auto& [at, n] : expected) want.push_back({at.first, at.second, n});
    EXPECT_EQ(rows(), want);
    EXPECT_EQ(map->grp_cmpl_count, 0);
    for (int t = 0; t <= kLast; ++t) EXPECT_EQ(map->grp_cmpl_count_tr[t].count, 0) << t;
    EXPECT_EQ(map->grp_cmpl_count_trg[kLastGroup].count, 0);
    EXPECT_EQ(map->grp_cmpl_attempt, 0);
  }
}

TEST_F(DecodeAgent, ACompletionTraceSlotHeldByAnotherInstructionStopsTheRun) {
  st->write_cmpl_trace_mode = 1;
  Decode_buf_save0_tag& b = eight(0, 1, pass_cycle());
  b.inst[0].image = 0x7c0802a6;
  b.inst[1].arch_id = 601;  // the slot of arch_id 1
  EXPECT_EXIT(decode_cycle(), testing::ExitedWithCode(1),
              "CMPL_BUFFER not free - found arch_id 1 image 7c0802a6 I am arch_id 601 trace 0 time");
}

TEST_F(DecodeAgent, ARootAgentFindingTheMasterDecoderPresetStopsTheRun) {
  map->initialied_centralized_decoder = 1;
  EXPECT_EXIT(
      {
        start<model::ctrl>(m::ifetch_unit::decode_ctrl, u);
        run_cycles(1);
      },
      testing::ExitedWithCode(1), "initialied_centralized_decoder is 1 at the start of the run");
}

}  // namespace
}  // namespace decode_test
