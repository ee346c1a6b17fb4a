// The readiness scan: which entries are probed, how ready operations are
// counted, the back-to-back marks, the VSX streaks and the port phase.
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/meta/structure_catalog.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/fx_taken.hpp"
#include "model/mapper/issue/issue_words.hpp"
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

using kernel::Ctx;

constexpr bool kFour = CORVANE_THREADS == 4;

// The probes answer by the id of the loaded entry.
std::set<std::int64_t> fx_ready, fx_to_ls, fp_ready;
std::vector<std::int64_t> probed, fp_probed;
std::vector<const void*> first_sources;  // the first source's address each probe read
std::vector<const void*> last_sources;   // and the fifth source's
std::function<void()> on_probe;  // what the first probe of a scan does to the queue

bool fx_ready_probe(Ctx c) {
  const std::int64_t id = c.data<model::inst>()->id;
  probed.push_back(id);
  first_sources.push_back(c.data<model::inst>()->read[0].rename.addr);
  last_sources.push_back(c.data<model::inst>()->read[4].rename.addr);
  if (on_probe) std::exchange(on_probe, nullptr)();
  return fx_ready.count(id) != 0;
}
bool fx_to_ls_probe(Ctx c) { return fx_to_ls.count(c.data<model::inst>()->id) != 0; }
bool fp_ready_probe(Ctx c) {
  const std::int64_t id = c.data<model::inst>()->id;
  fp_probed.push_back(id);
  return fp_ready.count(id) != 0;
}

const bool replaced = model::replace_method_for_test<&fx_ready_probe>(m::mapper::test_fx_ready_inst) &&
                      model::replace_method_for_test<&fx_to_ls_probe>(m::mapper::test_fx_issue_2_ls_inst) &&
                      model::replace_method_for_test<&fp_ready_probe>(m::mapper::test_fp_ready_inst);

class ReadyScan : public IssueTest {
 protected:
  void SetUp() override {
    IssueTest::SetUp();
    fx_ready.clear();
    fx_to_ls.clear();
    fp_ready.clear();
    probed.clear();
    first_sources.clear();
    last_sources.clear();
    fp_probed.clear();
    on_probe = nullptr;
  }

  // A waiting FX/LS entry of half z at position p, dispatched at cycle 0.
  model::Fx_slot_tag& put(int z, int p, std::int64_t id, std::int64_t side, std::int64_t quad) {
    model::Fx_slot_tag& e = fx_entry(*map, z, p);
    e.iid = id;
    e.side = side;
    e.slot = quad;
    model::Mail_tag& box = out->mail[id % 2048];
    box.go = 2;
    ptr_assign(&e.exec, header_of(map), &box, header_of(out));
    model::issue::rebuild_fx_taken(*map);  // an entry written by hand
    return e;
  }

  model::Fp_slot_tag& put_fp(int p, std::int64_t id, std::int64_t side) {
    model::Fp_slot_tag& f = map->fp_slot[p];
    f.iid = id;
    f.side = side;
    return f;
  }

  model::inst* scan(std::int64_t cycle) {
    return run_on_op(m::mapper::check_fx_ready_inst, cycle, [](model::inst&) {});
  }
};

TEST_F(ReadyScan, WithEmptyQueuesEveryCountIsZeroAndEveryPortUnassigned) {
  for (auto* ports : {map->issue_unit_control_lsu, map->issue_unit_control_fxu, map->issue_unit_control_fpu})
    for (int u = 0; u < 4; ++u) ports[u] = {1, 1, 1, 1};
  map->fxu_issue_ready[2].count = 4;
  out->issue_debug = 2;
  out->scroll_begin2 = 0;
  testing::internal::CaptureStderr();
  scan(10);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(map->fxu_issue_ready[2].count, 0);
  const model::Issue_unit_control_lsu_tag expected = kFour ? model::Issue_unit_control_lsu_tag{1, 1, 1, 1}
                                                           : model::Issue_unit_control_lsu_tag{5, 0, 0, 0};
  for (auto* ports : {map->issue_unit_control_lsu, map->issue_unit_control_fxu, map->issue_unit_control_fpu})
    for (int u = 0; u < 4; ++u) EXPECT_EQ(ports[u].type, expected.type) << u;
  EXPECT_EQ(err.find("control_fpu[3] type 5 slot 0 scan 0 tr 0 at 10.000000\n") != std::string::npos, !kFour) << err;
  EXPECT_NE(err.find("VSX COUNTS at 10.000000;"), std::string::npos);
}

