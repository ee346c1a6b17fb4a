// The dispatch process of an operation, from its start to the manager it
// continues as. The decode pipe, the group log, the admission test, source
// and target mapping, the completion-table entry and the LRQ/SRQ claims are
// stand-ins here; the managers record which one the op reached.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/mailbox_mark.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

using kernel::Ctx;
using kernel::Task;
using model::inst;
namespace m = model::methods;

constexpr int kThreads = CORVANE_THREADS;
constexpr bool kFour = kThreads == 4;

struct Seen {
  int admissions = 0;
  bool shl_hit = false;
  std::vector<std::int64_t> targets;  // the target numbers mapped, in order
  std::vector<std::pair<std::int64_t, std::int64_t>> sources;  // the source numbers mapped and their slots j
  std::map<const void*, std::string> route;
};
Seen seen;

template <int N>
Task<> nothing(Ctx) {
  co_return;
}
Task<bool> admits(Ctx) {
  ++seen.admissions;
  co_return true;
}
Task<bool> shl(Ctx) { co_return seen.shl_hit; }
Task<bool> no_source(Ctx c) {
  seen.sources.emplace_back(c.data<inst>()->reg, c.data<inst>()->j);
  co_return false;
}
Task<> maps_target(Ctx c) {
  seen.targets.push_back(c.data<inst>()->reg);
  co_return;
}
Task<> gets_entry(Ctx c) {
  c.data<inst>()->cmpl_index = 0;
  c.self<model::mapper>()->cur_cmpl_index = 0;
  co_return;
}
template <int N>
Task<> manager(Ctx c) {
  static const char* const names[] = {"fx", "fp", "brcr", "noop"};
  seen.route[c.data<inst>()] = names[N];
  co_await kernel::end_agent();
}

const bool replaced = model::replace_method_for_test<&nothing<0>>(m::ifetch_unit::decode_pipe_inst) &&
                      model::replace_method_for_test<&nothing<1>>(m::mapper::log_grup_properties_inst) &&
                      model::replace_method_for_test<&nothing<2>>(m::mapper::get_load_store_q_inst) &&
                      model::replace_method_for_test<&admits>(m::mapper::test_grup_properties_inst) &&
                      model::replace_method_for_test<&shl>(m::fx_unit::check_shl_hit_inst) &&
                      model::replace_method_for_test<&no_source>(m::mapper::setup_read_dependency_inst) &&
                      model::replace_method_for_test<&maps_target>(m::mapper::setup_write_dependency_inst) &&
                      model::replace_method_for_test<&gets_entry>(m::mapper::allocate_gct_inst) &&
                      model::replace_method_for_test<&manager<0>>(m::mapper::route_fx_ops_inst) &&
                      model::replace_method_for_test<&manager<1>>(m::mapper::route_fp_ops_inst) &&
                      model::replace_method_for_test<&manager<2>>(m::mapper::route_brcr_ops_inst) &&
                      model::replace_method_for_test<&manager<3>>(m::mapper::noop_complete_inst);

constexpr std::int64_t kFixedPoint = 0x40000000;
constexpr std::int64_t kLoadStore = 0x80000000;
constexpr std::int64_t kNone = 999999999;

class DispatchProcessTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    fixture::ModelUnitTest::SetUp();
    seen = Seen{};
    kept_.clear();
    map_ = instance<model::mapper>("MAP");
    st_ = instance<model::stat_>("OUT");
    map_->ifetch_number_of_traces = map_->the_real_number_of_traces = kThreads;
    st_->scroll_end2 = 0;
    run_cycles(3);
  }
  // An op of thread t's group gtag at position n that dispatches in the next
  // cycle; the group record is the thread's first.
  inst* op(std::int64_t id, std::int64_t gtag, std::int64_t n = 0, std::int64_t t = 0) {
    auto* o = start<inst>(m::mapper::in_inst, map_);
    ptr_assign(&kept_.emplace_back(), nullptr, o, header_of(o));
    o->id = id;
    o->gtag = gtag;
    o->op_number = n;
    o->trace = t;
    o->trace_grup = o->trace_grup_ifu = o->trace_grup_vsx = kThreads == 1 ? 0 : t % 2;
    o->etype = kFixedPoint;
    o->expand_seq = 1;
    o->reg_read_A = o->reg_read_B = o->reg_read_C = o->reg_read_D = o->reg_read_E = kNone;
    o->reg_write_A = o->reg_write_B = o->reg_write_C = kNone;
    model::Grup_tag& g = map_->grup[t][0];
    g.ggtag = gtag;
    g.ttrace = t;
    ptr_assign(&o->my_grup, header_of(o), &g, header_of(map_));
    return o;
  }
  std::string route(const inst* o) const { return seen.route.count(o) ? seen.route.at(o) : ""; }

  model::mapper* map_ = nullptr;
  model::stat_* st_ = nullptr;
  std::vector<FatPtr> kept_;
};

