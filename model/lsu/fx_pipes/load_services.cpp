// Small services of the load-store pipes: a load's bank request in its side's
// ring, the partner sector of a line's sector pair, the bc+8 count of a
// thread, and the publication of the concurrent-miss bypass winner.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr std::int64_t kSecondAccessState = 10000;  // state of a line-crossing load's second access
constexpr std::int64_t kBcp8Mark = 1 << 17;         // issue_flag: converted by bc+8

// Records in which cycle (b) and over which bytes a load reads the L1 data
// array; a second load of the side in that cycle takes the slot over with a
// warning. The four-thread build records nothing.
bool set_load_bank_request(Ctx c) {
  auto* op = c.data<inst>();
  if constexpr (CORVANE_THREADS != 4) {
    if (op->lwarx != 0 || op->not_really_a_load == 1) return true;
    auto* l1 = deref<L1Dcache>(c.self<fx_unit>()->dcache);
    const std::int64_t unit = unit_of_side(op->myside);
    Dbankrx_tag& slot = lsu::ring_slot(l1->dbankrx[unit], op->b);
    if (slot.bbusy_time == op->b) {
      op->x = slot.iid;
      op->y = slot.tr;
      std::fprintf(stderr, " another already here? id %d tr %d state %d occupant %d %d t %f \n", as_int(op->id),
                   as_int(op->trace), as_int(op->state), as_int(slot.iid), as_int(slot.tr), pass_time());
    }
    slot = {op->b, op->addr, op->addr_end, unit, op->id, op->trace, op->state == kSecondAccessState ? 1 : 0};
  }
  return true;
}

bool get_complement_sector(Ctx c) {
  auto* op = c.data<inst>();
  if (op->x < 0 || op->x > 3) { fail_body(15, 121424); return false; }
  op->x ^= 1;
  return true;
}

// The thread's bc+8 count into a; the first operation of a converted
// instruction counts it up first.
bool update_bcp8_stats(Ctx c) {
  auto* op = c.data<inst>();
  std::int64_t& count = deref<mapper>(c.self<fx_unit>()->cmpl)->extra_bcp8[op->trace].count;
  if ((op->issue_flag & kBcp8Mark) != 0 && op->expand_seq == 1) ++count;
  op->a = count;
  return true;
}

void change_bypass_winner(Ctx c) {
  deref<gps>(c.self<fx_unit>()->newgps)->cosk_concurrent_bypass_winner = c.data<inst>()->z;
}

const bool defined = define_method<&set_load_bank_request>(methods::fx_unit::set_load_bank_request_inst) &&
                     define_method<&get_complement_sector>(methods::fx_unit::get_complement_sector_inst) &&
                     define_method<&update_bcp8_stats>(methods::fx_unit::update_bcp8_stats_inst) &&
                     define_method<&change_bypass_winner>(methods::fx_unit::change_bypass_winner_inst);

}  // namespace
}  // namespace model