// Every row of every ready-count table is cleared, whichever rows last
// cycle wrote: a full table, a table with one row written, a row whose
// count is zero but whose bypass field is not. With the stores' baseline
// build and, on a host with 32-byte vector stores, their wide build.
TEST_F(ReadyScan, EveryRowOfTheReadyTablesIsClearedWhateverItHeld) {
  struct Table {
    void* start;
    std::size_t size;
  };
  const Table tables[] = {
      {map->fx_issue_ready, sizeof map->fx_issue_ready}, {map->fx_issue_ready_ls, sizeof map->fx_issue_ready_ls},
      {map->fx_issue_ready_any, sizeof map->fx_issue_ready_any},
      {map->fx_issue_ready_sim, sizeof map->fx_issue_ready_sim},
      {map->fx_issue_ready_com, sizeof map->fx_issue_ready_com},
      {map->load_issue_ready, sizeof map->load_issue_ready},
      {map->lu_load_issue_ready, sizeof map->lu_load_issue_ready},
      {map->store_issue_ready, sizeof map->store_issue_ready},
      {map->fxu_issue_ready, sizeof map->fxu_issue_ready}, {map->fxls_issue_ready, sizeof map->fxls_issue_ready},
      {map->fp_issue_ready, sizeof map->fp_issue_ready}, {map->lsu_issue_ready, sizeof map->lsu_issue_ready},
      {map->lsu_issue_ready_tr, sizeof map->lsu_issue_ready_tr},
      {map->fxu_issue_ready_tr, sizeof map->fxu_issue_ready_tr},
      {map->fxlsu_issue_ready_tr, sizeof map->fxlsu_issue_ready_tr},
      {map->fpu_issue_ready_tr, sizeof map->fpu_issue_ready_tr},
      {map->vsx_short_ready, sizeof map->vsx_short_ready},
  };
  const auto all_zero = [&tables] {
    for (const Table& t : tables) {
      const auto* bytes = static_cast<const unsigned char*>(t.start);
      for (std::size_t k = 0; k < t.size; ++k)
        if (bytes[k] != 0) return false;
    }
    return true;
  };
  for (const bool wide : {false, true}) {
    if (wide && !host_has_wide_stores()) continue;
    SCOPED_TRACE(wide ? "wide" : "baseline");
    wide_record_writers = wide;
    const std::int64_t cycle = wide ? 20 : 10;
    for (const Table& t : tables) std::memset(t.start, 0x5a, t.size);
    scan(cycle);
    EXPECT_TRUE(all_zero());
    map->lsu_issue_ready[7][7].count = 1;
    map->fpu_issue_ready_tr[3][1].count = 2;
    map->fxls_issue_ready[6].bypass = 1;
    scan(cycle + 1);
    EXPECT_TRUE(all_zero());
  }
  wide_record_writers = host_has_wide_stores();
}

// The dispatch-bypass blocks' marks are set by the four-thread core's
// early-issue test alone, and each census clears them there; the other builds
// never set one and leave the marks to the stores of 0 that write them.
TEST_F(ReadyScan, TheCensusClearsTheDispatchBypassMarksWhereTheyAreSet) {
  for (auto* ring : {map->block_dsp_3_fx, map->block_dsp_3_fp, map->block_dsp_3_ls}) {
    ring[0][0].seen = 1;
    ring[3][9].seen = 1;
  }
  scan(10);
  const std::int64_t left = kFour ? 0 : 1;
  for (auto* ring : {map->block_dsp_3_fx, map->block_dsp_3_fp, map->block_dsp_3_ls}) {
    EXPECT_EQ(ring[0][0].seen, left);
    EXPECT_EQ(ring[3][9].seen, left);
  }
}