TEST_F(DispatchProcessTest, AnOpWithoutAnIdOnlyCountsItsDispatch) {
  inst* o = op(0, 5);
  run_cycles(1);
  EXPECT_EQ(st_->dispatched_tot, 1);
  EXPECT_FALSE(has_agent(o));
  EXPECT_EQ(route(o), "");
  EXPECT_EQ(map_->serializer[0].taken, 0);
  EXPECT_EQ(st_->mail[0].iid, 0);
}

TEST_F(DispatchProcessTest, OnlyTheGroupsLeaderTestsItsGroupAndEveryOpReleasesTheDispatcher) {
  inst* leader = op(10, 5);
  inst* follower = op(11, 5, 1);
  run_cycles(1);
  EXPECT_EQ(seen.admissions, 1);
  EXPECT_EQ(route(leader), "fx");
  EXPECT_EQ(route(follower), "fx");
  EXPECT_EQ(leader->dtag, follower->dtag);
  EXPECT_EQ(st_->DISPATCH[0][0].count, 1);
  EXPECT_EQ(map_->serializer[0].taken, 0);
  EXPECT_EQ(map_->dispatcher_busy[0].taken, 0);
  EXPECT_EQ(st_->mail[0].iid, 10);
  EXPECT_EQ(st_->mail[1].iid, 11);
  EXPECT_EQ(st_->ops, 2);
  EXPECT_EQ(st_->POWER_DSP[2].count, 0);
  run_cycles(1);
  EXPECT_EQ(st_->POWER_DSP[2].count, 1) << "a cycle after the group passed";

  map_->dispatcher_busy[0].taken = 1;  // as a leader of another group would hold it
  inst* late = op(12, 5, 2);
  run_cycles(1);
  EXPECT_EQ(route(late), "fx");
  EXPECT_EQ(map_->dispatcher_busy[0].taken, 0);
}

TEST_F(DispatchProcessTest, APassedGroupIsNotCountedWhenAFlushCoversItsLeaderByTheNextCycle) {
  struct Case {
    std::int64_t flush_id;  // the thread's open flush point after the pass
    int counted;
  };
  for (const Case k : {Case{9, 0}, Case{10, 1}}) {  // ids above the point are flushed
    SCOPED_TRACE(k.flush_id);
    restart();
    op(10, 5);
    run_cycles(1);
    map_->flush[0].on = 1;
    map_->flush[0].id = k.flush_id;
    run_cycles(1);
    EXPECT_EQ(st_->POWER_DSP[2].count, k.counted);
  }
}

TEST_F(DispatchProcessTest, DispatchTagsCountGroupsPerThread) {
  if (kThreads == 1) GTEST_SKIP() << "two threads";
  inst* a = op(10, 5);
  inst* b = op(20, 6);
  inst* other = op(30, 5, 0, 1);
  run_cycles(1);
  inst* c = op(40, 7);
  run_cycles(1);
  EXPECT_EQ(a->dtag, 1);
  EXPECT_EQ(b->dtag, 2);
  EXPECT_EQ(other->dtag, 1);
  EXPECT_EQ(c->dtag, 3);
}

