// The store-hit-load table on the shipped parameter file's L1 data cache:
// the table's methods run as sub-calls of an operation on FXU0 (a probe in
// the place of the load pipe keeps each call's result), the replacement
// choice is the real one.
#include <cctype>
#include <cstdint>
#include <string>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/front/fetch_stats/rare_rows.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

namespace m = model::methods;
using kernel::Ctx;
using kernel::Task;

constexpr bool kFour = CORVANE_THREADS == 4;
constexpr int kEntries = kFour ? 4 : 8;
// The index a lookup leaves in the operation's z when no entry matches.
constexpr std::int64_t kNone = 1000000;

model::MethodId probe_target{};
std::int64_t probe_result = -1;
// Forwards to whichever method run() has chosen, on the same object, and keeps the result where
// the test can read it after the cycle.
Task<> probe(Ctx c) { probe_result = co_await model::call(probe_target, c.object); }
const bool probe_in_place = model::replace_method_for_test<&probe>(m::fx_unit::lsu_load_inst);

// The number of the 32-byte block, cut to 13 bits: 0x10040 and 0x1005c both give 0x802. Addresses
// 0x40000 apart share a tag too, so an entry also keeps the full address to tell a false hit.
constexpr std::int64_t tag(std::int64_t iaddr) { return (iaddr >> 5) & 0x1fff; }

class ShlTableTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    l1 = instance<model::L1Dcache>("L1D");
    st = instance<model::stat_>("OUT");
    fxu = instance<model::fx_unit>("FXU0");
    for (int i = 0; i < kEntries; ++i) l1->SHL_TABLE[i].number = i;  // as the TLB arbiter's first run
    run_cycles(10);
  }

  // Runs the method as a sub-call of the operation, in the next cycle.
  std::int64_t run(model::MethodId id, model::inst& op) {
    probe_target = id;
    // Stays -1 if the sub-call has not returned by the end of the cycle, so a method that did not
    // run cannot pass for a result of 0 or 1.
    probe_result = -1;
    // Injected one cycle ahead and followed by one cycle's run, so the method has done its work on
    // the table when this returns.
    T_inject(&op, fxu, model::method_fn(m::fx_unit::lsu_load_inst), 1.0);
    run_cycles(1);
    return probe_result;
  }

  // An operation of thread 0 at an instruction address, base register 3.
  model::inst& op_at(std::int64_t iaddr, std::int64_t id = 500) {
    // Each call takes a record of its own, so an operation returned earlier keeps its z and x for
    // later checks.
    auto& op = *kept_record<model::inst>();
    op.id = id;
    op.iaddr = iaddr;
    // The second half of the full address; confirmed_entry stores the same 0x77, so a lookup
    // differs from such an entry by iaddr alone.
    op.iaddr_d = 0x77;
    op.reg_read_A = 3;
    op.a = 3;
    return op;
  }

  // A store-hits-load flush of a store at iaddr; its load (LRQ entry 12,
  // three ids younger) sits at the same address, so both builds key alike.
  model::inst& flush(std::int64_t iaddr, std::int64_t load_base = 3) {
    model::inst& op = op_at(iaddr);
    // The load's base register. A value other than the 3 in reg_read_A is a mismatch, which
    // counter 12 counts.
    op.a = load_base;
    op.j = 12;
    model::LRQ_tag& load = l1->LRQ[12];
    // The distance between the two ids is what a four-thread table stores at once: 503 - 500 = 3.
    load.iid = op.id + 3;
    load.iaddr = iaddr;
    load.iaddr_d = op.iaddr_d;
    // The result is 1 whether the flush installs a new entry or confirms one that is there, so
    // tests tell the two apart by the entry and the counters.
    EXPECT_EQ(run(m::fx_unit::check_shl_table_SHL_inst, op), 1);
    return op;
  }

  // Dispatch's look-up for an operation at iaddr: its result, z in `index`.
  std::int64_t lookup(std::int64_t iaddr, std::int64_t* index = nullptr, std::int64_t issue_flag = 0) {
    model::inst& op = op_at(iaddr);
    op.issue_flag = issue_flag;
    const std::int64_t r = run(m::fx_unit::check_shl_hit_inst, op);
    if (index != nullptr) *index = op.z;
    return r;
  }

  // Fills in what a lookup needs to hit: valid, confirmed, a distance and the tag. The time stamp
  // is left as it was, and the reference returned lets a test spoil or set one field in the same
  // statement.
  model::SHL_TABLE_tag& confirmed_entry(int i, std::int64_t iaddr) {
    model::SHL_TABLE_tag& e = l1->SHL_TABLE[i];
    e.valid = e.confirmed = e.delta_stag = 1;
    e.shl_tagg = tag(iaddr);
    e.full_tag_a = iaddr;
    e.full_tag_b = 0x77;
    return e;
  }

  std::int64_t counter(int k, std::int64_t row = 0) const { return st->SHL_TABLE[row][k].count; }
  std::int64_t all(int k) const { return counter(k, model::all_threads_row()); }

  model::L1Dcache* l1 = nullptr;
  model::stat_* st = nullptr;
  model::fx_unit* fxu = nullptr;
};

