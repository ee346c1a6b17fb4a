// The claims of pipe cycle 2 and the four-thread re-checks: the crypto unit of
// a side pair, the mark a flushed crypto operation leaves, the operand
// re-checks of the four-thread core by step, and its store-data and
// vector/float ports shared with the floating-point pipes.
#include <gmock/gmock.h>

#include "tests/model/lsu/vmx_pipes/vmx_fixture.hpp"

namespace vmx_test {
namespace {

constexpr std::int64_t t = kIssue;

// An operation's slot in entry 3 is the low four bits of its id, so 500 uses slot 4 and 501 slot
// 5. Ids in one test must differ in those bits to keep their stall counts apart.
std::int64_t stall_of(const model::mapper& map, std::int64_t id, int cause) {
  return map.cmpl[3].stall_reason[id & 15].why[cause].count;
}

struct CryptoCase {
  const char* name;
  std::int64_t first_side, second_side;  // in schedule order
  std::int64_t toggle;
  int loser;  // 0 the first, 1 the second, -1 none
};
// Sides 0 and 1 form pair 0, sides 2 and 3 pair 1. The toggle names the pair that wins: with sides
// 3 and 1 and toggle 0, side 3 loses although it was scheduled first.
const CryptoCase kCrypto[] = {
    {"pair 0 first, toggle 0", 0, 2, 0, 1},
    {"pair 1 first, toggle 0", 3, 1, 0, 0},
    {"pair 0 first, toggle 1", 1, 2, 1, 0},
    {"pair 1 first, toggle 1", 2, 0, 1, 1},
    {"one pair", 0, 1, 0, -1},
};

class VmxCryptoTest : public VmxTest, public testing::WithParamInterface<CryptoCase> {};

TEST_P(VmxCryptoTest, ThePairTheToggleDoesNotNameLosesWhateverTheOrder) {
  const CryptoCase& k = GetParam();
  SCOPED_TRACE(k.name);
  map->crypto_toggle = k.toggle;
  model::inst* ops[] = {&issued(Member::Crypto, k.first_side, 0, 500), &issued(Member::Crypto, k.second_side, 0, 501)};
  run_until(t + 1);
  // The marks form a ring of eight slots indexed by cycle, and xtime holds the full cycle, so a
  // leftover mark from an earlier round does not match. With issue in cycle 10 the mark for cycle
  // 12 is in slot 4.
  EXPECT_EQ(map->vmx_crypto_used[k.first_side / 2][(t + 2) % 8].xtime, t + 2);
  run_until(t + 2);
  EXPECT_EQ(st->REJECT_STATS[7][5].count, k.loser < 0 ? 0 : 1);
  // The toggle flips on a meeting of the two pairs, so the pair that lost wins the next one; two
  // operations of one pair leave it as it was.
  EXPECT_EQ(map->crypto_toggle, k.loser < 0 ? k.toggle : 1 - k.toggle);
  for (int n = 0; n < 2; ++n) {
    const bool lost = n == k.loser;
    EXPECT_EQ(ops[n]->retry_issue_type, lost ? 4 : 0) << n;
    EXPECT_EQ(ops[n]->retry_issue, lost ? 2 : 0) << n;
    EXPECT_EQ(stall_of(*map, ops[n]->id, 81), lost ? 5 : 0) << n;
    // The loser's mark is taken back to 0, which keeps its pair from blocking the unit for an
    // operation that will issue again.
    EXPECT_EQ(map->vmx_crypto_used[ops[n]->myside / 2][(t + 2) % 8].xtime, lost ? 0 : t + 2) << n;
  }
  run_until(t + 10);
  EXPECT_EQ(finished_at(), t + 10) << "the winner finishes";
}

INSTANTIATE_TEST_SUITE_P(Meetings, VmxCryptoTest, testing::ValuesIn(kCrypto));

TEST_F(VmxTest, AMarkLeftByAFlushedCryptoOperationStillMakesTheOtherPairLose) {
  model::inst& gone = issued(Member::Crypto, 0, 0, 500);
  // Thread 1 is flushed from id 499 on, which catches operation 500 and leaves the other one, on
  // its own thread, running.
  gone.trace = 1;
  model::inst& other = issued(Member::Crypto, 2, 0, 501);
  run_until(t);
  // Set once cycle t has run, so the operation is already in the pipe and sees the flush in t + 1.
  map->flush[1] = {};
  map->flush[1].on = 1;
  map->flush[1].id = 499;
  run_until(t + 1);
  EXPECT_EQ(calls[ClearAndDie].cycle, t + 1);
  EXPECT_EQ(map->vmx_crypto_used[0][(t + 2) % 8].xtime, t + 2) << "the flush leaves the mark";
  run_until(t + 2);
  EXPECT_EQ(other.retry_issue_type, 4);
  EXPECT_EQ(map->crypto_toggle, 1);
}

struct RecheckCase {
  const char* name;
  Member pipe;
  std::int64_t at;  // cycles after issue
  std::int64_t weight, retry;
  bool rejected_counted;  // the reject's stage count
};
// The stall weight is 3 plus the pipe cycle, so a reject in cycle 2 weighs 5. A reject at issue
// asks for retry 4, the later ones for 2.
const RecheckCase kRechecks[] = {
    {"at issue", Member::Permute, 0, 3, 4, true},
    {"pipe cycle 1", Member::Permute, 1, 4, 2, true},
    {"pipe cycle 2", Member::Permute, 2, 5, 2, true},
    {"pipe cycle 3", Member::Permute, 3, 6, 2, true},
    {"pipe cycle 3, store", Member::Store, 3, 6, 2, false},
};

class VmxRecheckTest : public VmxTest, public testing::WithParamInterface<RecheckCase> {};

TEST_P(VmxRecheckTest, FourThreadsRecheckTheSourcesInEachPipeCycle) {
  if constexpr (!kFourThreads) GTEST_SKIP() << "a four-thread rule";
  const RecheckCase& k = GetParam();
  SCOPED_TRACE(k.name);
  fp_test::recheck_reason = 2;
  issued(k.pipe);
  run_until(t + k.at - 1);
  // Up to here the re-check passed; the answer changes one cycle ahead, so the check in t + at is
  // the first to fail. Each earlier cycle made one call, which gives at + 1 in all.
  results[Recheck] = 0;
  run_until(t + k.at);
  EXPECT_EQ(calls[AwaitIssue].cycle, t + k.at);
  EXPECT_EQ(calls[Recheck].count, k.at + 1) << "one re-check a cycle";
  EXPECT_EQ(fp_test::retry_type, 16);
  EXPECT_EQ(fp_test::retry, k.retry);
  EXPECT_EQ(st->REJECT_STATS[7][0].count, 1);
  // The stall cause is 7 plus the reason the re-check gives, here 2.
  EXPECT_EQ(stall(7 + 2), k.weight);
  int rejected = 0;
  // Sums the whole reject row, so the test does not depend on the column a pipe counts in.
  for (const auto& c : (st->*model::vmx::row_of(k.pipe).power)[0][1]) rejected += static_cast<int>(c.count);
  EXPECT_EQ(rejected, k.rejected_counted ? 1 : 0);
  // A store rejected in pipe cycle 3 must not have sent data, although that is the cycle in which
  // four threads start sending.
  EXPECT_EQ(calls[UpdateSdq].count, 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, VmxRecheckTest, testing::ValuesIn(kRechecks));

// An operation on a port: a vector pipe, or a floating-point pipe when
// `fp_method` is set.
struct PortUser {
  Member pipe;
  std::int64_t side, etype;
  const model::MethodId* fp_method = nullptr;
};

// PortUser keeps a pointer to the method, so these need addresses that last as long as the table.
const model::MethodId kFpStore = m::fp_unit::lower_store_inst;
const model::MethodId kFpArithmetic = m::fp_unit::upper_inst;
// The bits alone do not settle the kind: kFloatA on side 1 makes no mark in the last test, while
// the port cases use it on side 0.
constexpr std::int64_t kStoreA = 0x8000000, kStoreB = 0x2000, kFloatA = 0x8 | 0x4000000, kFloatB = 0x8 | 0x2000000;

struct PortCase {
  const char* name;
  PortUser a, b;                 // kind A loses while the toggle is 0, kind B while it is 1
  std::int64_t second_b_delay;   // the second meeting: b issued this much after a
  bool store_port;
  std::int64_t vs_issues;        // kind A float issues
};
const PortCase kPorts[] = {
    {"vector stores", {Member::Store, 1, kStoreA}, {Member::Store, 0, kStoreB}, 0, true, 0},
    {"vector store and fp store", {Member::Store, 1, kStoreA}, {Member::Store, 0, 0, &kFpStore}, 1, true, 0},
    {"complex and float", {Member::Complex, 0, 0}, {Member::Float, 1, kFloatB}, 0, false, 0},
    {"floats", {Member::Float, 0, kFloatA}, {Member::Float, 1, kFloatB}, 0, false, 2},
    {"complex and fp arithmetic", {Member::Complex, 2, 0}, {Member::Float, 1, 0, &kFpArithmetic}, 0, false, 0},
};

class VmxPortTest : public VmxTest, public testing::WithParamInterface<PortCase> {
 protected:
  model::inst& use(const PortUser& u, std::int64_t id) {
    // A floating-point user ignores the pipe field; its method decides where it is issued.
    model::inst& op = u.fp_method != nullptr ? FpTest::issued(*u.fp_method, u.side, 0, id) : issued(u.pipe, u.side, 0, id);
    op.etype = u.etype;
    return op;
  }
};

TEST_P(VmxPortTest, FourThreadsTheTwoKindsOfAPortLoseInTurn) {
  if constexpr (!kFourThreads) GTEST_SKIP() << "a four-thread rule";
  const PortCase& k = GetParam();
  SCOPED_TRACE(k.name);
  // References, so the checks after each run read the current values.
  const std::int64_t& conflicts = k.store_port ? st->POWER_VSQ_SD_SQ_CONFLICT : st->POWER_VSQ_VS_FP_CONFLICT;
  const std::int64_t& toggle = k.store_port ? map->block_store_toggle : map->block_vmx_toggle;
  // First meeting: the toggle starts at 0, so kind A loses, and the loss turns the toggle to 1.
  // The second meeting below then goes against kind B and turns it back to 0.
  model::inst& a = use(k.a, 500);
  model::inst& b = use(k.b, 501);
  run_until(t + 2);
  EXPECT_EQ(a.retry_issue_type, 4);
  EXPECT_EQ(a.retry_issue, 1);
  EXPECT_EQ(b.retry_issue_type, 0);
  EXPECT_EQ(stall_of(*map, 500, 81), 5);
  EXPECT_EQ(st->REJECT_STATS[7][5].count, 1);
  EXPECT_EQ(toggle, 1);
  EXPECT_EQ(conflicts, 1);
  // One of the two meetings has passed, so half of the kind A float issues are counted: 1 of 2 in
  // the floats case and 0 in the others.
  EXPECT_EQ(st->POWER_VS_ISS, k.vs_issues / 2);
  model::inst& a2 = use(k.a, 502);  // issued in t + 3
  // A delay of 1 puts b one cycle behind a; the two must still meet, with b as the loser.
  run_until(t + 2 + k.second_b_delay);
  model::inst& b2 = use(k.b, 503);
  run_until(t + 6);
  EXPECT_EQ(a2.retry_issue_type, 0);
  EXPECT_EQ(b2.retry_issue_type, 4);
  EXPECT_EQ(b2.retry_issue, 1);
  EXPECT_EQ(toggle, 0);
  EXPECT_EQ(conflicts, 2);
  EXPECT_EQ(st->POWER_VS_ISS, k.vs_issues);
}

INSTANTIATE_TEST_SUITE_P(Ports, VmxPortTest, testing::ValuesIn(kPorts));

// An xtime of 0 means that no mark was made. The stores carry no kind bits on any of the four
// sides, and the float has kind A's bits on a side where they do not count.
TEST_F(VmxTest, OtherStoresAndFloatOperationsMakeNoMark) {
  for (std::int64_t side = 0; side < 4; ++side) issued(Member::Store, side, 0, 500 + side);
  issued(Member::Float, 1, 0, 510).etype = kFloatA;  // kind A's bits on side 1
  run_until(t);
  for (const auto& marks : {map->vmx_block_fp_store_time, map->fp_block_vmx_store_time, map->vmx_block_float_time,
                            map->vmx_block_vmx_time})
    EXPECT_EQ(marks[(t + 2) % 10].xtime, 0);
}

}  // namespace
}  // namespace vmx_test
