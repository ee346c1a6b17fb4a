// The issue-time hold of a load rejected for a load-hit-store: which older
// entries of its thread keep it in its issue wait.
#include "tests/model/lsu/forwarding/forward_fixture.hpp"

namespace forward_test {
namespace {

// Puts the hold question to the model directly by a sub-call, without sending the load through the
// forwarding pipe.
class IssueHoldTest : public ForwardTest {
 protected:
  // The load was rejected on the store in SRQ slot 4 (id 300, covering the
  // load, data not queued) with the reject cause.
  model::inst& rejected_load(std::int64_t rejected_other) {
    model::inst& op = load_record();
    op.rejected_other = rejected_other;
    // Left as it is, this store holds a load with cause 1, so a case that expects no hold must
    // first change it or have another store judged in its place.
    model::LRQ_tag& hit = store(4, 300, 0x1000, 0x100f);
    ptr_assign(&op.cmp_slot_hit, header_of(&op), &hit, header_of(l1));
    return op;
  }
  bool held(model::inst& op) {
    sub_call(m::fx_unit::check_shl_issue_inst, op);
    return fx_test::probe_result == 1;
  }
};

TEST_F(IssueHoldTest, TheHoldFollowsTheEntriesInTheLoadsWay) {
  constexpr std::int64_t kSet = (0x1000 >> 7) % std::extent_v<decltype(model::L1Dcache::dir)>;
  struct Case {
    const char* name;
    std::int64_t rejected_other;
    // The cases are lambdas without captures, so they reach the test through this reference. Only
    // public members can be used that way, which is why the store helper is public.
    void (*arrange)(IssueHoldTest&, model::inst&);
    bool held;
  };
  const Case cases[] = {
      {"a touch behind a barrier", 1,
       [](IssueHoldTest& t, model::inst& op) {
         op.dcbt = 4;
         // Takes the hit store out of the question, so that only the barrier in slot 8 can still
         // hold the load.
         t.l1->SRQ[4].post_pipe = 1;
         // Id 100 is older than the load's 500, and the range does not touch the load: the barrier
         // holds by age, not by address.
         t.store(8, 100, 0x9000, 0x9007).barrier = 2;
       },
       true},
      {"a plain load behind a barrier", 1,
       [](IssueHoldTest& t, model::inst&) {
         t.l1->SRQ[4].post_pipe = 1;
         t.store(8, 100, 0x9000, 0x9007).barrier = 2;
       },
       false},
      {"a dcbz of another group", 1,
       [](IssueHoldTest& t, model::inst&) {
         model::LRQ_tag& z = t.store(8, 100, 0x9000, 0x907f);
         z.dcbzx = 1;
         z.gtag = 41;
       },
       true},
      {"a dcbz of the own group becomes the judged store", 1,
       [](IssueHoldTest& t, model::inst&) {
         // Slot 4 alone would hold the load. The dcbz shares the load's group 40, takes over as
         // the store to judge, and being out of the pipe it lets the load go.
         model::LRQ_tag& z = t.store(8, 100, 0x9000, 0x907f);
         z.dcbzx = 1;
         z.gtag = 40;
         z.post_pipe = 1;
         t.map->cmpl[3].sub_gid[2].gid = 40;
       },
       false},
      {"a pending store-conditional of the set", 1,
       [](IssueHoldTest& t, model::inst&) {
         t.l1->SRQ[4].post_pipe = 1;
         model::LRQ_tag& s = t.store(8, 100, 0x9000, 0x9007);
         s.stwcx_pending = 1;
         s.cache_index = kSet;
       },
       true},
      {"a pending store-conditional of another set", 1,
       [](IssueHoldTest& t, model::inst&) {
         t.l1->SRQ[4].post_pipe = 1;
         model::LRQ_tag& s = t.store(8, 100, 0x9000, 0x9007);
         s.stwcx_pending = 1;
         // One set away is enough to release the load; the store is otherwise the same as in the
         // case before.
         s.cache_index = kSet + 1;
       },
       false},
      {"the hit store out of the pipe", 1, [](IssueHoldTest& t, model::inst&) { t.l1->SRQ[4].post_pipe = 1; },
       false},
      {"the hit store's data not ready", 1, [](IssueHoldTest&, model::inst&) {}, true},
      {"the hit store's data ready", 1,
       [](IssueHoldTest& t, model::inst&) {
         // Both the queued mark and an earlier cycle stamp are given, so the data counts as ready.
         t.l1->SRQ[4].in_sdq = 1;
         t.l1->SRQ[4].tstamp = 1;
       },
       false},
      {"contained, rejected for containment", 2, [](IssueHoldTest&, model::inst&) {}, false},
      {"not contained, rejected for containment", 2,
       [](IssueHoldTest& t, model::inst&) { t.l1->SRQ[4].end = 0x1003; }, true},
      {"not contained, rejected for data", 1, [](IssueHoldTest& t, model::inst&) { t.l1->SRQ[4].end = 0x1003; },
       false},
      {"the hit store of another thread", 1, [](IssueHoldTest& t, model::inst&) { t.l1->SRQ[4].trace_cpr = 1; },
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    // The load and its hit store are built first because the cases alter them. Cutting the store's
    // end to 0x1003 leaves bytes 0x1004 to 0x1007 uncovered, which holds a load with cause 2 but
    // releases one with cause 1.
    model::inst& op = rejected_load(k.rejected_other);
    k.arrange(*this, op);
    EXPECT_EQ(held(op), k.held);
  }
}

TEST_F(IssueHoldTest, TheZeroingStoreFoundBecomesTheLoadsHitStore) {
  model::inst& op = rejected_load(1);
  model::LRQ_tag& z = store(8, 100, 0x1000, 0x107f);
  z.dcbzx = 1;
  z.gtag = 40;
  // The group is matched here through sub_gid[0], while the table uses sub_gid[2] of the same GCT
  // entry.
  map->cmpl[3].sub_gid[0].gid = 40;
  z.in_sdq = 1;  // the dcbz's data ready: it is judged in place of slot 4
  z.tstamp = 1;
  EXPECT_FALSE(held(op));
  EXPECT_EQ(op.cmp_slot_hit.addr, &l1->SRQ[8]);
  // The overlap search and the hit pointer part ways: slot 4 (id 300) is younger than the dcbz (id
  // 100) and stays in j, while the pointer moves to slot 8.
  EXPECT_EQ(op.j, 4);  // the youngest overlapping store
}

TEST_F(IssueHoldTest, APrefetchIsNeverHeldForAZeroingStore) {
  model::inst& op = rejected_load(1);
  op.prefetch = 1;
  // With the hit store out of the pipe, the dcbz of group 41 is the one entry left that could hold
  // the load.
  l1->SRQ[4].post_pipe = 1;
  model::LRQ_tag& z = store(8, 100, 0x9000, 0x907f);
  z.dcbzx = 1;
  z.gtag = 41;
  EXPECT_FALSE(held(op));
}

}  // namespace
}  // namespace forward_test
