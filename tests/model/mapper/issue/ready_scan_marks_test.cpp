// The readiness census with its built probes: the back-to-back mark that the
// probes failing on an unwritten source leave, taken once for the last of
// them that the rule concerns, and the next-to-complete lock, under which
// the load-store half's probes run as the whole issue test.
#include <cstdint>
#include <vector>

#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/fx_taken.hpp"
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

// A waiting entry, of the fixed-point half unless said, whose only source is
// an unwritten result.
struct Waiter {
  int position;     // in its half; the census probes the highest first
  bool concerned;   // the source is a fixed-point result, which the rule concerns
  bool marks;       // the rule marks the source (the producer asks for no back-to-back issue)
  int half = 1;
};

// A source of a waiting fixed-point entry: whether the back-to-back rule
// concerns it (a fixed-point result) and marks it.
struct RuleSource {
  bool concerned;
  bool marks;
};

// A waiting fixed-point entry whose unwritten source comes behind a source
// written long ago (settled), so that its probe fails past that source.
struct SettledWaiter {
  int position;
  RuleSource settled;
  RuleSource unwritten;
};

class CensusMarks : public IssueTest {
 protected:
  void put(const Waiter& w, std::int64_t id) {
    model::Rename_entry_tag& r = map->gpr_rename[0][w.position];
    r.wid = 50;
    r.valid = 1;
    r.raw_reg = 2;
    r.written_from_unit = w.concerned ? 1 : 0;
    r.no_b2b = w.marks ? 1 : 0;
    model::Fx_slot_tag& e = fx_entry(*map, w.half, w.position);
    e.iid = id;
    e.read_from_unit = 1;
    e.read[0].inst_wid = 50;
    ptr_assign(&e.read[0].rename, header_of(map), &r, header_of(map));
    model::Mail_tag& box = out->mail[id];
    box.go = 2;
    ptr_assign(&e.exec, header_of(map), &box, header_of(out));
  }

  // The entry of `put` with a source written in cycle 5 before its unwritten
  // one, whose register is the next.
  void put(const SettledWaiter& w, std::int64_t id) {
    put(Waiter{w.position, w.settled.concerned, w.settled.marks}, id);
    model::Rename_entry_tag& first = map->gpr_rename[0][w.position];
    first.written = 5;
    model::Rename_entry_tag& second = map->gpr_rename[0][w.position + 1];
    second.wid = 51;
    second.valid = 1;
    second.raw_reg = 2;
    second.written_from_unit = w.unwritten.concerned ? 1 : 0;
    second.no_b2b = w.unwritten.marks ? 1 : 0;
    model::Fx_slot_tag& e = fx_entry(*map, 1, w.position);
    e.read[1].inst_wid = 51;
    ptr_assign(&e.read[1].rename, header_of(map), &second, header_of(map));
  }

  // Runs a census over the entries (and any put before) and gives the mark it
  // leaves, the mark 5 before it; the entries are cleared after it.
  template <class Entries>
  std::int64_t census_mark(const Entries& waiters, std::int64_t cycle) {
    std::int64_t id = 1;
    for (const auto& w : waiters) put(w, id++);
    model::issue::rebuild_fx_taken(*map);  // entries written by hand
    map->stopped_fx_b2b = 5;
    run_on_op(m::mapper::check_fx_ready_inst, cycle, [](model::inst&) {});
    for (const auto& w : waiters) {
      model::Fx_slot_tag& e = fx_entry(*map, 1, w.position);
      e.iid = 0;
      e.read[1] = {};
      map->gpr_rename[0][w.position].written = 0;
    }
    model::issue::rebuild_fx_taken(*map);
    return map->stopped_fx_b2b;
  }
};

// The mark the census leaves is the rule's for the last probe it concerns,
// whichever probes the rule marks or clears before it; with none concerned
// the census leaves the mark as it was.
TEST_F(CensusMarks, TheLastProbeTheRuleConcernsLeavesTheMark) {
  struct Case {
    const char* what;
    std::vector<Waiter> waiters;
    std::int64_t mark;
  };
  const Case cases[] = {
      {"the last marks", {{20, true, false}, {10, true, true}}, 1},
      {"the last clears", {{20, true, true}, {10, true, false}}, 0},
      {"the last unconcerned: the one before decides", {{20, true, true}, {10, false, false}}, 1},
      {"one alone", {{10, true, false}}, 0},
      {"none concerned", {{20, false, true}, {10, false, false}}, 5},
  };
  std::int64_t cycle = 40;
  for (const Case& k : cases) {
    std::int64_t id = 1;
    for (const Waiter& w : k.waiters) put(w, id++);
    model::issue::rebuild_fx_taken(*map);  // entries written by hand
    map->stopped_fx_b2b = 5;
    run_on_op(m::mapper::check_fx_ready_inst, cycle++, [](model::inst&) {});
    EXPECT_EQ(map->stopped_fx_b2b, k.mark) << k.what;
    for (const Waiter& w : k.waiters) fx_entry(*map, 1, w.position).iid = 0;
    model::issue::rebuild_fx_taken(*map);
  }
}