TEST_F(ReadyScan, OnlyWaitingEntriesAtLeastFiveCyclesOldAreProbed) {
  put(0, 111, 7, 0, 0).tstamp = 100;
  put(0, 50, 8, 0, 0);
  out->mail[8].go = 5;
  put(1, 3, 9, 0, 0).iid = 999999998;
  model::inst* scratch = scan(104);
  EXPECT_TRUE(probed.empty());
  EXPECT_EQ(scratch->id, 7);  // copied, not probed
  scan(105);
  EXPECT_EQ(probed, (std::vector<std::int64_t>{7}));
}

TEST_F(ReadyScan, ReadyFixedPointOpsCountBySimpleClassAndByTheLoadStoreProbe) {
  for (std::int64_t id = 1; id <= 3; ++id) {
    model::Fx_slot_tag& e = put(1, 100 + static_cast<int>(id), id, 1, 1);
    e.simple_op = id - 1;
    e.trace_iss = 1;
    fx_ready.insert(id);
  }
  fx_to_ls.insert(2);
  scan(20);
  EXPECT_EQ(map->fx_issue_ready[1].count, 3);
  EXPECT_EQ(map->fx_issue_ready_any[1].count, 4);  // simple_op 1 counts twice
  EXPECT_EQ(map->fx_issue_ready_com[1].count, 1);
  EXPECT_EQ(map->fx_issue_ready_sim[1].count, 1);
  EXPECT_EQ(map->fxu_issue_ready[1].count, 3);
  EXPECT_EQ(map->fxu_issue_ready_tr[1][1].count, 3);
  EXPECT_EQ(map->fxls_issue_ready[1].count, 1);
  EXPECT_EQ(map->fx_issue_ready_ls[1].count, 1);
}

TEST_F(ReadyScan, LoadStoreOpsCountByAccessOrByEtypeBits) {
  struct Case {
    std::int64_t use_lsu_only;
    int half;
    std::int64_t access, etype, issue_flag;
    std::int64_t loads, lu_loads, stores;
  };
  const Case cases[] = {
      {0, 0, 1, 0x101000, 0, 1, 0, 0},
      {0, 0, 0, 0, 0, 0, 0, 1},
      {2, 0, 1, 0x101000, 0, 1, 0, 1},
      {2, 0, 0, 0x100, 0, 0, 1, 0},
      {0, 1, 2, 0, 0x200, kFour ? 0 : 1, 0, kFour ? 1 : 0},  // half 1 with bit 9
  };
  std::int64_t cycle = 20;
  for (const Case& k : cases) {
    fx_entry(*map, 0, 10) = fx_entry(*map, 1, 10) = {};
    model::Fx_slot_tag& e = put(k.half, 10, 5, 2, 3);
    e.access_fx = k.access;
    e.etype = k.etype;
    e.issue_flag = k.issue_flag;
    fx_ready = {5};
    out->use_lsu_only = k.use_lsu_only;
    scan(++cycle);
    EXPECT_EQ(map->load_issue_ready[3].count, k.loads) << cycle;
    EXPECT_EQ(map->lu_load_issue_ready[3].count, k.lu_loads) << cycle;
    EXPECT_EQ(map->store_issue_ready[3].count, k.stores) << cycle;
    EXPECT_EQ(map->lsu_issue_ready[3][2].count, 1) << cycle;
    EXPECT_EQ(map->fx_issue_ready[2].count, 0) << cycle;
  }
}

TEST_F(ReadyScan, AnAccessTheLoadStoreRulesDoNotKnowIsARuntimeError) {
  put(0, 10, 5, 0, 0).access_fx = 2;
  fx_ready = {5};
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        scan(20);
      },
      testing::ExitedWithCode(1), "code 15 at line 48019");
}