TEST_F(ShlTableTest, AFirstFlushInstallsUnconfirmedAndASecondConfirmsSoTheLookupHits) {
  model::fetch_stats::rare_rows_written = false;  // the sampling reads the rows only once marked
  const model::inst& first = flush(0x10040);
  // A reference to the live entry, so the checks after the second flush see what that flush
  // changed.
  const model::SHL_TABLE_tag& e = l1->SHL_TABLE[0];
  EXPECT_EQ(first.z, 0);
  EXPECT_EQ(e.valid, 1);
  EXPECT_EQ(e.shl_tagg, tag(0x10040));
  EXPECT_EQ(e.ttype, 0);
  EXPECT_EQ(e.reg_read_a, 3);
  EXPECT_EQ(e.full_tag_a, 0x10040);
  EXPECT_EQ(e.full_tag_b, 0x77);
  EXPECT_EQ(e.tstamp, last_cycle());
  EXPECT_EQ(st->write_shl_table[0].count, 1);
  EXPECT_TRUE(model::fetch_stats::rare_rows_written);
  EXPECT_EQ(counter(1), 1);
  EXPECT_EQ(all(1), 1);
  if (kFour) {  // keyed by the load and confirmed at once, with the id distance
    EXPECT_EQ(e.confirmed, 1);
    EXPECT_EQ(e.delta_stag, 3);
    EXPECT_EQ(e.full_stag_a, 0x10040);
  } else {
    EXPECT_EQ(e.confirmed, 0);
    EXPECT_EQ(e.delta_stag, 1);
    // Starts at a valid index so that kNone must have been written by the lookup; the later lookup
    // starts from kNone for the same reason.
    std::int64_t index = 0;
    EXPECT_EQ(lookup(0x10040, &index), 0);
    EXPECT_EQ(index, kNone);
    EXPECT_EQ(counter(3), 0);
  }

  flush(0x10040);
  EXPECT_EQ(e.confirmed, 1);
  // Counter 0 counts confirmations. A four-thread install already is one, so the second flush
  // makes two there and one otherwise; counter 1 stays at the single install.
  EXPECT_EQ(counter(0), kFour ? 2 : 1);
  EXPECT_EQ(counter(1), 1);
  EXPECT_EQ(counter(9), 0);
  std::int64_t index = kNone;
  EXPECT_EQ(lookup(0x10040, &index), 1);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(counter(3), 1);
  EXPECT_EQ(all(3), 1);
  // A hit renews the entry's time stamp, which the replacement choice works from.
  EXPECT_EQ(e.tstamp, last_cycle());
}

TEST_F(ShlTableTest, AFlushOfAnotherAddressWithTheSameTagConfirmsAndCountsAFalseHit) {
  flush(0x10040);
  flush(0x1005c, 9);  // the same 32-byte block; the load's base register differs
  const model::SHL_TABLE_tag& e = l1->SHL_TABLE[0];
  EXPECT_EQ(e.confirmed, 1);
  EXPECT_EQ(e.full_tag_a, 0x10040);  // not rewritten
  EXPECT_EQ(counter(9), 1);
  EXPECT_EQ(all(9), 1);
  EXPECT_EQ(counter(12), 1);
  // The second flush must reuse entry 0: both addresses have tag 0x802, and a second entry for one
  // tag would make the lookup ambiguous.
  EXPECT_EQ(l1->SHL_TABLE[1].valid, 0);
}

TEST_F(ShlTableTest, AConfirmationLeavesAConfirmedWordOf999) {
  flush(0x10040);
  // The flush finds this entry by its tag but must not turn 999 into 1, since a lookup predicts
  // from a 1 and not from a 999.
  l1->SHL_TABLE[0].confirmed = 999;
  flush(0x10040);
  EXPECT_EQ(l1->SHL_TABLE[0].confirmed, 999);
}

