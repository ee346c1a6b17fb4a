// Real traces through the refill: numbering, inserted branches, expansions at
// the refill stop, the end of a trace, and the fields of translated records.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "kernel/driver/run_state.hpp"
#include "kernel/feed/trace_feed.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "support/pages/pages.hpp"
#include "support/rewrite/inline_text.hpp"
#include "tests/kernel/feed/feed_fixture.hpp"
#include "tests/temp_path.hpp"

namespace feed_test {
namespace {

constexpr std::uint32_t kAddiR5 = 0x38A30001;     // addi r5,r3,1
constexpr std::uint32_t kAddiR7 = 0x38E80001;     // addi r7,r8,1
constexpr std::uint32_t kAddiR7R5 = 0x38E50001;   // addi r7,r5,1
constexpr std::uint32_t kLwzR9R5 = 0x81250000;    // lwz r9,0(r5)
constexpr std::uint32_t kLbzR4R3 = 0x88830000;    // lbz r4,0(r3)
constexpr std::uint32_t kLbzuR4R3 = 0x8C830008;   // lbzu r4,8(r3): cracked into two iops
constexpr std::uint32_t kBranch = 0x48000100;     // b +0x100
constexpr std::uint32_t kLwarxR3 = 0x7C641828;    // lwarx r3,r4,r3

TEST_F(FeedTest, NumbersRecordsAndEndsTheTrace) {
  const std::string path = trace_path("three");
  TraceBuilder(path, 0x1000).plain(kAddiR5).plain(kAddiR7).plain(kLwzR9R5);
  open(path);
  kernel::run_parameters.correct_path_adv = 10;
  EXPECT_EQ(fill(), 0);
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(slot(n).id, n);
    EXPECT_EQ(slot(n).arch_id, n);
    EXPECT_EQ(slot(n).iaddr, 0x1000 + 4 * (n - 1));
  }
  EXPECT_EQ(r().starting_addr, 0x1000);
  EXPECT_EQ(r().end_of_trace, 1);
  EXPECT_EQ(r().inst_max, 3);
  EXPECT_EQ(driver::max_inst, 3);
  EXPECT_EQ(stat->dump_max, 3);
  EXPECT_EQ(stat->kill_on[0].count, 3);
  EXPECT_EQ(out, " trace 0 ended on read_inst returns false last arch inst 3 at time 1.000000\n");
  EXPECT_EQ(fill(), 0);
}

// The limits count every thread's instructions: with several threads the end
// of one trace only marks its last instruction, which ends the run once its
// thread has completed it, or, by traces (end mode 1), once every thread is
// done.
class SeveralThreadsEndMode : public FeedTest, public testing::WithParamInterface<int> {};

TEST_P(SeveralThreadsEndMode, WithSeveralThreadsTheEndOfATraceKeepsTheAllThreadsLimits) {
  const std::string path = trace_path("three");
  TraceBuilder(path, 0x1000).plain(kAddiR5).plain(kAddiR7).plain(kLwzR9R5);
  open(path);
  kernel::run_parameters.correct_path_adv = 10;
  kernel::run_parameters.number_of_traces = 2;
  stat->end_of_trace_option2 = GetParam();
  stat->dump_max = 1000000;
  EXPECT_EQ(fill(), 0);
  EXPECT_EQ(r().end_of_trace, 1);
  EXPECT_EQ(driver::max_inst, 1000000);
  EXPECT_EQ(stat->dump_max, 1000000);
  EXPECT_EQ(stat->kill_on[0].count, 3);
}

INSTANTIATE_TEST_SUITE_P(EndModes, SeveralThreadsEndMode, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("by_limit") : std::string("by_traces");
                         });

TEST_F(FeedTest, AnEmptyTraceEndsWithoutNumberingAStaleRecord) {
  const std::string path = trace_path("empty");
  { TraceBuilder(path, 0x1000); }
  open(path);
  slot(1).arch_id = 77;  // what the slot held before
  EXPECT_EQ(fill(), 0);
  EXPECT_EQ(r().end_of_trace, 1);
  EXPECT_EQ(r().inst_max, 0);
  EXPECT_EQ(r().tail_count, 1);
  EXPECT_EQ(slot(1).id, 0);
  EXPECT_EQ(slot(1).arch_id, 77);
  EXPECT_EQ(out, " trace 0 ended on read_inst returns false last arch inst 0 at time 1.000000\n");
}