TEST_F(ReadyScan, StartedOnAnotherObjectTheScanStopsAtItsOwnLine) {
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        start<model::inst>(m::mapper::check_fx_ready_inst, out);
        run_cycles(1);
      },
      testing::ExitedWithCode(1), "code 17 at line 47817");
}

TEST_F(ReadyScan, TwoReadyFixedPointOpsOfASidePairMarkTheNextCycles) {
  struct Case {
    std::int64_t side_a, side_b;
    bool pair_marked, side_marked;
  };
  // Four threads mark per side: two on side 0 mark, one each on 0 and 1 do not.
  const Case cases[] = {{0, 1, !kFour, false}, {0, 2, false, false}, {0, 0, !kFour, kFour}};
  std::int64_t cycle = 40;
  for (const Case& k : cases) {
    for (auto& row : map->block_fx_b2b)
      for (auto& e : row) e.xtime = 0;
    put(1, 1, 1, k.side_a, 0);
    put(1, 2, 2, k.side_b, 0);
    fx_ready = {1, 2};
    const std::int64_t c = ++cycle;
    scan(c);
    const bool marked = map->block_fx_b2b[0][(c + 1) % 4].xtime == c + 1;
    EXPECT_EQ(marked, k.pair_marked || k.side_marked) << k.side_a << k.side_b;
    EXPECT_EQ(map->block_fx_b2b[0][(c + 2) % 4].xtime == c + 2, k.pair_marked) << k.side_a << k.side_b;
  }
}

TEST_F(ReadyScan, ReadyFpEntriesCountBySlotAndThreadAndVsxStreaksGrowPerCycle) {
  put_fp(100, 999999998, 1);  // released: not probed
  model::Fp_slot_tag& store = put_fp(90, 4, 2);
  store.access = 2;
  fp_ready = {4};
  for (std::int64_t c = 31; c <= 33; ++c) scan(c);
  EXPECT_EQ(fp_probed, (std::vector<std::int64_t>{4, 4, 4}));
  EXPECT_EQ(map->uthrottle_vs_inq, kFour ? 0 : 1);  // 32 divides 31 + 1
  EXPECT_EQ(map->fp_issue_ready[0].count, 1);
  EXPECT_EQ(map->fpu_issue_ready_tr[2][0].count, 1);
  EXPECT_EQ(map->vsx_short_ready[1].count, 1);
  EXPECT_EQ(map->vsx_long_issue[1].short_ready, 3);
  fp_ready.clear();
  scan(34);
  EXPECT_EQ(map->vsx_long_issue[1].short_ready, 0);
}

// The FP/VSX places are probed from the top down, both ends and neighbours
// included.
TEST_F(ReadyScan, FxPlacesAreProbedFromTheTopDownToPlaceZeroHalfZeroFirst) {
  for (const int p : {111, 110, 64, 63, 57, 56, 1, 0}) put(0, p, 1000 + p, 0, 0);
  for (const int p : {111, 0}) put(1, p, 1200 + p, 0, 0);
  scan(40);
  EXPECT_EQ(probed, (std::vector<std::int64_t>{1111, 1110, 1064, 1063, 1057, 1056, 1001, 1000, 1311, 1200}));
  fx_entry(*map, 0, 111) = {};
  fx_entry(*map, 0, 0) = {};
  fx_entry(*map, 1, 111) = {};
  probed.clear();
  scan(41);
  EXPECT_EQ(probed, (std::vector<std::int64_t>{1110, 1064, 1063, 1057, 1056, 1001, 1200}));
}