// A probe failing past a settled source leaves the rule's mark of the last
// source it visits that the rule concerns, the unwritten or the settled one,
// over any probe before it; one that concerns neither leaves the mark of the
// probe before it.
TEST_F(CensusMarks, AProbePastSettledSourcesLeavesTheMarkOfItsLastConcernedSource) {
  struct Case {
    const char* what;
    std::vector<Waiter> first;            // probed before (higher positions)
    std::vector<SettledWaiter> settled;  // probed after, from the highest
    std::int64_t mark;
  };
  const Case cases[] = {
      {"the unwritten source marks", {}, {{10, {true, false}, {true, true}}}, 1},
      {"the unwritten source clears", {}, {{10, {true, true}, {true, false}}}, 0},
      {"only the settled source concerned: it marks", {{30, true, false}}, {{10, {true, true}, {false, false}}}, 1},
      {"none concerned: the probe before decides", {{30, true, true}}, {{10, {false, false}, {false, false}}}, 1},
      {"a first-source probe after it decides", {{10, true, false}}, {{30, {true, true}, {true, true}}}, 0},
      {"the last of two probes past settled sources decides",
       {},
       {{30, {false, false}, {true, true}}, {10, {true, false}, {false, false}}},
       0},
      {"none concerned anywhere", {}, {{10, {false, true}, {false, true}}}, 5},
  };
  std::int64_t cycle = 40;
  for (const Case& k : cases) {
    for (const Waiter& w : k.first) put(w, 100 + w.position);
    EXPECT_EQ(census_mark(k.settled, cycle++), k.mark) << k.what;
    for (const Waiter& w : k.first) fx_entry(*map, 1, w.position).iid = 0;
  }
}

// A probe whose first source's producer has not written, but which the short
// way leaves undecided (the entry it names is now another writer's), runs
// whole on its own sources, not on the later sources of the probe before it,
// which failed past a settled source: the entry's second slot is empty but
// keeps the writer id of that probe's unwritten second source, so only the
// slot's address tells it apart, and the operation is ready.
TEST_F(CensusMarks, AnUndecidedProbeOfAnUnwrittenFirstSourceRunsOnItsOwnSources) {
  put(SettledWaiter{30, {false, false}, {false, false}}, 1);
  const Waiter taken{10, false, false};
  put(taken, 2);
  model::Fx_slot_tag& e = fx_entry(*map, 1, taken.position);
  e.read[0].inst_wid = 49;  // the source's entry names writer 50
  e.read[1].inst_wid = 51;  // the empty slot's leftover writer id
  model::issue::rebuild_fx_taken(*map);  // entries written by hand
  run_on_op(m::mapper::check_fx_ready_inst, 40, [](model::inst&) {});
  EXPECT_EQ(map->fx_issue_ready[e.side].count, 1);
}

// The next-to-complete lock, held by another thread, fails the load-store
// half's probes before their sources, a failure a probe does not record; the
// fixed-point half's probes and an unlocked census record the unwritten
// source's stall.
TEST_F(CensusMarks, TheLockKeepsTheLoadStoreHalfsSourceFailuresUnrecorded) {
  struct Case {
    const char* what;
    int half;
    std::int64_t locked_gtag;
    std::int64_t stalls;
  };
  const Case cases[] = {
      {"load-store half, no lock", 0, 0, 1},
      {"load-store half, locked", 0, 9, 0},
      {"fixed-point half, locked", 1, 9, 1},
  };
  std::int64_t cycle = 40;
  for (const Case& k : cases) {
    const Waiter w{10, true, false, k.half};
    put(w, 1);
    model::issue::rebuild_fx_taken(*map);  // an entry written by hand
    map->cur_ntc_plz_gtag = k.locked_gtag;
    map->cur_ntc_plz_tr = 1;  // the entry's operation is thread 0's
    std::int64_t& stalls = map->cmpl[0].stall_reason[1].why[7].count;
    stalls = 0;
    run_on_op(m::mapper::check_fx_ready_inst, cycle++, [](model::inst&) {});
    EXPECT_EQ(stalls, k.stalls) << k.what;
    EXPECT_EQ(map->cur_ntc_plz_gtag, k.locked_gtag) << k.what;
    fx_entry(*map, k.half, w.position).iid = 0;
    model::issue::rebuild_fx_taken(*map);
  }
}

}  // namespace
}  // namespace issue_test
