// The partial overlaps of a load with the stores of its thread: the partial
// store forward from the L1 or a returned miss, the overlap on the low 12
// address bits, and the hold on the low 20 (16) bits that stops the run.
#include <string>

#include "tests/model/lsu/forwarding/forward_fixture.hpp"

namespace forward_test {
namespace {

using fx_test::UnsetTargets;

// The cancel of a forwarded load (four threads), on its copy.
int cancels = 0;
std::int64_t cancel_load_miss = -1;  // the copy's load_L1_miss
kernel::Task<> cancel_stand_in(kernel::Ctx c) {
  ++cancels;
  // The value is read at the moment of the call, so it shows what the copy carried when it was
  // cancelled.
  cancel_load_miss = c.data<model::inst>()->load_L1_miss;
  co_return;
}
const bool cancel_in_place = model::replace_method_for_test<&cancel_stand_in>(m::fx_unit::cancel_load_inst);

constexpr std::uint64_t kHoldBits = kFour ? 0xffff : 0xfffff;
constexpr std::int64_t kSets = std::extent_v<decltype(model::L1Dcache::dir)>;
constexpr std::int64_t kSetAddress = 0x5080;  // the load's xaddr_a: set 0x21 of 64, 1 of 32
constexpr std::int64_t kSet = (kSetAddress >> 7) % kSets;

class PartialChecksTest : public ForwardTest {
 protected:
  // The base set-up has to run first because st is used here. The counters live outside the class,
  // and the case table relies on finding them cleared after each restart.
  void SetUp() override {
    ForwardTest::SetUp();
    cancels = 0;
    cancel_load_miss = -1;
    st->inf_DL1 = 0;  // the shipped files model an always-hitting L1
  }

  // Runs the check as a sub-call on the record and hands back the answer it left in probe_result.
  std::int64_t ask(model::MethodId check, model::inst& op) {
    sub_call(check, op);
    return fx_test::probe_result;
  }

 public:
  // An SRQ (LRQ) entry of thread 0 covering [start, end], with its masked
  // ranges.
  model::LRQ_tag& entry(model::LRQ_tag& e, std::int64_t iid, std::int64_t start, std::int64_t end) {
    e.iid = iid;
    e.trace_cpr = 0;
    e.start = start;
    e.end = end;
    // The masked ranges are worked out once, here. A case that later changes start or end alone
    // leaves them as they were. For 0x7004 to 0x7007 the low 12 bits give 0x004 to 0x007.
    e.start0 = static_cast<std::int64_t>(static_cast<std::uint64_t>(start) & kHoldBits);
    e.end0 = static_cast<std::int64_t>(static_cast<std::uint64_t>(end) & kHoldBits);
    e.start1 = start & 0xfff;
    e.end1 = end & 0xfff;
    return e;
  }

