// The readiness census with its built probes: the back-to-back mark that the
// probes failing on an unwritten first source leave, taken once for the last
// of them that the rule concerns.
#include <cstdint>
#include <vector>

#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/fx_taken.hpp"
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

// A waiting fixed-point entry whose only source is an unwritten result.
struct Waiter {
  int position;     // in the fixed-point half; the census probes the highest first
  bool concerned;   // the source is a fixed-point result, which the rule concerns
  bool marks;       // the rule marks the source (the producer asks for no back-to-back issue)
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
    model::Fx_slot_tag& e = fx_entry(*map, 1, w.position);
    e.iid = id;
    e.read_from_unit = 1;
    e.read[0].inst_wid = 50;
    ptr_assign(&e.read[0].rename, header_of(map), &r, header_of(map));
    model::Mail_tag& box = out->mail[id];
    box.go = 2;
    ptr_assign(&e.exec, header_of(map), &box, header_of(out));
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

}  // namespace
}  // namespace issue_test