TEST_F(ShlTableTest, ANewTagTakesTheLowestFreeEntryElseTheReplacementChoice) {
  // The halving rule then picks entry 5 of 8 (3 of 4), entry 2 being new.
  const std::int64_t stamps[8] = {90, 91, 92, 93, 40, 20, 41, 42};
  const std::int64_t stamps4[4] = {90, 89, 88, 5};
  for (int i = 0; i < kEntries; ++i) {
    // The tags run from 0x1000 up, clear of 0x1800 and 0x1820 of the two flushes below, so neither
    // flush can hit and both need an entry. With entry 2 freed, the first takes it and leaves the
    // table full for the second.
    confirmed_entry(i, 0x20000 + 0x20 * i).tstamp = kFour ? stamps4[i] : stamps[i];
    if (i == 2) l1->SHL_TABLE[i].valid = 0;
  }
  const model::inst& into_free = flush(0x30000);
  EXPECT_EQ(into_free.z, 2);
  EXPECT_EQ(into_free.x, 0);  // the thread: no replacement choice
  const model::inst& replaced = flush(0x30400);
  const std::int64_t chosen = kFour ? 3 : 5;
  EXPECT_EQ(replaced.z, chosen);
  EXPECT_EQ(replaced.x, kEntries);  // the replacement choice's table size
  EXPECT_EQ(l1->SHL_TABLE[chosen].shl_tagg, tag(0x30400));
  // The replaced entry was confirmed; its new tag must earn that again, except with four threads,
  // where an install confirms.
  EXPECT_EQ(l1->SHL_TABLE[chosen].confirmed, kFour ? 1 : 0);
  EXPECT_EQ(st->write_shl_table[2].count, 1);
  EXPECT_EQ(st->write_shl_table[chosen].count, 1);
}

struct LookupCase {
  const char* name;
  void (*change)(model::SHL_TABLE_tag&);
  bool hit;
};
// Each case starts from an entry that would hit and spoils one condition, so a miss can be blamed
// on that condition alone.
const LookupCase kLookups[] = {
    {"confirmed", [](model::SHL_TABLE_tag&) {}, true},
    {"unconfirmed", [](model::SHL_TABLE_tag& e) { e.confirmed = 0; }, false},
    {"confirmed 999", [](model::SHL_TABLE_tag& e) { e.confirmed = 999; }, false},
    {"no distance", [](model::SHL_TABLE_tag& e) { e.delta_stag = 0; }, false},
    {"free", [](model::SHL_TABLE_tag& e) { e.valid = 0; }, false},
    {"another block", [](model::SHL_TABLE_tag& e) { e.shl_tagg += 1; }, false},
};

class LookupTest : public ShlTableTest, public testing::WithParamInterface<LookupCase> {};

TEST_P(LookupTest, OnlyAConfirmedEntryWithADistancePredicts) {
  const LookupCase& k = GetParam();
  // Entry 1 rather than 0, so the index of a hit cannot be mistaken for a zero left in the record.
  k.change(confirmed_entry(1, 0x10040));
  std::int64_t index = -1;
  EXPECT_EQ(lookup(0x10040, &index), k.hit ? 1 : 0);
  EXPECT_EQ(index, k.hit ? 1 : kNone);
  EXPECT_EQ(counter(3), k.hit ? 1 : 0);
}

// The test framework accepts letters, digits and underscores in a parameter's name, so blanks are
// dropped: "confirmed 999" becomes confirmed999. The names must stay distinct after that.
INSTANTIATE_TEST_SUITE_P(Entries, LookupTest, testing::ValuesIn(kLookups), [](const auto& i) {
  std::string s;
  for (const char* p = i.param.name; *p != 0; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p)) != 0) s += *p;
  return s;
});

TEST_F(ShlTableTest, ALookupHitOfAnotherInstructionOfTheBlockCountsAFalseHit) {
  confirmed_entry(0, 0x10040);
  // Block 0x802 again but another full address: the lookup still predicts, and counter 7 records
  // that the prediction belongs to a different instruction.
  EXPECT_EQ(lookup(0x10048), 1);
  EXPECT_EQ(counter(7), 1);
  EXPECT_EQ(all(7), 1);
}