// Group tags are counted per thread: another thread's group of the same tag
// that has just passed its test does not make a leader a member of it, also
// where the last completion-table allocation was the leader's own thread's.
TEST_F(DispatchProcessTest, ALeaderTestsItsGroupBehindAnotherThreadsGroupOfItsTag) {
  if (kThreads == 1) GTEST_SKIP() << "two threads";
  op(30, 5, 0, 1);
  run_cycles(1);
  ASSERT_EQ(seen.admissions, 1);
  map_->prev_trace = 0;
  inst* leader = op(10, 5);
  run_cycles(1);
  EXPECT_EQ(seen.admissions, 2);
  EXPECT_EQ(route(leader), "fx");
}

// A target field naming no register (900 on) is not mapped.
TEST_F(DispatchProcessTest, TheTargetsAreMappedInOrder) {
  inst* o = op(10, 5);
  o->reg_write_A = 3;
  o->reg_write_B = 900;
  o->reg_write_C = 899;
  run_cycles(1);
  EXPECT_EQ(seen.targets, (std::vector<std::int64_t>{3, 899}));
}

// Register numbers from 900 on name no register: such a field is not mapped
// and passes, taking its slot.
TEST_F(DispatchProcessTest, OnlySourcesNamingARegisterAreMapped) {
  inst* o = op(10, 5);
  o->reg_read_A = 5;
  o->reg_read_B = 900;
  o->reg_read_C = 205;
  o->reg_read_D = 899;
  run_cycles(1);
  using Mapped = std::vector<std::pair<std::int64_t, std::int64_t>>;
  EXPECT_EQ(seen.sources, (Mapped{{5, 0}, {205, 1}, {899, 1}}));
}

TEST_F(DispatchProcessTest, AnFpscrOrNonTargetWaitsForAFreeEntryUnlessAFlushEndsTheOp) {
  for (auto& e : map_->fpscr_rename) e.valid = 1;
  inst* o = op(10, 5);
  o->reg_write_B = 500;
  run_cycles(2);
  EXPECT_TRUE(seen.targets.empty());
  EXPECT_EQ(st_->lj_rename_pool, 6) << "the FPSCR pool";
  EXPECT_EQ(o->reg, 0) << "the register of its class while it waits";
  EXPECT_EQ(o->write[1].rename.addr, nullptr);
  map_->fpscr_rename[40].valid = 0;
  run_cycles(1);
  EXPECT_EQ(seen.targets, (std::vector<std::int64_t>{500}));
  EXPECT_EQ(route(o), "fx");

  seen.targets.clear();
  for (auto& e : map_->non_rename) e.valid = 1;
  inst* flushed = op(20, 6);
  flushed->reg_write_A = 601;
  run_cycles(1);
  EXPECT_EQ(st_->lj_rename_pool, 7) << "the NON pool";
  map_->flush[0].on = 1;
  map_->flush[0].id = 15;
  run_cycles(1);
  EXPECT_FALSE(has_agent(flushed));
  EXPECT_TRUE(seen.targets.empty());
  EXPECT_EQ(map_->serializer[0].taken, 0);
  EXPECT_EQ(map_->lj_rename, 0);
}

// A target whose rail is empty (an earlier target of the group, or another
// thread's group, took it) and whose pool has no free entry waits for either.
TEST_F(DispatchProcessTest, ATargetOnAnEmptyRailWaitsForTheRailOrAFreeEntry) {
  // CR: an entry frees; XER: the rail is refilled.
  const auto waits = [this](std::int64_t reg, std::int64_t pool_code, auto& rails, auto& pool, bool free_an_entry) {
    SCOPED_TRACE(reg);
    for (auto& rail : rails) rail.s_index = 1000;
    for (auto& e : pool) e.valid = 1;
    inst* o = op(10, 5);
    o->reg_write_A = reg;
    run_cycles(2);
    EXPECT_TRUE(seen.targets.empty());
    EXPECT_EQ(st_->lj_rename_pool, pool_code);
    EXPECT_EQ(o->reg, reg % 100) << "the register of its class while it waits";
    if (free_an_entry)
      pool[3].valid = 0;
    else
      rails[0].s_index = 7;
    run_cycles(1);
    EXPECT_EQ(seen.targets, (std::vector<std::int64_t>{reg}));
    EXPECT_EQ(route(o), "fx");
  };
  waits(202, 3, map_->cr, map_->cr_rename, true);
  SetUp();
  waits(401, 5, map_->xer, map_->xer_rename, false);
}