// An entry that a probe empties or releases before the walk reaches it is
// not probed, in either half.
TEST_F(ReadyScan, AnEntryEmptiedOrReleasedByAnEarlierProbeIsNotProbed) {
  put(0, 100, 1, 0, 0);
  put(0, 50, 2, 0, 0);
  put(0, 40, 3, 0, 0);
  put(1, 80, 4, 0, 0);
  put(1, 70, 5, 0, 0);
  on_probe = [this] {
    fx_entry(*map, 0, 50).iid = 0;
    fx_entry(*map, 1, 80).iid = model::issue::kReleased;
  };
  scan(40);
  EXPECT_EQ(probed, (std::vector<std::int64_t>{1, 3, 5}));
}

TEST_F(ReadyScan, FpPlacesAreProbedFromTheTopDownToPlaceZero) {
  for (const int p : {111, 110, 64, 63, 57, 56, 16, 15, 1, 0}) put_fp(p, 1000 + p, 0);
  scan(40);
  EXPECT_EQ(fp_probed, (std::vector<std::int64_t>{1111, 1110, 1064, 1063, 1057, 1056, 1016, 1015, 1001, 1000}));
  map->fp_slot[111] = {};
  map->fp_slot[0] = {};
  fp_probed.clear();
  scan(41);
  EXPECT_EQ(fp_probed, (std::vector<std::int64_t>{1110, 1064, 1063, 1057, 1056, 1016, 1015, 1001}));
}

// Only probed FP/VSX entries are probed on a copy, but the scratch leaves
// the scan as a copy of the place visited last, probed or not: an issued
// entry, one too young for a probe, a probed one.
TEST_F(ReadyScan, TheScratchLeavesTheFpScanAsACopyOfThePlaceVisitedLast) {
  struct Case {
    const char* what;
    std::int64_t exec, age;  // age: the scan's cycle less the dispatch cycle
    bool probed;
  };
  const Case cases[] = {{"issued", 1, 20, false}, {"too young", 0, 4, false}, {"probed", 0, 5, true}};
  std::int64_t cycle = 40;
  for (const Case& k : cases) {
    model::Fp_slot_tag& first = put_fp(100, 7, 0);
    ptr_assign(&first.read[0].rename, header_of(map), &out->mail[1], header_of(out));
    model::Fp_slot_tag& last = put_fp(20, 8, 1);
    last.exec = k.exec;
    last.tstamp = cycle - k.age;
    fp_probed.clear();
    const model::inst* scratch = scan(cycle);
    const std::vector<std::int64_t> expected = k.probed ? std::vector<std::int64_t>{7, 8} : std::vector<std::int64_t>{7};
    EXPECT_EQ(fp_probed, expected) << k.what;
    EXPECT_EQ(scratch->id, 8) << k.what;
    EXPECT_EQ(scratch->cycle_dispatched, cycle - k.age) << k.what;
    EXPECT_EQ(scratch->read[0].rename.addr, nullptr) << k.what;
    ++cycle;
  }
}