TEST_F(FeedTest, AJumpWithoutABranchInsertsOne) {
  const std::string path = trace_path("jump");
  TraceBuilder(path, 0x1000).plain(kAddiR5).jump(0x2000).plain(kAddiR7);
  open(path);
  kernel::run_parameters.correct_path_adv = 1;
  EXPECT_EQ(fill(), 1);
  EXPECT_EQ(slot(2).br_type, 2);
  EXPECT_EQ(slot(2).target_addr, 0x2000);
  EXPECT_EQ(slot(2).id, 2);
  EXPECT_EQ(slot(3).iaddr, 0x2000);
  EXPECT_EQ(slot(3).id, 3);
  EXPECT_EQ(r().next_iaddr, 0x2004);
  EXPECT_EQ(r().tail_count, 4);
}

// Cracked, a load-reserve takes two slots: a touch, then the load-reserve
// itself as the second iop of the same instruction.
TEST_F(FeedTest, ACrackedLoadReserveFollowsATouch) {
  const std::string path = trace_path("lwarx");
  TraceBuilder(path, 0x1000).plain(kAddiR5).access(kLwarxR3, 0x5000, 4).plain(kAddiR7);
  open(path);
  kernel::run_parameters.correct_path_adv = 10;
  kernel::run_parameters.crack_lwarx = 1;
  fill();
  ASSERT_EQ(r().tail_count, 5);
  const model::Inst_tag& touch = slot(2);
  const model::Inst_tag& reserve = slot(3);
  EXPECT_EQ(touch.lwarx, 1);
  EXPECT_EQ(reserve.lwarx, 2);
  EXPECT_EQ(touch.iaddr, 0x1004);
  EXPECT_EQ(reserve.iaddr, 0x1004);
  EXPECT_EQ(std::vector<std::int64_t>({touch.expand_type, touch.expand_seq, touch.expand_max}),
            std::vector<std::int64_t>({2, 1, 2}));
  EXPECT_EQ(std::vector<std::int64_t>({reserve.expand_type, reserve.expand_seq, reserve.expand_max}),
            std::vector<std::int64_t>({2, 2, 2}));
  EXPECT_EQ(std::vector<std::int64_t>({touch.id, reserve.id, slot(4).id}), std::vector<std::int64_t>({2, 3, 4}));
  EXPECT_EQ(std::vector<std::int64_t>({touch.arch_id, reserve.arch_id, slot(4).arch_id}),
            std::vector<std::int64_t>({2, 2, 3}));
}

TEST_F(FeedTest, EachRecordReadsTheDisassemblyOfItsTracedWordAsItsText) {
  const std::string path = trace_path("texts");
  TraceBuilder(path, 0x1000).plain(kAddiR5).access(kLbzuR4R3, 0x5008, 1).jump(0x2000).plain(kAddiR7);
  open(path);
  kernel::run_parameters.correct_path_adv = 10;
  rewrite::set_inline_text(slot(1), "what the slot held before");
  rewrite::set_inline_word(slot(4), kAddiR7R5);
  fill();
  ASSERT_EQ(r().tail_count, 6);
  // lbzu's second iop reads as the word cracking gives it.
  const char* const texts[] = {"addi    R5,R3,1", "lbzu    R4,8(R3)", "addi    R0,R0,0", "insert", "addi    R7,R8,1"};
  for (int n = 1; n <= 5; ++n) EXPECT_STREQ(rewrite::inline_text(slot(n)).c_str(), texts[n - 1]) << "slot " << n;
}

TEST_F(FeedTest, ATakenBranchSetsTheNextAddressToItsTarget) {
  const std::string path = trace_path("taken");
  TraceBuilder(path, 0x1000).branch(kBranch, true, 0x1100).plain(kAddiR5);
  open(path);
  EXPECT_EQ(fill(), 1);
  EXPECT_EQ(slot(1).actually_taken, 1);
  EXPECT_EQ(r().next_iaddr, 0x1100);
  EXPECT_EQ(r().next_raddr_a, slot(1).raddr_a);
  EXPECT_EQ(fill(), 1);
  EXPECT_EQ(slot(2).iaddr, 0x1100);
  EXPECT_EQ(slot(2).id, 2);  // no branch inserted
}

