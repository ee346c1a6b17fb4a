// The branch target address cache of a thread, which nothing in the model
// starts: its lookup at the stage step (the cycles it skips, a hit without
// confidence, the redirect target), the ideal lookup, the update's screen, and
// the write procedure with its random blocking and its replacement.
#include <gmock/gmock.h>

#include "model/front/branch/btac.hpp"
#include "tests/model/front/branch/branch_fixture.hpp"

namespace branch_test {
namespace {

using testing::ExitedWithCode;
using testing::HasSubstr;

constexpr std::int64_t kFetch = 0x12c01000;  // set (kFetch >> 2) & 63 = 0
constexpr std::int64_t kTag = (kFetch >> 2) & 0x3ffff;
constexpr std::int64_t kEntryTarget = 0xfff2340;
constexpr std::int64_t kRedirect = 0x12ff2340;  // bits 22 and up of the fetch address

kernel::Task<> write_probe(kernel::Ctx c) { co_await kernel::call<&model::branch::write_btac>(c.object); }

class Btac : public BranchTest {
 protected:
  // The cycle rings start at 0, which marks cycle 0: the tests run later.
  void SetUp() override {
    BranchTest::SetUp();
    run_cycles(10);
  }

  // The group at the stage step in the next cycle, on path 2 (looked up by
  // its own address), its first instruction a taken branch to the redirect.
  Decode_buf_save0_tag& staged(std::int64_t origin = 0) {
    ifu->stager_count = 33;
    Decode_buf_save0_tag& g = group(3, kFetch, 0);
    g.stager_valid_time = last_cycle() + 1;
    g.used = 1;
    g.path = 2;
    g.origin = origin;
    branch(g, 0, 2, 1, kRedirect);
    return g;
  }
  model::Btac_tag& way(int w) { return ifu->btac[0][w]; }
  void entry(int w, std::int64_t ctr) { way(w) = {kTag, kEntryTarget, 7, 0, 0, ctr, 2, 0}; }
  void predict() { sub_call(m::ifetch_unit::btac_predict_ctrl, ifu, record<model::ctrl>()); }