// The FX/LS probes copy only the fields a probe reads, and the sources'
// addresses uncounted; the scratch still leaves the scan as a whole copy of
// the entry copied last, probed or too young for a probe, with its pointers
// counted where they point. A passed entry below it (not waiting) leaves it
// alone.
TEST_F(ReadyScan, TheScratchLeavesTheFxScanAsAWholeCopyOfTheEntryCopiedLast) {
  struct Case {
    const char* what;
    std::int64_t age;  // the scan's cycle less the dispatch cycle
    bool probed;
  };
  const Case cases[] = {{"too young", 4, false}, {"probed", 5, true}};
  std::int64_t cycle = 40;
  for (const Case& k : cases) {
    model::Fx_slot_tag& first = put(0, 100, 7, 0, 0);
    first.older_iid = 70;
    first.ready_time = 700;
    ptr_assign(&first.issue_srq_held, header_of(map), &out->mail[1], header_of(out));
    ptr_assign(&first.read[0].rename, header_of(map), &out->mail[3], header_of(out));
    ptr_assign(&first.read[1].rename, header_of(map), &out->mail[4], header_of(out));
    model::Fx_slot_tag& last = put(1, 20, 8, 1, 1);
    last.older_iid = 80;
    last.number_in_group = 3;
    last.ready_time = 800;
    last.tstamp = cycle - k.age;
    last.read[0].inst_wid = 44;
    ptr_assign(&last.issue_srq_held, header_of(map), &l1d->LMQ[2], header_of(l1d));
    ptr_assign(&last.read[0].rename, header_of(map), &l1d->LMQ[4], header_of(l1d));
    put(1, 10, 9, 1, 1);
    out->mail[9].go = 5;
    probed.clear();
    first_sources.clear();
    const std::int32_t out_refs = header_of(out)->refcount, l1d_refs = header_of(l1d)->refcount;
    const model::inst* scratch = scan(cycle);
    const std::vector<std::int64_t> expected = k.probed ? std::vector<std::int64_t>{7, 8} : std::vector<std::int64_t>{7};
    EXPECT_EQ(probed, expected) << k.what;
    EXPECT_EQ(first_sources[0], &out->mail[3]) << k.what;
    if (k.probed) EXPECT_EQ(first_sources[1], &l1d->LMQ[4]) << k.what;
    EXPECT_EQ(scratch->id, 8) << k.what;
    EXPECT_EQ(scratch->older_id, 80) << k.what;
    EXPECT_EQ(scratch->number_in_group, 3) << k.what;
    EXPECT_EQ(scratch->start_wait_time, 800) << k.what;
    EXPECT_EQ(scratch->issue_srq_held.addr, &l1d->LMQ[2]) << k.what;
    EXPECT_EQ(scratch->read[0].rename.addr, &l1d->LMQ[4]) << k.what;
    EXPECT_EQ(scratch->read[0].rename.hdr, header_of(l1d)) << k.what;
    EXPECT_EQ(scratch->read[0].inst_wid, 44) << k.what;
    EXPECT_EQ(scratch->read[1].rename.addr, nullptr) << k.what;
    EXPECT_EQ(scratch->read[1].rename.hdr, nullptr) << k.what;
    EXPECT_EQ(header_of(out)->refcount, out_refs) << k.what;
    EXPECT_EQ(header_of(l1d)->refcount, l1d_refs + 2) << k.what;
    ++cycle;
  }
}

// A whole probe reads every source of its own entry, though the probes copy
// the later sources only for a probe that reads past the first: after an
// entry with five sources, one with a single source and a source-less one.
TEST_F(ReadyScan, EachWholeProbeReadsTheLaterSourcesOfItsOwnEntry) {
  model::Fx_slot_tag& five = put(0, 100, 7, 0, 0);
  for (int k = 0; k < 5; ++k) ptr_assign(&five.read[k].rename, header_of(map), &out->mail[k], header_of(out));
  model::Fx_slot_tag& one = put(0, 50, 8, 0, 0);
  ptr_assign(&one.read[0].rename, header_of(map), &out->mail[6], header_of(out));
  put(0, 20, 9, 0, 0);
  scan(40);
  EXPECT_EQ(probed, (std::vector<std::int64_t>{7, 8, 9}));
  EXPECT_EQ(first_sources, (std::vector<const void*>{&out->mail[0], &out->mail[6], nullptr}));
  EXPECT_EQ(last_sources, (std::vector<const void*>{&out->mail[4], nullptr, nullptr}));
}