TEST_F(FeedTest, TheRefillStopsOnlyAfterTheLastIopOfAnInstruction) {
  const std::string path = trace_path("cracked");
  TraceBuilder(path, 0x1000).plain(kAddiR5).access(kLbzuR4R3, 0x5008, 1).plain(kAddiR7);
  open(path);
  kernel::run_parameters.correct_path_adv = 1;  // reached after the first iop of lbzu
  EXPECT_EQ(fill(), 1);
  EXPECT_EQ(r().tail_count, 4);
  EXPECT_EQ(slot(2).expand_type, 2);
  EXPECT_EQ(slot(2).expand_seq, 1);
  EXPECT_EQ(slot(3).expand_seq, 2);
  EXPECT_EQ(slot(3).expand_max, 2);
  EXPECT_EQ(slot(2).arch_id, 2);
  EXPECT_EQ(slot(3).arch_id, 2);
  EXPECT_EQ(r().tail_arch_count, 2);
}

TEST_F(FeedTest, TheRefillNeverWritesOverSlotsFetchHasNotTaken) {
  const std::string path = trace_path("long");
  {
    TraceBuilder trace(path, 0x1000);
    for (int k = 0; k < 2100; ++k) trace.plain(kAddiR7);
  }
  open(path);
  kernel::run_parameters.correct_path_adv = 100000;
  EXPECT_EQ(fill(), 1);
  const std::int64_t tail = r().tail_count;
  EXPECT_LE(tail, r().head_count + 2000);
  EXPECT_EQ(slot(1).id, 1);
  EXPECT_EQ(fill(), 1);
  EXPECT_EQ(r().tail_count, tail);
  r().head_count += 200;  // fetch took 200 records
  EXPECT_EQ(fill(), 1);
  EXPECT_EQ(r().tail_count, tail + 200);
  EXPECT_EQ(slot(r().head_count).id, r().head_count);
}

// Fetch has taken records that its instructions in flight still read: the
// refill keeps them from the first record of the last completed group on, and
// writes over them only once completion has moved past them.
TEST_F(FeedTest, TheRefillKeepsTheRecordsOfInstructionsNotYetCompleted) {
  const std::string path = trace_path("long");
  {
    TraceBuilder trace(path, 0x1000);
    for (int k = 0; k < 2300; ++k) trace.plain(kAddiR7);
  }
  open(path);
  kernel::run_parameters.correct_path_adv = 100000;
  keep_ring_from(0, 1);
  EXPECT_EQ(fill(), 1);
  const std::int64_t tail = r().tail_count;
  r().head_count += 200;  // fetched, none completed
  EXPECT_EQ(fill(), 1);
  EXPECT_EQ(r().tail_count, tail);
  EXPECT_EQ(slot(1).id, 1);
  keep_ring_from(0, 51);  // completed up to the group starting at 51
  EXPECT_EQ(fill(), 1);
  EXPECT_EQ(r().tail_count, tail + 50);
  EXPECT_EQ(slot(51).id, 51);
  keep_ring_from(0, 400);  // a kept record past the head leaves the head's slots kept
  EXPECT_EQ(fill(), 1);
  EXPECT_EQ(r().tail_count, tail + 200);
  EXPECT_EQ(slot(r().head_count).id, r().head_count);
}

TEST_F(FeedTest, LoadsKeepTheirTracedAddressesByDefault) {
  const std::string path = trace_path("loads");
  TraceBuilder(path, 0x1000).access(kLbzR4R3, 0x5003, 1).access(kLwzR9R5, 0x6000, 4);
  open(path);
  kernel::run_parameters.correct_path_adv = 1;
  EXPECT_EQ(fill(), 1);
  const model::Inst_tag& byte = slot(1);
  EXPECT_EQ(byte.access, 1);
  EXPECT_EQ(byte.lsdx, 3);
  EXPECT_EQ(byte.page_size, 0);
  EXPECT_EQ(byte.raddr_a, byte.iaddr);
  EXPECT_EQ(byte.xaddr_a, 0x5003);
  EXPECT_EQ(byte.addr, 0x5003);
  EXPECT_EQ(byte.addr_end, 0x5003);
  EXPECT_EQ(byte.iipage_size, 1000);
  EXPECT_EQ(byte.reg_write_A, 4);
  EXPECT_EQ(byte.reg_read_A, 3);
  EXPECT_EQ(byte.reg_read_B, 999999999);
  const model::Inst_tag& word = slot(2);
  EXPECT_EQ(word.lsdx, 0);
  EXPECT_EQ(word.addr, 0x6000);
  EXPECT_EQ(word.addr_end, 0x6003);
  EXPECT_EQ(word.fxu_type, 7);
}