  // The partial-forward set-up: the load reads 0x1000..0x1007 (set kSet),
  // hitting the store in SRQ slot 4 (id 300, 0x1000..0x100f, data queued
  // since cycle 5).
  model::inst& forward_load() {
    model::inst& op = load_record();
    op.xaddr_a = kSetAddress;
    // The value -1 is no way number, so it shows afterwards whether the check picked one.
    op.repl_slot = -1;
    model::LRQ_tag& s = entry(l1->SRQ[4], 300, 0x1000, 0x100f);
    s.in_sdq = 1;
    s.tstamp = 5;
    ptr_assign(&op.cmp_slot_hit, header_of(&op), &s, header_of(l1));
    return op;
  }
  model::Dir4_tag& way(int w) {
    // The set comes from xaddr_a but the tag from the load's own address, 0x1000 >> 7 = 0x20.
    model::Dir4_tag& d = l1->dir[kSet][w];
    d.tag = 0x1000 >> 7;
    d.valid = 1;
    d.tstamp = 1;
    return d;
  }
  // LMQ entry 2 brings the load's line; sector 0 came in cycle `came`.
  model::LMQ_tag& miss(std::int64_t came) {
    model::LMQ_tag& e = l1->LMQ[2];
    e.using_ = 1;
    // Address 0x1040 lies in the same 128-byte line as the load, so the entry matches by line and
    // not by exact address.
    e.miss_addr = 0x1040;
    // This field holds the cycle in which the sector arrived, with 0 for not yet, rather than a
    // plain flag.
    e.sector[0].valid = came;
    return e;
  }
};

TEST_F(PartialChecksTest, APartialForwardNeedsOneOlderStoreWithQueuedDataAndTheLoadsLine) {
  struct Case {
    const char* name;
    void (*arrange)(PartialChecksTest&, model::inst&);
    // The two differ when exactly one older store overlaps but its data or the line is not
    // available: the try is counted, yet the answer is 0.
    std::int64_t result, counted;  // the answer; LHS[2]
    // Stays -1 when a miss entry gives the line, even though the forward succeeds.
    std::int64_t way = -1;         // the L1 way that gives the line
  };
  const Case cases[] = {
      {"the line in the L1", [](PartialChecksTest& t, model::inst&) { t.way(3); }, 1, 1, 3},
      {"no hit store",
       [](PartialChecksTest& t, model::inst& op) {
         t.way(3);
         ptr_assign(&op.cmp_slot_hit, header_of(&op), nullptr, nullptr);
       },
       0, 0},
      {"a store not overlapping the load",
       [](PartialChecksTest& t, model::inst&) {
         t.way(3);
         // The store now begins just past the load's last byte, 0x1007.
         t.l1->SRQ[4].start = 0x1008;
       },
       0, 0},
      {"a store of another upper address",
       [](PartialChecksTest& t, model::inst&) {
         t.way(3);
         t.l1->SRQ[4].tag2 = 7;
       },
       0, 0},
      {"two older overlapping stores",
       [](PartialChecksTest& t, model::inst&) {
         t.way(3);
         // Id 200 is older than the load and covers its upper half, so two stores would have to
         // supply the data. Such a load is not even counted.
         t.entry(t.l1->SRQ[9], 200, 0x1004, 0x1007);
       },
       0, 0},
      {"a younger, another thread's and a barrier store do not count",
       [](PartialChecksTest& t, model::inst&) {
         t.way(3);
         // Each of the three entries overlaps the load, so if one of them counted there would be
         // two stores and the answer would turn to 0.
         t.entry(t.l1->SRQ[9], 600, 0x1004, 0x1007);
         t.entry(t.l1->SRQ[10], 200, 0x1004, 0x1007).trace_cpr = 1;
         t.entry(t.l1->SRQ[11], 210, 0x1004, 0x1007).barrier = 1;
       },
       1, 1, 3},
      {"store data not queued",
       [](PartialChecksTest& t, model::inst&) {
         t.way(3);
         t.l1->SRQ[4].in_sdq = 0;
       },
       0, 1},
      {"store data in state 2",
       [](PartialChecksTest& t, model::inst&) {
         t.way(3);
         t.l1->SRQ[4].in_sdq = 2;
       },
       1, 1, 3},
      {"a store entry taken this cycle",
       [](PartialChecksTest& t, model::inst&) {
         t.way(3);
         // The stamp must lie strictly before the current cycle; the next case, one cycle earlier,
         // is accepted.
         t.l1->SRQ[4].tstamp = fx_test::kIssue;
       },
       0, 1},
      {"a store entry taken last cycle",
       [](PartialChecksTest& t, model::inst&) {
         t.way(3);
         t.l1->SRQ[4].tstamp = fx_test::kIssue - 1;
       },
       1, 1, 3},
      {"an invalid way", [](PartialChecksTest& t, model::inst&) { t.way(3).valid = 2; }, 0, 1},
      {"the line in the set of the load's address, not of its xaddr_a",
       [](PartialChecksTest& t, model::inst&) {
         // Tag and state are right and only the set is wrong, which proves that the look-up goes
         // by xaddr_a.
         model::Dir4_tag& d = t.l1->dir[(0x1000 >> 7) % kSets][0];
         d.tag = 0x1000 >> 7;
         d.valid = d.tstamp = 1;
       },
       0, 1},
      {"inf_DL1 takes way 0", [](PartialChecksTest& t, model::inst&) { t.st->inf_DL1 = 1; }, 1, 1, 0},
      {"a lwarx never finds its line in the L1",
       [](PartialChecksTest& t, model::inst& op) {
         t.st->inf_DL1 = 1;
         // The line is offered both by inf_DL1 and by a real way, and the lwarx takes neither.
         t.way(0);
         op.lwarx = 1;
       },
       0, 1},
      {"a returned sector five cycles ago", [](PartialChecksTest& t, model::inst&) { t.miss(fx_test::kIssue - 5); },
       1, 1},
      {"a returned sector four cycles ago", [](PartialChecksTest& t, model::inst&) { t.miss(fx_test::kIssue - 4); },
       0, 1},
      {"a sector not returned", [](PartialChecksTest& t, model::inst&) { t.miss(0); }, 0, 1},
      {"a miss entry of a store forward",
       [](PartialChecksTest& t, model::inst&) { t.miss(fx_test::kIssue - 5).store_forward = 1; }, 0, 1},
      {"a miss entry of a store invalidate",
       [](PartialChecksTest& t, model::inst&) { t.miss(fx_test::kIssue - 5).store_invalidate = 1; }, 0, 1},
      {"a lwarx takes a returned sector",
       [](PartialChecksTest& t, model::inst& op) {
         op.lwarx = 1;
         // The bar on lwarx covers only the L1. Five cycles is also the least age at which a
         // returned sector is accepted, as the cases above show with 5 and 4.
         t.miss(fx_test::kIssue - 5);
       },
       1, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    model::inst& op = forward_load();
    // The case changes the finished set-up, so it has to run after forward_load and before the
    // check.
    k.arrange(*this, op);
    EXPECT_EQ(ask(m::fx_unit::check_partial_store_forward_inst, op), k.result);
    EXPECT_EQ(st->LHS[2].count, k.counted);
    EXPECT_EQ(op.repl_slot, k.way);
    EXPECT_EQ(op.load_L1_miss, k.result == 1 ? 2 : 0);
    // The answer is 0 or 1, so it doubles as the expected number of calls and stalls: a refused
    // forward must leave no side effect.
    EXPECT_EQ(fx_test::calls[UnsetTargets].count, k.result);
    EXPECT_EQ(stall(92), k.result);
    EXPECT_EQ(cancels, kFour ? k.result : 0);
  }
}

TEST_F(PartialChecksTest, TheForwardNamesTheWayOrTheMissEntryThatHasTheLine) {
  model::inst& op = forward_load();
  // Both ways hold the line. Way 3 wins by its lower number, not by the order in which the two are
  // filled.
  way(6);
  way(3);
  EXPECT_EQ(ask(m::fx_unit::check_partial_store_forward_inst, op), 1);
  EXPECT_EQ(op.repl_slot, 3);
  EXPECT_EQ(op.x, 1);

  restart();
  model::inst& later = forward_load();
  model::LMQ_tag& e = miss(fx_test::kIssue - 6);
  // The copy differs from entry 2 only in its upper address and sits at a lower index, so a search
  // that ignored tag2 would stop here.
  l1->LMQ[0] = e;
  l1->LMQ[0].tag2 = 9;  // another upper address: passed over
  EXPECT_EQ(ask(m::fx_unit::check_partial_store_forward_inst, later), 1);
  EXPECT_EQ(later.lmq_slot, 2);
  EXPECT_EQ(later.lmq_slot_held.addr, &e);
  // The load's y takes over the cycle in which the sector arrived.
  EXPECT_EQ(later.y, fx_test::kIssue - 6);
  EXPECT_EQ(fx_test::calls[UnsetTargets].cycle, fx_test::kIssue);
  if constexpr (kFour) EXPECT_EQ(cancel_load_miss, 2);  // the copy of the forwarded load
}

// The stores overlapping the load have ids 200, 300 and 250. The answer is slot 7 with id 300,
// neither the first nor the last by index, so age decides.
TEST_F(PartialChecksTest, ALoadFindsTheYoungestOlderStoreOnTheLow12Bits) {
  model::inst& op = load_record();  // 0x1000..0x1007
  entry(l1->SRQ[2], 200, 0x1000, 0x1003);
  entry(l1->SRQ[7], 300, 0x7004, 0x7007);  // overlaps once bits above 11 are ignored
  entry(l1->SRQ[9], 250, 0x1000, 0x1007);
  EXPECT_EQ(ask(m::fx_unit::check_partial_lhs_inst, op), 1);
  EXPECT_EQ(op.j, 7);
  // u and v keep the load's own range after masking: 0x1000 to 0x1007 becomes 0 to 7.
  EXPECT_EQ(op.u, 0);
  EXPECT_EQ(op.v, 7);
}

TEST_F(PartialChecksTest, AStoreFindsTheLowestIndexedYoungerLoad) {
  model::inst& op = load_record();
  // Clearing access turns the record into a store, and the search then goes through the LRQ for
  // younger loads.
  op.access = 0;
  entry(l1->LRQ[1], 450, 0x1000, 0x1007);  // older
  // Slot 3 is taken although the load in slot 5, id 550, is nearer in age to the store's 500: on
  // this side the index decides.
  entry(l1->LRQ[3], 600, 0x3004, 0x3005);
  entry(l1->LRQ[5], 550, 0x1000, 0x1007);
  EXPECT_EQ(ask(m::fx_unit::check_partial_lhs_inst, op), 1);
  EXPECT_EQ(op.j, 3);

  restart();
  model::inst& alone = load_record();
  alone.access = 0;
  // The range and the age would match; only the thread keeps this load out.
  entry(l1->LRQ[3], 600, 0x1000, 0x1007).trace_cpr = 1;
  EXPECT_EQ(ask(m::fx_unit::check_partial_lhs_inst, alone), 0);
}

TEST_F(PartialChecksTest, StoresThatNeverCountForALoad) {
  struct Case {
    const char* name;
    void (*spoil)(model::LRQ_tag&);
  };
  const Case cases[] = {
      {"start 0", [](model::LRQ_tag& s) { s.start = 0; }},
      {"end 0", [](model::LRQ_tag& s) { s.end = 0; }},
      {"a barrier", [](model::LRQ_tag& s) { s.barrier = 1; }},
      {"the load's own age", [](model::LRQ_tag& s) { s.iid = 500; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    model::inst& op = load_record();
    // The spoiling comes after the masked ranges are set. With end cleared, end1 is still 7, so it
    // is the zero in the full field that rules the store out.
    k.spoil(entry(l1->SRQ[4], 300, 0x1000, 0x1007));
    EXPECT_EQ(ask(m::fx_unit::check_partial_lhs_inst, op), 0);
    EXPECT_EQ(ask(m::fx_unit::ld_hold_lhs_inst, op), 1);  // the hold returns at once
  }
}

// The masked load runs from 0xffc to 0x003, with its start above its end. A store ending at 0x003
// lies below 0xffc and is missed, while one masked to 0x000 to 0xfff reaches past both bounds and
// is found.
TEST_F(PartialChecksTest, AnAccessAcrossA4KBoundaryIsComparedAsItsMaskedRangeStands) {
  model::inst& op = load_record();
  op.addr = 0xffc;
  op.addr_end = 0x1003;
  entry(l1->SRQ[4], 300, 0x1000, 0x1003);  // truly overlapping, but 0xffc > 0x003
  EXPECT_EQ(ask(m::fx_unit::check_partial_lhs_inst, op), 0);
  EXPECT_GT(op.u, op.v);
  entry(l1->SRQ[6], 310, 0x2000, 0x2fff);  // masked 0x000..0xfff
  EXPECT_EQ(ask(m::fx_unit::check_partial_lhs_inst, op), 1);
  EXPECT_EQ(op.j, 6);
}

TEST_F(PartialChecksTest, TheHoldComparesTheLow20Or16Bits) {
  // 0x10000 apart: the same low 16 bits, not the same low 20.
  model::inst& op = load_record();
  // On 16 bits 0x11000 becomes 0x1000 and meets the store; on 20 bits it stays 0x11000 and misses
  // it. The same addresses therefore stop the run with four threads and pass otherwise.
  op.addr = 0x11000;
  op.addr_end = 0x11007;
  entry(l1->SRQ[4], 300, 0x1000, 0x1007);
  if constexpr (kFour) {
    // The death test matches only what the child writes to standard error, so dup2 first points
    // standard output there. This happens in the child and leaves the parent's output alone.
    EXPECT_EXIT((dup2(2, 1), sub_call(m::fx_unit::ld_hold_lhs_inst, op)), testing::ExitedWithCode(1),
                "RUNTIME_CODE_ERROR\\) code 15 at line");
  } else {
    EXPECT_EQ(ask(m::fx_unit::ld_hold_lhs_inst, op), 1);
    EXPECT_EQ(op.u, 0x11000);
    EXPECT_EQ(op.v, 0x11007);
  }
}

TEST_F(PartialChecksTest, AnOverlapAboveTheHoldBitsStopsTheRun) {
  model::inst& op = load_record();
  // The low 16 bits agree as well, so the run stops in both builds and the test needs no branch on
  // the thread count.
  op.addr = 0x101000;  // 0x100000 apart: the same low 20 bits
  op.addr_end = 0x101007;
  entry(l1->SRQ[4], 300, 0x1000, 0x1007);
  EXPECT_EXIT((dup2(2, 1), sub_call(m::fx_unit::ld_hold_lhs_inst, op)), testing::ExitedWithCode(1),
              "RUNTIME_CODE_ERROR\\) code 15 at line");
}

}  // namespace
}  // namespace forward_test