TEST_F(DispatchProcessTest, WithEveryMailboxInUseTheRunStops) {
  for (auto& box : st_->mail) box.iid = 1;
  op(10, 5);
  std::fflush(stdout);
  EXPECT_EXIT((dup2(STDERR_FILENO, STDOUT_FILENO), run_cycles(1)), testing::ExitedWithCode(1),
              " ran out of mailboxes time");
}

TEST_F(DispatchProcessTest, EachOpTakesTheLowestFreeMailboxAfterFreesInAnyOrder) {
  inst* first = op(10, 5);
  inst* second = op(11, 5, 1);
  op(12, 5, 2);
  inst* fourth = op(13, 5, 3);
  run_cycles(1);
  model::free_mailbox(*fourth);
  model::free_mailbox(*second);
  model::free_mailbox(*first);
  struct Take {
    std::int64_t id, box;
  };
  const Take takes[] = {{20, 0}, {21, 1}, {22, 3}, {23, 4}};  // box 2 stays busy
  for (const Take& k : takes) {
    SCOPED_TRACE(k.id);
    inst* o = op(k.id, 6 + k.id);
    run_cycles(1);
    EXPECT_EQ(o->mailbox.addr, &st_->mail[k.box]);
    EXPECT_EQ(st_->mail[k.box].iid, k.id);
  }
}

TEST_F(DispatchProcessTest, TheMailboxMarkIsKeptForOneTableAndLoweredByAnyBoxBelowIt) {
  using model::MailboxMark;
  model::stat_* other = kept_record<model::stat_>();
  EXPECT_EQ(MailboxMark::start(*st_), 0u) << "no box taken in this table yet";
  MailboxMark::took(*st_, 6);
  EXPECT_EQ(MailboxMark::start(*st_), 7u);
  EXPECT_EQ(MailboxMark::start(*other), 0u);
  MailboxMark::freed(&st_->mail[8]);
  EXPECT_EQ(MailboxMark::start(*st_), 7u);
  MailboxMark::freed(&st_->mail[7]);
  EXPECT_EQ(MailboxMark::start(*st_), 7u);
  MailboxMark::freed(&st_->mail[6]);
  EXPECT_EQ(MailboxMark::start(*st_), 6u);
  MailboxMark::took(*st_, 2047);
  EXPECT_EQ(MailboxMark::start(*st_), 2048u) << "past the last box";
  MailboxMark::freed(&st_->mail[0]);
  EXPECT_EQ(MailboxMark::start(*st_), 0u);
  MailboxMark::took(*st_, 6);
  const std::uintptr_t below = reinterpret_cast<std::uintptr_t>(st_->mail) - sizeof(model::Mail_tag);
  MailboxMark::freed(reinterpret_cast<const void*>(below));  // a box of another object just below the table
  EXPECT_EQ(MailboxMark::start(*st_), 0u) << "from box 0";
  MailboxMark::took(*other, 0);
  EXPECT_EQ(MailboxMark::start(*st_), 0u) << "the mark moved to the other table";
  EXPECT_EQ(MailboxMark::start(*other), 1u);
}

TEST_F(DispatchProcessTest, AStoreThatHitsTheShlTableWithoutATargetWritesItsFirstSource) {
  if (kFour) GTEST_SKIP() << "no store-hit-load check at dispatch with four threads";
  struct Case {
    bool hit;
    std::int64_t target, expected;
  };
  const Case cases[] = {{true, kNone, 7}, {true, 9, 9}, {false, kNone, kNone}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.hit);
    SetUp();
    seen.shl_hit = k.hit;
    inst* o = op(10, 5);
    o->etype = kLoadStore;
    o->really_a_storagen = 1;
    o->reg_read_A = 7;
    o->reg_write_A = k.target;
    run_cycles(1);
    EXPECT_EQ(o->reg_write_A, k.expected);
  }
}