// The phase's setters run in their order, the first that assigns a port
// deciding: an even LSU takes the store port before the load port, an odd
// LSU its load-only port, and the FXU and FPU their quads.
TEST_F(ReadyScan, ThePortPhaseRunsEachUnitsSettersInOrder) {
  if (kFour) GTEST_SKIP() << "no port phase with four threads";
  put(0, 10, 5, 0, 0).access_fx = 0;
  put(0, 11, 6, 0, 0).access_fx = 1;
  put(1, 12, 7, 3, 3);
  put_fp(20, 8, 2).slot = 2;
  fx_ready = {5, 6, 7};
  fp_ready = {8};
  out->use_lsu_only = 0;
  scan(50);
  struct Row {
    const model::Issue_unit_control_lsu_tag& port;
    std::int64_t type, slot, scan;
  };
  const Row rows[] = {
      {map->issue_unit_control_lsu[0], 0, 0, 0}, {map->issue_unit_control_lsu[1], 1, 0, 0},
      {map->issue_unit_control_lsu[2], 5, 0, 0}, {map->issue_unit_control_fxu[2], 0, 3, 0},
      {map->issue_unit_control_fxu[3], 5, 0, 0}, {map->issue_unit_control_fpu[2], 0, 2, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.port.type, r.type) << &r - rows;
    EXPECT_EQ(r.port.slot, r.slot) << &r - rows;
    EXPECT_EQ(r.port.scan, r.scan) << &r - rows;
  }
}

TEST_F(ReadyScan, ABlockedUnitKeepsItsResetAndOddFixedPointUnitsNeverIssue) {
  if (kFour) GTEST_SKIP() << "no port phase with four threads";
  put(0, 10, 5, 0, 0);
  put(0, 11, 6, 2, 2);
  put(1, 12, 7, 0, 0);
  put(1, 13, 8, 1, 1);
  fx_ready = {5, 6, 7, 8};
  map->block_lsu[0][50].xtime = 50;
  scan(50);
  EXPECT_EQ(map->issue_unit_control_lsu[0].type, 5);
  EXPECT_EQ(map->issue_unit_control_lsu[2].type, 0);  // the store port of quad 2
  EXPECT_EQ(map->issue_unit_control_lsu[2].slot, 2);
  EXPECT_EQ(map->issue_unit_control_fxu[0].type, 0);
  EXPECT_EQ(map->issue_unit_control_fxu[1].type, 5);
}

// Each count of a ready operation, alone in the census, gives the units
// whose setters read it their port: a kind of unit is idle only where no
// scan counted for it.
TEST_F(ReadyScan, AReadyOperationAloneSetsThePortOfEachKindThatReadsItsCount) {
  if (kFour) GTEST_SKIP() << "no port phase with four threads";
  using Ports = model::Issue_unit_control_lsu_tag(model::mapper::*)[8];
  struct Case {
    const char* name;
    int fx_half;  // -1: an FP entry
    bool to_ls;
    Ports ports;
    std::int64_t type;
  };
  const Case cases[] = {
      {"load-store", 0, false, &model::mapper::issue_unit_control_lsu, 0},
      {"fixed-point", 1, false, &model::mapper::issue_unit_control_fxu, 0},
      {"fixed-point to the load-store units", 1, true, &model::mapper::issue_unit_control_lsu, 2},
      {"floating-point", -1, false, &model::mapper::issue_unit_control_fpu, 0},
  };
  std::int64_t cycle = 50;
  for (const Case& k : cases) {
    SetUp();
    out->use_lsu_only = 0;
    if (k.fx_half >= 0) {
      put(k.fx_half, 10, 5, 2, 2).access_fx = 0;
      fx_ready = {5};
      if (k.to_ls) fx_to_ls = {5};
    } else {
      put_fp(20, 8, 2).slot = 2;
      fp_ready = {8};
    }
    scan(cycle += 10);
    const model::Issue_unit_control_lsu_tag& port = (map->*k.ports)[2];
    EXPECT_EQ(port.type, k.type) << k.name;
    EXPECT_EQ(port.slot, 2) << k.name;
  }
}