TEST_F(ShlTableTest, EveryTwoHundredFiftiethHitUnconfirmsTheNextConfirmedEntryAfterTheRotation) {
  if (kFour) GTEST_SKIP() << "no hit count and no age-out with four threads";
  confirmed_entry(0, 0x10040);
  confirmed_entry(6, 0x20040);
  confirmed_entry(3, 0x30040).valid = 0;
  // The search starts after entry 2. It passes entry 3, which is confirmed but not valid, then the
  // unconfirmed 4 and 5, and stops at 6, where the rotation is left.
  l1->shl_rotate = 2;
  // The first lookup brings the count to 249 and ages nothing; the second is the 250th, which sets
  // it back to 0 and runs the age-out.
  l1->shl_hit_count = 248;
  lookup(0x10040);
  EXPECT_EQ(l1->shl_hit_count, 249);
  EXPECT_EQ(counter(24), 0);
  lookup(0x10040);
  EXPECT_EQ(l1->shl_hit_count, 0);
  EXPECT_EQ(l1->SHL_TABLE[6].confirmed, 0);
  EXPECT_EQ(l1->SHL_TABLE[6].valid, 1);
  EXPECT_EQ(l1->SHL_TABLE[0].confirmed, 1);
  EXPECT_EQ(l1->shl_rotate, 6);
  EXPECT_EQ(counter(24), 1);
  EXPECT_EQ(all(24), 1);

  // The next age-out comes round to entry 0; the rotation's own entry is
  // tested last.
  l1->shl_hit_count = 249;
  lookup(0x10040);
  EXPECT_EQ(l1->SHL_TABLE[0].confirmed, 0);
  EXPECT_EQ(l1->shl_rotate, 0);
  l1->shl_hit_count = 249;
  l1->SHL_TABLE[0].confirmed = 1;  // the only confirmed entry, at the rotation
  lookup(0x10040);
  EXPECT_EQ(l1->SHL_TABLE[0].confirmed, 0);

  // An aged-out entry is still valid: its next flush confirms it.
  flush(0x20040);
  EXPECT_EQ(l1->SHL_TABLE[6].confirmed, 1);
  // Counter 1 counts installs: 0 shows that the flush found entry 6 by its tag and took no new
  // one.
  EXPECT_EQ(counter(1), 0);
}

TEST_F(ShlTableTest, TheFourThreadLookupCountsNoHitsAndStopsBehindAnOlderTakenBranch) {
  if (!kFour) GTEST_SKIP() << "a four-thread rule";
  confirmed_entry(2, 0x10040);
  // One short of the age-out, so a lookup that did count its hit would reset this and unconfirm an
  // entry.
  l1->shl_hit_count = 249;
  EXPECT_EQ(lookup(0x10040), 1);
  EXPECT_EQ(l1->shl_hit_count, 249);
  std::int64_t index = -1;
  // With issue flag 2 the entry is still found, its index returned and the hit counted in counter
  // 3, but the result is 0, so nothing is predicted; counter 8 counts the case.
  EXPECT_EQ(lookup(0x10040, &index, 2), 0);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(counter(8), 1);
  EXPECT_EQ(counter(3), 2);
}

TEST_F(ShlTableTest, TheFourThreadTableKeysAFlushByTheLoad) {
  if (!kFour) GTEST_SKIP() << "a four-thread rule";
  model::inst& op = op_at(0x10040);
  op.j = 7;
  model::LRQ_tag& load = l1->LRQ[7];
  // Twenty ids after the flush's 500, which is the distance expected below. The load's tag, 0x804,
  // differs from the store's 0x802, so the check shows which of the two keyed the entry.
  load.iid = 520;
  load.iaddr = 0x50080;
  load.iaddr_d = 0x55;
  load.trace_cpr = 0;
  run(m::fx_unit::check_shl_table_SHL_inst, op);
  const model::SHL_TABLE_tag& e = l1->SHL_TABLE[0];
  EXPECT_EQ(e.shl_tagg, tag(0x50080));
  EXPECT_EQ(e.full_tag_a, 0x50080);
  EXPECT_EQ(e.full_tag_b, 0x55);
  EXPECT_EQ(e.full_stag_a, 0x10040);
  EXPECT_EQ(e.delta_stag, 20);
  EXPECT_EQ(e.confirmed, 1);
  EXPECT_EQ(counter(0), 1);
}