  // One write attempt of set 0 in the mode, as the update would make it, by a
  // branch in slot 3 with the redirect flag y; it ends in the next cycle.
  model::inst* write(std::int64_t mode, std::int64_t tag, std::int64_t path = 0, std::int64_t y = 0) {
    static const bool registered = kernel::register_method<&write_probe>(
        model::ifetch_unit::kTypeId, "btac_write_probe", model::inst::kTypeId, 1);
    (void)registered;
    auto* b = record<model::inst>();
    b->id = 200;
    b->a = 0;
    b->b = tag;
    b->c = mode;
    b->target_addr = 0x5550;
    b->val1 = 3;
    b->y = y;
    b->my_BIQ.path = path;
    T_inject(b, ifu, &kernel::MethodOf<&write_probe>::entry, 1.0);
    run_cycles(2);
    return b;
  }
};

TEST_F(Btac, AHitRedirectsFetchToTheEntrysTargetUnderTheFetchAddressesHighBits) {
  Decode_buf_save0_tag& g = staged();
  entry(1, 1);
  predict();
  EXPECT_EQ(ifu->btac_correct, 1);
  EXPECT_EQ(ifu->fetch_state, 2);
  EXPECT_EQ(ifu->stage_state, 1);
  EXPECT_EQ(ifu->resolve_addr, kRedirect);
  EXPECT_EQ(ifu->bht_specs.resolve_addr, kRedirect);
  EXPECT_EQ(g.btac_trgt_addr, kRedirect);
  EXPECT_EQ(g.btac_tag_h, kTag);
  EXPECT_EQ(g.btac_index_h, 0);
  EXPECT_EQ(g.btac_redirect, 100);  // the id of the branch that goes there
  EXPECT_EQ(ifu->pending_BTAC_branch_id, 101);
  EXPECT_EQ(ifu->pending_BTAC_ifetch_count, 33);
}

TEST_F(Btac, AHitWithoutConfidenceOrAnotherPathDoesNotRedirect) {
  struct Case {
    const char* name;
    std::int64_t ctr, path;
    std::int64_t correct;
  };
  for (const Case& k : {Case{"no confidence", 0, 2, 0}, Case{"another path", 1, 1, 0}}) {
    SCOPED_TRACE(k.name);
    restart();
    staged();
    entry(0, k.ctr);
    way(0).path = k.path;
    ifu->btac_correct = 1;
    predict();
    EXPECT_NE(ifu->fetch_state, 2);
    EXPECT_EQ(ifu->btac_correct, k.path == 2 ? 0 : 1);
    // A tag-only hit keeps its target.
    EXPECT_EQ(ifu->btac_previous_tgt, k.path == 2 ? 0 : kEntryTarget);
  }
}

TEST_F(Btac, TheLookupSkipsACycleOfAWriteAndForARestartedGroupTheCyclesAfterOne) {
  struct Case {
    const char* name;
    std::int64_t origin, write_ago, redirect_ago;  // -1: none
    bool predicts;
  };
  const Case cases[] = {{"nothing recent", 0, -1, -1, true},   {"a write this cycle", 0, 0, -1, false},
                        {"origin 2, write 2 ago", 2, 2, -1, false}, {"origin 3, write 3 ago", 3, 3, -1, false},
                        {"origin 2, redirect 2 ago", 2, -1, 2, false}, {"origin 2, write 4 ago", 2, 4, -1, true},
                        {"origin 0, write 2 ago", 0, 2, -1, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    staged(k.origin);
    entry(0, 1);
    const std::int64_t t = last_cycle() + 1;
    if (k.write_ago >= 0) ifu->btac_write[(t - k.write_ago) % 10].xt = t - k.write_ago;
    if (k.redirect_ago >= 0) ifu->btac_redirect_record[(t - k.redirect_ago) % 10].xt = t - k.redirect_ago;
    predict();
    EXPECT_EQ(ifu->fetch_state == 2, k.predicts);
  }
}

TEST_F(Btac, TheIdealLookupRedirectsAtTheFirstTakenBranchWithAnImmediateTargetThatDoesNotLink) {
  Decode_buf_save0_tag& g = staged();
  branch(g, 0, 6, 1, 0x7300);  // to the count register, with the chosen branch's target
  branch(g, 1, 2, 1, 0x7100).branch_and_link = 1;
  branch(g, 2, 3, 0, 0x7200);  // not taken
  branch(g, 3, 3, 1, 0x7300);
  ptr_assign(&ifu->btac_decode_buf, header_of(ifu), &g, header_of(ifu));
  sub_call(m::ifetch_unit::btac_predicts_perf_ctrl, ifu, record<model::ctrl>());
  EXPECT_EQ(ifu->resolve_addr, 0x7300);
  EXPECT_EQ(g.btac_br_pos, 3);
  // The group names the chosen branch; the pending id comes from the first
  // taken branch to the target, as in the table's own redirect.
  EXPECT_EQ(g.btac_redirect, 103);
  EXPECT_EQ(ifu->pending_BTAC_branch_id, 101);
}

TEST_F(Btac, TheUpdateEndsForAnIneligibleBranchAndStopsTheRunForAnEligibleOne) {
  struct Case {
    const char* name;
    void (*set)(model::inst&);
  };
  const Case ineligible[] = {
      {"to the count register", [](model::inst& b) { b.br_type = 6; }},
      {"links", [](model::inst& b) { b.branch_and_link = 1; }},
      {"wrong path", [](model::inst& b) { b.id = 800000001; }},
      {"target in another 4 MB", [](model::inst& b) { b.iaddr = 0x400000; }},
  };
  auto eligible = [this] {
    model::My_BIQ_tag& e = ifu->BIQ[5];
    e.ifar_address = kTag;
    e.target_addr = 0x2000;
    auto* b = record<model::inst>();
    b->id = 100;
    b->btag = 5;
    b->br_type = 3;
    b->iaddr = 0x1000;
    return b;
  };
  for (const Case& k : ineligible) {
    SCOPED_TRACE(k.name);
    model::inst* b = eligible();
    k.set(*b);
    EXPECT_EQ(sub_call(m::ifetch_unit::update_btac_inst, ifu, b), 1);
    EXPECT_EQ(b->a, 0);
    EXPECT_EQ(b->my_BIQ.ifar_address, kTag);
  }
  model::inst* b = eligible();
  EXPECT_EXIT(
      {
        dup2(2, 1);
        sub_call(m::ifetch_unit::update_btac_inst, ifu, b);
      },
      ExitedWithCode(1), HasSubstr("(RUNTIME_CODE_ERROR) code 15 at line"));
}

TEST_F(Btac, AWriteAtTheEndOfTheRandomCountIsDroppedAndBlocksTheNextOneToSevenCycles) {
  ifu->btac_random_count = 0;
  write(1, kTag);
  const std::int64_t t = last_cycle() - 1;  // the attempt's cycle
  EXPECT_EQ(ifu->btac_write_killed, 1);
  EXPECT_EQ(way(0).ifar_address, 0);
  EXPECT_EQ(way(1).ifar_address, 0);
  EXPECT_LT(ifu->btac_random_count, 8);
  std::int64_t blocked = 0;
  while (blocked < 9 && ifu->btac_write_kill[(t + blocked + 1) % 10].xt == t + blocked + 1) ++blocked;
  EXPECT_GE(blocked, 1);
  EXPECT_LE(blocked, 7);
  // An attempt in a blocked cycle is dropped too, without counting.
  ifu->btac_random_count = 4;
  ifu->btac_write_kill[(last_cycle() + 1) % 10].xt = last_cycle() + 1;
  write(1, kTag);
  EXPECT_EQ(ifu->btac_random_count, 4);
  EXPECT_EQ(way(1).ifar_address, 0);
}

TEST_F(Btac, AnInstallReplacesTheOldestWayWayOneOnATieAndWayZeroOnPathTwo) {
  struct Case {
    const char* name;
    std::int64_t set_t0, set_t1, path;
    int victim;
  };
  const Case cases[] = {{"way 0 older", 3, 5, 0, 0}, {"way 1 older", 5, 3, 0, 1}, {"a tie", 5, 5, 0, 1},
                        {"path 2", 5, 3, 2, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    way(0) = {1, 0, 0, k.set_t0, 0, 1, 0, 0};
    way(1) = {2, 0, 0, k.set_t1, 0, 1, 0, 0};
    write(1, kTag, k.path);
    const model::Btac_tag& v = way(k.victim);
    EXPECT_EQ(v.ifar_address, kTag);
    EXPECT_EQ(v.trgt_address, 0x5550);
    EXPECT_EQ(v.iid, 200);
    EXPECT_EQ(v.set_t, last_cycle());
    EXPECT_EQ(v.path, k.path);
    EXPECT_EQ(v.br_pos, 3);
    EXPECT_EQ(v.ctr, 1);
    EXPECT_EQ(way(1 - k.victim).ifar_address, 1 - k.victim + 1);
    EXPECT_EQ(ifu->btac_write[last_cycle() % 10].xt, last_cycle());
  }
}

TEST_F(Btac, AnInstallHitRetargetsOrConfirmsItsEntryAndAWeakeningLowersTheFirstConfidentWay) {
  way(1) = {kTag, 0x5550, 0, 0, 0, 0, 0, 0};
  write(1, kTag);
  EXPECT_EQ(way(1).ctr, 1);  // the same target: confidence from 0 to 1
  EXPECT_EQ(way(1).iid, 200);
  way(1).trgt_address = 0x6660;
  way(1).ctr = 3;
  write(1, kTag);
  EXPECT_EQ(way(1).trgt_address, 0x5550);
  EXPECT_EQ(way(1).ctr, 1);
  write(0, kTag);
  EXPECT_EQ(way(1).ctr, 0);
  EXPECT_EQ(way(0).ifar_address, 0);  // never installed
  // A branch whose redirect flag is 2 clears its entry's confidence.
  way(1).ctr = 2;
  write(1, kTag, 0, 2);
  EXPECT_EQ(way(1).ctr, 0);
  EXPECT_EQ(way(1).trgt_address, 0x5550);
}

}  // namespace
}  // namespace branch_test