TEST_F(FeedTest, ADataAddressOnTheLastByteOfALargeRangeIsALargePage) {
  const std::string path = trace_path("ranges");
  TraceBuilder(path, 0x1000).access(kLbzR4R3, 0x1FFFFF, 1).access(kLbzR4R3, 0x200000, 1);
  open(path);
  kernel::run_parameters.correct_path_adv = 1;
  kernel::run_parameters.large_page_range = 1;
  const std::uint32_t range[4] = {0, 0x1FFFFF, 0, 0x100000};  // end high, end low, start high, start low
  std::copy(range, range + 4, kernel::run_parameters.large_page_range_words);
  page_size_tables() = PageSizeTables{};
  EXPECT_EQ(fill(), 1);
  EXPECT_EQ(slot(1).page_size, 2);
  EXPECT_EQ(slot(1).addr, 0x1FFFFF);
  EXPECT_EQ(slot(2).page_size, 0);
  // Counted by class for the thread and in the total row; the table of traced
  // page sizes counts only with use_full_ra_d.
  const PageSizeTables& pages = page_size_tables();
  EXPECT_EQ(pages.d_page_size_trace[0][kLargePage], 1);
  EXPECT_EQ(pages.d_page_size_trace[1][kLargePage], 1);
  EXPECT_EQ(pages.d_page_size_trace[1][kSmallPage], 1);
  EXPECT_EQ(pages.d_page_size_all[1][kSmallPage], 0);
}

// A fixed-point producer, a record between, and the load that takes its
// target as address: the producer moves down to the load unless the record
// between reads what it writes.
struct Between {
  const char* name;
  std::uint32_t word;
  bool moves;
};

class FeedMoveTest : public FeedTest, public testing::WithParamInterface<Between> {};

TEST_P(FeedMoveTest, FixedPointProducerAndLoad) {
  const std::string path = trace_path("move");
  TraceBuilder(path, 0x1000).plain(kAddiR5).plain(GetParam().word).access(kLwzR9R5, 0x6000, 4);
  open(path);
  kernel::run_parameters.correct_path_adv = 2;
  kernel::run_parameters.rearrange_fx_fx = 1;
  kernel::run_parameters.rearrange_fx_agen = 1;
  driver::rearrange_mode = 1;
  EXPECT_EQ(fill(), 1);
  const std::uint32_t first = GetParam().moves ? GetParam().word : kAddiR5;
  const std::uint32_t second = GetParam().moves ? kAddiR5 : GetParam().word;
  EXPECT_EQ(slot(1).image, first);
  EXPECT_EQ(slot(1).iaddr, 0x1000);
  EXPECT_EQ(slot(2).image, second);
  EXPECT_EQ(slot(2).iaddr, 0x1004);
  EXPECT_EQ(slot(2).id, 2);
  EXPECT_EQ(slot(3).image, kLwzR9R5);
}