TEST_F(ShlTableTest, ALoadHitStoreInstallsItsOwnTagWithoutADistanceAndAHitMeasuresIt) {
  model::LRQ_tag& store = l1->SRQ[4];
  store.iid = 480;
  store.iaddr = 0x9000;
  store.iaddr_d = 0x99;
  model::inst& load = op_at(0x10040);
  // The load names its store through this pointer; the checks of the store's address and of the
  // distance depend on it.
  ptr_assign(&load.cmp_slot_hit, header_of(&load), &store, header_of(l1));
  run(m::fx_unit::check_shl_table_LHS_inst, load);
  const model::SHL_TABLE_tag& e = l1->SHL_TABLE[0];
  EXPECT_EQ(e.ttype, 1);
  EXPECT_EQ(e.shl_tagg, tag(0x10040));
  EXPECT_EQ(e.full_tag_a, 0x10040);
  EXPECT_EQ(e.full_stag_a, 0x9000);
  EXPECT_EQ(e.full_stag_b, 0x99);
  // Without four threads the install leaves the distance 0 and the entry unconfirmed. With four
  // threads it is measured at once, 500 - 480 = 20.
  EXPECT_EQ(e.delta_stag, kFour ? 20 : 0);
  EXPECT_EQ(e.confirmed, kFour ? 1 : 0);

  model::inst& again = op_at(0x10050, 505);  // another load of the block
  ptr_assign(&again.cmp_slot_hit, header_of(&again), &store, header_of(l1));
  run(m::fx_unit::check_shl_table_LHS_inst, again);
  EXPECT_EQ(e.confirmed, 1);
  // The hit measures the distance afresh from the second load, 505 - 480 = 25, so a four-thread
  // table's earlier 20 is overwritten.
  EXPECT_EQ(e.delta_stag, 25);
  EXPECT_EQ(counter(9), 1);
  EXPECT_EQ(counter(12), 0);  // no base-register check
}

TEST_F(ShlTableTest, ALoadHitStoreWithoutItsStoreIsARuntimeError) {
  model::inst& load = op_at(0x10040);
  // The exit check matches what the child process writes to stderr, so stdout is sent there first;
  // the comma keeps that order. The redirection happens in the child and leaves this process's
  // output alone.
  EXPECT_EXIT((dup2(2, 1), run(m::fx_unit::check_shl_table_LHS_inst, load)), testing::ExitedWithCode(1),
              "\\(RUNTIME_CODE_ERROR\\) code 15");
}

TEST_F(ShlTableTest, AnInstructionCacheClearFreesTheFourBlocksOfItsLineOnly) {
  const std::int64_t line = 0x10000;  // blocks 0x800 to 0x803
  // Entries 0 to 2 hold blocks 0x800, 0x801 and 0x803 of the 128-byte line; entries 3 and 4 hold
  // 0x804 and 0x7ff, its neighbours on either side, to catch a range one block too wide.
  confirmed_entry(0, line);
  confirmed_entry(1, line + 0x20);
  confirmed_entry(2, line + 0x60);
  confirmed_entry(3, line + 0x80);  // the next line
  if (!kFour) {
    confirmed_entry(4, line - 0x20);  // the line before
    // Block 0x802 belongs to the line, but its entry is free already and must not be counted, so
    // the expected count stays 3.
    confirmed_entry(5, line + 0x40).valid = 0;
  }
  // A thread other than 0 where there is one, so the count is seen to go to the row of the
  // reference's thread.
  const std::int64_t thread = CORVANE_THREADS >= 2 ? 1 : 0;
  auto* r = start<model::ref>(m::fx_unit::store_hit_load_table_ref, fxu);
  r->z = line;
  r->trace = thread;
  model::fetch_stats::rare_rows_written = false;
  run_cycles(1);
  EXPECT_EQ(l1->SHL_TABLE[0].valid, 0);
  EXPECT_EQ(l1->SHL_TABLE[1].valid, 0);
  EXPECT_EQ(l1->SHL_TABLE[2].valid, 0);
  EXPECT_EQ(l1->SHL_TABLE[3].valid, 1);
  if (!kFour) EXPECT_EQ(l1->SHL_TABLE[4].valid, 1);
  EXPECT_EQ(counter(10, thread), 3);
  EXPECT_EQ(all(10), 3);
  EXPECT_EQ(st->clear_shl_table[0].count + st->clear_shl_table[1].count + st->clear_shl_table[2].count, 3);
  EXPECT_EQ(st->clear_shl_table[3].count + st->clear_shl_table[4].count + st->clear_shl_table[5].count, 0);
  EXPECT_TRUE(model::fetch_stats::rare_rows_written);
  // The clear is over within its one cycle and leaves no agent behind.
  EXPECT_FALSE(has_agent(r));
}

}  // namespace
