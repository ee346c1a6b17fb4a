// The readiness census with its built probes and a stand-in for the
// load-store probe of a ready fixed-point operation: a body that may change
// the queue, so the census must test each entry of its sets again.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/fx_taken.hpp"
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

// What the stand-in does on its next call: end the wait of the entry's op.
model::Fx_slot_tag* ends_wait = nullptr;
int asked = 0;

bool ends_a_wait(kernel::Ctx) {
  ++asked;
  if (ends_wait != nullptr) model::issue::mailbox_of(*ends_wait).go = 5;
  ends_wait = nullptr;
  return false;
}

const bool replaced = model::replace_method_for_test<&ends_a_wait>(m::mapper::test_fx_issue_2_ls_inst);

class CensusTrust : public IssueTest {
 protected:
  // A waiting fixed-point entry with no source, ready for the built probe.
  model::Fx_slot_tag& put(int p, std::int64_t id) {
    model::Fx_slot_tag& e = fx_entry(*map, 1, p);
    e.iid = id;
    e.side = 1;
    e.slot = 1;
    model::Mail_tag& box = out->mail[id];
    box.go = 2;
    ptr_assign(&e.exec, header_of(map), &box, header_of(out));
    return e;
  }
};

// The stand-in, asked for the higher entry, ends the lower one's wait: the
// census passes over it, as over any entry that no longer waits.
TEST_F(CensusTrust, AnEntryWhoseWaitAStandInEndsIsNotCounted) {
  if (CORVANE_THREADS == 4) GTEST_SKIP() << "no probe mode with four threads";
  put(20, 1);
  ends_wait = &put(10, 2);
  model::issue::rebuild_fx_taken(*map);  // entries written by hand
  run_on_op(m::mapper::check_fx_ready_inst, 40, [](model::inst&) {});
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(map->fx_issue_ready[1].count, 1);
}

}  // namespace
}  // namespace issue_test