// The store records of the store-hit-load checks: each address part claims
// the ring's next record; a data part takes its thread's youngest claim of
// the cycle, and without one claims nothing.
TEST_F(DispatchProcessTest, AddressPartsClaimTheNextStoreRecordAndDataPartsTheirThreadsYoungestClaim) {
  const std::int64_t now = static_cast<std::int64_t>(this->now());  // the cycle the group dispatches in
  map_->issue_srq_index = 31;                                         // the ring wraps after the first claim
  map_->issue_srq[5] = {.iid = 90, .agen_iid = 99, .ttrace = 0, .tstamp = now - 1};  // an older cycle's claim
  map_->issue_srq[6] = {.iid = 91, .agen_iid = 98, .ttrace = 1, .tstamp = now};      // another thread's
  map_->issue_srq[0].type = 1;  // kept by an address claim
  inst* first = op(10, 5);
  inst* second = op(11, 5, 1);
  inst* data = op(12, 5, 2);
  first->uses_a_srq = second->uses_a_srq = 1;
  first->addr = 0x1000;
  first->addr_end = 0x1008;
  data->access = 2;
  data->reg_read_A = 105;  // a floating-point data source
  run_cycles(1);
  EXPECT_EQ(first->issue_srq_held.addr, &map_->issue_srq[31]);
  EXPECT_EQ(map_->issue_srq[31].agen_iid, 10);
  EXPECT_EQ(map_->issue_srq[31].aaddr, 0x1000);
  EXPECT_EQ(map_->issue_srq[31].aaddr_end, 0x1008);
  EXPECT_EQ(second->issue_srq_held.addr, &map_->issue_srq[0]);
  EXPECT_EQ(map_->issue_srq_index, 1);
  EXPECT_EQ(data->issue_srq_held.addr, &map_->issue_srq[0]);
  const model::Issue_srq_tag& r = map_->issue_srq[0];
  EXPECT_EQ(r.iid, 12);
  EXPECT_EQ(r.agen_iid, 11);
  EXPECT_EQ(r.tstamp, now);
  EXPECT_EQ(r.type, 1);
  EXPECT_EQ(map_->issue_srq[5].iid, 90);
  EXPECT_EQ(map_->issue_srq[6].iid, 91);

  inst* alone = op(20, 6);  // a store-data op whose thread claimed nothing this cycle
  alone->access = 2;
  run_cycles(1);
  EXPECT_EQ(alone->issue_srq_held.addr, nullptr);
  EXPECT_EQ(map_->issue_srq_index, 1);
}

// A larx stamps its dispatch cycle and becomes its thread's reservation; a
// store conditional, or the address part of one, carries that larx's id.
TEST_F(DispatchProcessTest, AStoreConditionalCarriesTheIdOfItsThreadsLastLarx) {
  const std::int64_t now = static_cast<std::int64_t>(this->now());
  st_->lwarx_stwcx[0].lwarx_id_at_dispatch = 3;
  inst* larx = op(10, 5);
  larx->lwarx = 2;
  inst* other = op(11, 5, 1);
  other->lwarx = 3;  // neither a larx nor a store conditional
  run_cycles(1);
  EXPECT_EQ(larx->lwarx_dispatch_time, now);
  EXPECT_EQ(other->lwarx_dispatch_time, 0);
  EXPECT_EQ(st_->lwarx_stwcx[0].lwarx_id_at_dispatch, 10);

  inst* wide = op(20, 6);
  wide->lwarx = 4;  // the other larx form
  inst* stcx = op(21, 6, 1);
  stcx->lwarx = 5;
  inst* agen = op(22, 6, 2);
  agen->store_agen_for_stwcx = 1;
  run_cycles(1);
  EXPECT_EQ(wide->lwarx_dispatch_time, now + 1);
  EXPECT_EQ(stcx->lwarx_dispatch_time, 20);
  EXPECT_EQ(agen->lwarx_dispatch_time, 20);
  if (kThreads > 1) EXPECT_EQ(st_->lwarx_stwcx[1].lwarx_id_at_dispatch, 0) << "each thread its own";
}

