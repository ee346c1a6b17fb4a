// The per-unit issue ports: resets, the pair setters with their priority and
// partner rules, the single-quad setters and the per-thread rotation.
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

// Checks the methods that assign the issue ports. A test sets ready counts and the priority on the
// mapper, resets a unit's port, runs one or more setters through run, and compares the control
// record with an expected Port, the copy that read takes of its four fields. The unit reaches a
// method as the op's myside. A setter passes over a port that already has an owner, so the reset
// has to come before the setters whose choice is being checked.
struct Port {
  std::int64_t type, slot, scan, tr;
  bool operator==(const Port&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Port& p) {
  return out << "{type " << p.type << " slot " << p.slot << " scan " << p.scan << " tr " << p.tr << "}";
}

Port read(const model::Issue_unit_control_lsu_tag& c) { return {c.type, c.slot, c.scan, c.tr}; }

// Type 5 stands for a port without an op. The other three fields must be zero as well, so a
// leftover slot or scan fails the comparison.
constexpr Port kUnassigned{5, 0, 0, 0};

class IssuePorts : public IssueTest {
 protected:
  // Runs the methods in order on unit u, each in a cycle of its own.
  // Returns the record the last method ran on.
  model::inst* run(std::int64_t u, std::initializer_list<model::MethodId> ids) {
    model::inst* op = nullptr;
    // The cycle goes up before each method, so a setter sees what the reset before it wrote. Only
    // the last record is returned, and an empty list would give null.
    for (model::MethodId id : ids) op = run_on_op(id, ++cycle_, [u](model::inst& r) { r.myside = u; });
    return op;
  }
  void reset_lsu(std::int64_t u) { run(u, {m::mapper::reset_issue_lsu_inst}); }