// Whatever kinds of unit are idle, the phase leaves the ports and the
// scratch as with every setter run (the debug lines on run them all): the
// scratch's a and b as the last unit that runs setters leaves them, its quad
// pair, from the FPUs back to the LSUs, blocked units passed over; with every
// unit blocked, as the scans left them.
TEST_F(ReadyScan, IdleKindsLeaveThePortsAndTheScratchAsTheirSettersWould) {
  if (kFour) GTEST_SKIP() << "no port phase with four threads";
  struct Blocks {
    int lsu, fxu, fpu;  // unit bits
    std::int64_t a, b;  // with nothing ready
  };
  const Blocks blocks[] = {
      {0, 0, 0, 2, 3},                   // FPU 2
      {0, 0, 0b0100, 0, 1},              // FPU 0
      {0, 0, 0b0101, 2, 3},              // FXU 2
      {0, 0b0100, 0b0101, 0, 1},         // FXU 0
      {0, 0b0101, 0b0101, 2, 3},         // LSU 3
      {0b1000, 0b0101, 0b0101, 2, 3},    // LSU 2
      {0b1100, 0b0101, 0b0101, 0, 1},    // LSU 1
      {0b1110, 0b0101, 0b0101, 0, 1},    // LSU 0
      {0b1111, 0b0101, 0b0101, 77, 78},  // none
  };
  enum class Ready { None, LoadStore, FixedPoint, FloatingPoint };
  struct State {
    std::int64_t a, b, myside;
    std::vector<std::int64_t> ports;
  };
  std::int64_t t = 50;
  const auto run = [&](Ready ready, const Blocks& k, bool lines) {
    SetUp();
    t += 10;
    for (int u = 0; u < 4; ++u) {
      map->block_lsu[u][t % 256].xtime = (k.lsu >> u & 1) != 0 ? t : 0;
      map->block_fxu[u][t % 256].xtime = (k.fxu >> u & 1) != 0 ? t : 0;
      map->block_fpu[u][t % 256].xtime = (k.fpu >> u & 1) != 0 ? t : 0;
    }
    out->use_lsu_only = 0;
    if (ready == Ready::LoadStore || ready == Ready::FixedPoint) {
      put(ready == Ready::LoadStore ? 0 : 1, 10, 5, 1, 1).access_fx = 1;
      fx_ready = {5};
    } else if (ready == Ready::FloatingPoint) {
      put_fp(20, 8, 1).slot = 1;
      fp_ready = {8};
    }
    out->issue_debug = lines ? 2 : 0;
    out->scroll_begin2 = 0;
    testing::internal::CaptureStderr();
    reach(t);
    const model::inst* op = start_on_op(m::mapper::check_fx_ready_inst, [](model::inst& s) {
      s.a = 77;
      s.b = 78;
    });
    run_cycles(1);
    testing::internal::GetCapturedStderr();
    State state{op->a, op->b, op->myside, {}};
    for (auto* ports : {map->issue_unit_control_lsu, map->issue_unit_control_fxu, map->issue_unit_control_fpu})
      for (int u = 0; u < 4; ++u) state.ports.insert(state.ports.end(), {ports[u].type, ports[u].slot, ports[u].scan});
    return state;
  };
  for (const Ready ready : {Ready::None, Ready::LoadStore, Ready::FixedPoint, Ready::FloatingPoint}) {
    for (const Blocks& k : blocks) {
      const int row = static_cast<int>(&k - blocks);
      const State idle = run(ready, k, false), all = run(ready, k, true);
      EXPECT_EQ(idle.a, all.a) << row << " ready " << static_cast<int>(ready);
      EXPECT_EQ(idle.b, all.b) << row << " ready " << static_cast<int>(ready);
      EXPECT_EQ(idle.myside, all.myside) << row << " ready " << static_cast<int>(ready);
      EXPECT_EQ(idle.ports, all.ports) << row << " ready " << static_cast<int>(ready);
      if (ready != Ready::None) continue;
      EXPECT_EQ(idle.a, k.a) << row;
      EXPECT_EQ(idle.b, k.b) << row;
      EXPECT_EQ(idle.myside, 3) << row;
      std::vector<std::int64_t> reset;  // type 5, slot and scan 0
      for (int p = 0; p < 12; ++p) reset.insert(reset.end(), {5, 0, 0});
      EXPECT_EQ(idle.ports, reset) << row;
    }
  }
}

}  // namespace
}  // namespace issue_test