TEST_F(DispatchProcessTest, ANoOpCompletesWithoutAQueue) {
  inst* o = op(10, 5);
  o->noop = 1;
  run_cycles(1);
  EXPECT_EQ(route(o), "noop");
  EXPECT_EQ(map_->serializer[0].taken, 0);
}

TEST_F(DispatchProcessTest, EachClassContinuesAsItsManager) {
  struct Case {
    const char* what;
    std::int64_t etype, access, br_type, vmx_type;
    const char* route;
    std::int64_t codes, read_from_unit, fxu;
  };
  const Case cases[] = {
      {"an add", kFixedPoint, 0, 0, 0, "fx", 100, 1, 1},
      {"fixed-point store data", kFixedPoint, 2, 0, 0, "fx", 100, 1, 1},
      {"a load", kLoadStore, 1, 0, 0, "fx", 200, 0, 0},
      {"a store address", kLoadStore, 0, 0, 0, "fx", 200, 0, 0},
      {"a floating-point op", 0x20000000, 0, 0, 0, "fp", 300, 2, 0},
      {"a floating-point load", 0x20000000, 1, 0, 0, "fx", 200, 0, 0},
      {"a CR logical", 0x10000000, 0, 0, 0, "brcr", 600, 4, 0},
      {"a vector op", 0x01000000, 0, 0, 4, "fp", 400, 9, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    inst* o = op(10, 5);
    o->etype = k.etype;
    o->access = k.access;
    o->br_type = k.br_type;
    o->vmx_type = k.vmx_type;
    run_cycles(1);
    EXPECT_EQ(route(o), k.route);
    EXPECT_EQ(o->cmpl_r, k.codes);
    EXPECT_EQ(map_->cmpl[0].finished[0].base_r, k.codes);
    EXPECT_EQ(o->read_from_unit, k.read_from_unit);
    EXPECT_EQ(o->fxu, k.fxu);
  }
}

TEST_F(DispatchProcessTest, ABranchOfTheFixedPointClassStops) {
  inst* o = op(10, 5);
  o->br_type = 2;
  std::fflush(stdout);
  EXPECT_EXIT((dup2(STDERR_FILENO, STDOUT_FILENO), run_cycles(1)), testing::ExitedWithCode(1), " fxu op a branch\\? ");
}

// An op held at the taken serializer counts each held cycle; a flush of its
// own thread that covers it ends it there, one of another thread does not.
TEST_F(DispatchProcessTest, AHeldOpEndsByItsOwnThreadsFlushOnly) {
  const std::int64_t t = kThreads - 1;
  struct Case {
    std::int64_t flushed_thread;
    bool ends;
  };
  std::vector<Case> cases = {{t, true}};
  if (kThreads > 1) cases.push_back({0, false});
  for (const Case k : cases) {
    SCOPED_TRACE(k.flushed_thread);
    restart();
    for (model::Dispatcher_busy_tag& e : map_->serializer) e.taken = 1;
    inst* held = op(10, 5, 0, t);
    run_cycles(3);
    ASSERT_TRUE(has_agent(held));
    const std::int64_t cycles = held->dispatch_held;
    EXPECT_GE(cycles, 2);
    map_->flush[k.flushed_thread].on = 1;
    map_->flush[k.flushed_thread].id = 5;
    run_cycles(1);
    EXPECT_EQ(has_agent(held), !k.ends);
    if (!k.ends) EXPECT_EQ(held->dispatch_held, cycles + 1);
    EXPECT_EQ(seen.admissions, 0);
  }
}

TEST_F(DispatchProcessTest, AFlushedLeaderHoldsTheSerializerAndAFollowerEnds) {
  map_->flush[0].on = 1;
  map_->flush[0].id = 5;
  inst* leader = op(10, 5);
  inst* follower = op(11, 5, 1);
  run_cycles(1);
  EXPECT_EQ(map_->serializer[0].taken, 1);
  EXPECT_TRUE(has_agent(leader));
  EXPECT_FALSE(has_agent(follower));
  run_cycles(4);
  EXPECT_EQ(map_->serializer[0].taken, 0);
  EXPECT_FALSE(has_agent(leader));
}

}  // namespace