 private:
  std::int64_t cycle_ = 0;
};

TEST_F(IssuePorts, AResetClearsThePortAndTheFirstSetterThatAssignsItWins) {
  // Each field starts away from its reset value, so one that the reset skipped would show.
  map->issue_unit_control_lsu[0] = {2, 3, 1, 1};
  reset_lsu(0);
  EXPECT_EQ(read(map->issue_unit_control_lsu[0]), kUnassigned);
  map->load_issue_ready[0].count = map->load_issue_ready[1].count = 1;
  map->fxls_issue_ready[0].count = map->fxls_issue_ready[1].count = 1;
  map->fxls_priority = 1;
  run(0, {m::mapper::load_issue_lsu_inst, m::mapper::fxls_issue_lsu_inst});
  EXPECT_EQ(read(map->issue_unit_control_lsu[0]), (Port{1, 0, 0, 0}));  // a + 1 - P
}

TEST_F(IssuePorts, PairSettersTakeTheQuadThePriorityPrefersOrTheOtherOne) {
  map->store_issue_ready[0].count = map->store_issue_ready[1].count = 1;
  map->fxls_issue_ready[0].count = map->fxls_issue_ready[1].count = 1;
  map->fxls_priority = 1;
  for (std::int64_t u : {0, 1}) {
    reset_lsu(u);
    run(u, {m::mapper::store_issue_lsu_inst});
    EXPECT_EQ(read(map->issue_unit_control_lsu[u]), (Port{0, 1, 0, 0})) << u;
  }
  // With both quads ready, fxls_issue_lsu goes the opposite way from the store setter: priority 0
  // gives slot 1.
  map->fxls_priority = 0;
  reset_lsu(0);
  run(0, {m::mapper::fxls_issue_lsu_inst});
  EXPECT_EQ(read(map->issue_unit_control_lsu[0]), (Port{2, 1, 1, 0}));

  // lsu_issue_lsu reads side a's column for both quads.
  map->lsu_issue_ready[1][1].count = 1;
  reset_lsu(1);
  run(1, {m::mapper::lsu_issue_lsu_inst});
  EXPECT_EQ(read(map->issue_unit_control_lsu[1]), kUnassigned);
  map->lsu_issue_ready[1][0].count = 1;
  // No reset is needed here, because the try that found nothing left the port unassigned.
  run(1, {m::mapper::lsu_issue_lsu_inst});
  EXPECT_EQ(read(map->issue_unit_control_lsu[1]), (Port{3, 1, 0, 0}));
}

TEST_F(IssuePorts, TheLoadPortServesTheQuadThePriorityDoesNotPrefer) {
  struct Case {
    bool la, lb, lu;
    std::int64_t priority;
    Port expected;
  };
  // The favoured quad is 3 - priority. With loads in both quads it is taken outright: priority 0
  // gives slot 3. With a load in one quad only, that quad must be the favoured one and lu must be
  // set too, so row four gets slot 2 while row five, the same without lu, gets nothing.
  const Case cases[] = {
      {true, true, false, 0, {1, 3, 0, 0}},  {true, true, false, 1, {1, 2, 0, 0}},
      {true, false, true, 0, kUnassigned},   {true, false, true, 1, {1, 2, 0, 0}},
      {true, false, false, 1, kUnassigned},  {false, true, true, 0, {1, 3, 0, 0}},
      {false, true, true, 1, kUnassigned},   {false, false, true, 0, kUnassigned},
  };
  for (const Case& k : cases) {
    // All three counts are rewritten for each row, so no ready op carries over from the row
    // before.
    map->load_issue_ready[2].count = k.la;
    map->load_issue_ready[3].count = k.lb;
    map->lu_load_issue_ready[3].count = k.lu;
    map->fxls_priority = k.priority;
    reset_lsu(2);
    run(2, {m::mapper::load_issue_lsu_inst});
    EXPECT_EQ(read(map->issue_unit_control_lsu[2]), k.expected)
        << k.la << k.lb << k.lu << " priority " << k.priority;
  }
}

TEST_F(IssuePorts, TheLoadOnlyUnitLeavesFixedPointOpsToItsPartnerUnlessBothQuadsHaveThem) {
  map->fxls_issue_ready[1].count = 1;
  // The partner's port is written by hand as already holding type 2, so the single ready op in
  // quad 1 is left to it.
  map->issue_unit_control_lsu[0].type = 2;
  reset_lsu(1);
  run(1, {m::mapper::fxls_issue_lu_inst});
  EXPECT_EQ(read(map->issue_unit_control_lsu[1]), kUnassigned);
  map->fxls_issue_ready[0].count = 1;
  map->fxls_priority = 0;
  run(1, {m::mapper::fxls_issue_lu_inst});
  EXPECT_EQ(read(map->issue_unit_control_lsu[1]), (Port{2, 0, 1, 0}));
}

TEST_F(IssuePorts, SingleQuadSettersOfTheDwynModel) {
  map->lsu_issue_ready[5][5].count = 1;
  map->fxls_issue_ready[5].count = 1;
  reset_lsu(5);
  run(5, {m::mapper::issue_lsu_dwyn_inst});
  // The two setters number the slot differently for unit 5: this one gives 1, the fxls one below
  // gives 5.
  EXPECT_EQ(read(map->issue_unit_control_lsu[5]), (Port{3, 1, 0, 0}));
  reset_lsu(5);
  run(5, {m::mapper::fxls_issue_lsu_dwyn_inst});
  EXPECT_EQ(read(map->issue_unit_control_lsu[5]), (Port{2, 5, 1, 0}));
  run(3, {m::mapper::reset_issue_fxu_inst, m::mapper::fx_issue_fxu_dwyn_dyn_inst});
  EXPECT_EQ(read(map->issue_unit_control_fxu[3]), (Port{0, 3, 0, 0}));
}

TEST_F(IssuePorts, PerThreadSettersRotateFromTheUnitsPointer) {
  struct Case {
    std::int64_t threads, pointer;
    int ready_thread;  // -1: none
    Port expected;
    std::int64_t next_pointer;
    std::int64_t last_tried;  // left in a: the thread taken, or the start after a full turn
  };
  // In row two the walk starts at thread 1, finds nothing, takes thread 0 and leaves the pointer
  // at (0 + 1) % 2 = 1. In row one it comes back to its start at 1, and the pointer still moves on
  // to 0.
  const Case cases[] = {
      {2, 1, -1, kUnassigned, 0, 1},
      {2, 1, 0, {3, 2, 0, 0}, 1, 0},
      {2, 0, 1, {3, 2, 0, 1}, 0, 1},
      {1, 0, -1, kUnassigned, 0, 0},
      {0, 0, 0, {3, 2, 0, 0}, 0, 0},  // before the fetch unit's first cycle: one thread
  };
  for (const Case& k : cases) {
    out->the_real_number_of_traces = k.threads;
    map->last_lsu_issue[2].tr = k.pointer;
    for (auto& t : map->lsu_issue_ready_tr[2]) t.count = 0;
    if (k.ready_thread >= 0) map->lsu_issue_ready_tr[2][k.ready_thread].count = 1;
    reset_lsu(2);
    const model::inst* op = run(2, {m::mapper::issue_lsu_dwyn_tr_inst});
    EXPECT_EQ(read(map->issue_unit_control_lsu[2]), k.expected) << k.threads << " " << k.pointer;
    EXPECT_EQ(op->a, k.last_tried) << k.threads << " " << k.pointer;
    // b keeps the thread the walk started from, even where the stored pointer has moved on.
    EXPECT_EQ(op->b, k.pointer);
    EXPECT_EQ(map->last_lsu_issue[2].tr, k.next_pointer) << k.threads << " " << k.pointer;
  }
}

}  // namespace
}  // namespace issue_test