INSTANTIATE_TEST_SUITE_P(, FeedMoveTest,
                         testing::Values(Between{"unrelated", kAddiR7, true}, Between{"reader", kAddiR7R5, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace feed_test

namespace feed_test {
namespace {

// (tag, value) of the annotate records of a stream, after its one begin record.
struct Stream {
  std::int64_t context_id = -1, context_value = -1;
  std::vector<std::pair<int, std::uint32_t>> notes;
};

std::uint32_t big_endian(const std::vector<std::uint8_t>& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int k = 0; k < n; ++k) v = v << 8 | b[at + k];
  return v;
}

Stream decode(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
  }
  Stream s;
  for (std::size_t at = 0; at < bytes.size();) {
    const int op = bytes[at] & 0xFE;
    if (op == 0x16) {
      s.context_id = big_endian(bytes, at + 1, 3);
      s.context_value = big_endian(bytes, at + 4, 4);
    }
    if (op == 0x74) s.notes.emplace_back(big_endian(bytes, at + 2, 2), big_endian(bytes, at + 4, 4));
    at += 4 * (1 + ((op >> 2) & 3));
  }
  return s;
}

TEST_F(FeedTest, ViewerRecordsIntroduceEachRecordInTagOrder) {
  const std::string path = trace_path("viewer");
  TraceBuilder(path, 0x1000).access(kLwzR9R5, 0x6000, 4).plain(kAddiR7);
  open(path);
  const std::string stream = temp_path("feed_viewer.pipe");
  init_file_writer(stream.c_str(), "feed_viewer_no.id");
  init_expipe_24_32();
  set_auto_stats(kPipeWrite);
  driver::scroll_window = 1;
  EXPECT_EQ(fill(), 1);  // stops after the first record
  set_auto_stats(kPipeOff);
  close_file_writer();
  const Stream s = decode(stream);
  EXPECT_EQ(s.context_id, 100);
  EXPECT_EQ(s.context_value, 1);
  using Note = std::pair<int, std::uint32_t>;
  EXPECT_THAT(s.notes, testing::ElementsAre(Note{0, 1}, Note{17, 0}, Note{1, 1}, Note{2, kLwzR9R5}, Note{3, 0x1000},
                                            Note{21, 0}, Note{4, 0x6000}, Note{22, 0}, Note{10, 5}, Note{11, 9}));
}

}  // namespace
}  // namespace feed_test

namespace feed_test {
namespace {

// One traced instruction under one parameter setting, and one field of its ring record.
enum class Record { Plain, Access, TakenToNext };

struct FieldCase {
  const char* name;
  std::uint32_t word;
  Record kind;
  void (*set)(kernel::RunParameters&);
  std::int64_t model::Inst_tag::*field;
  std::int64_t expected;
};

class FeedFieldTest : public FeedTest, public testing::WithParamInterface<FieldCase> {};

TEST_P(FeedFieldTest, OneRecord) {
  const FieldCase& c = GetParam();
  const std::string path = trace_path("one");
  {
    TraceBuilder trace(path, 0x1000);
    if (c.kind == Record::Plain) trace.plain(c.word);
    if (c.kind == Record::Access) trace.access(c.word, 0x8000, 8);
    if (c.kind == Record::TakenToNext) trace.branch(c.word, true, 0x1004);
    trace.plain(kAddiR7);
  }
  open(path);
  c.set(kernel::run_parameters);
  fill();
  EXPECT_EQ(slot(1).*c.field, c.expected);
}

constexpr std::uint32_t kBeqNext = 0x41820004;  // beq +4
constexpr std::uint32_t kDcbt = 0x7C001A2C;     // dcbt 0,r3
constexpr std::uint32_t kPtesync = 0x7C4004AC;  // sync with L = 2

void defaults(kernel::RunParameters&) {}

INSTANTIATE_TEST_SUITE_P(
    , FeedFieldTest,
    testing::Values(
        FieldCase{"branch_to_next_stays_taken", kBeqNext, Record::TakenToNext, defaults,
                  &model::Inst_tag::actually_taken, 1},
        FieldCase{"branch_to_next_not_taken", kBeqNext, Record::TakenToNext,
                  [](kernel::RunParameters& p) { p.br_to_next_inst = 0; }, &model::Inst_tag::actually_taken, 0},
        FieldCase{"touch_kept", kDcbt, Record::Access, [](kernel::RunParameters& p) { p.dcbt_behavior = 1; },
                  &model::Inst_tag::dcbt, 1},
        FieldCase{"touch_dropped_by_default", kDcbt, Record::Access, defaults, &model::Inst_tag::access, 0},
        FieldCase{"sync_with_l_bit", kPtesync, Record::Plain, defaults, &model::Inst_tag::csi, 5},
        FieldCase{"sync_does_not_serialise", kPtesync, Record::Plain, defaults, &model::Inst_tag::serialize, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace feed_test
