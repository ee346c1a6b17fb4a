// The examine-test-issue step of one FX/LS entry for one unit, which the
// alternative selectors share: fx_slot[z][w] is loaded into the scratch op,
// tested, and on a pass told through its mailbox that it issues to unit
// `myside` in pass `mode` (0 load-store, 1 fixed-point). Unlike the active
// selector it passes over no simple op, stamps no third-cycle dispatch mark
// and always gives the op half 0.
#include "kernel/method.hpp"
#include "model/front/fetch_stats/fx_rename_count.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/fx_issue_mail.hpp"
#include "model/mapper/issue/issue_words.hpp"
#include "model/mapper/issue/scratch_load.hpp"

namespace model::issue {
namespace {

using namespace kernel;
namespace ids = methods::mapper;

constexpr std::int64_t kSameIssueWindow = kFourThreads ? 3 : 4;  // issued this close to dispatch: issued 2
constexpr int kUnits = std::extent_v<decltype(mapper::lsu_reuse)>;

// The caller's entry and unit lie inside the queue and the units.
bool inputs_valid(const inst& s) {
  return s.z >= 0 && s.z < 2 && s.w >= 0 && s.w < kFxPositions && s.myside >= 0 && s.myside < kUnits;
}

Task<bool> check_fxls_issue(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  if (!inputs_valid(s)) co_await unhandled_value();
  const int p = static_cast<int>(s.w);
  Fx_slot_tag& e = fx_entry(m, s.z, p);
  if (e.exec.addr == nullptr) co_await unhandled_value();  // an entry with no op has no mailbox
  load_fx_entry(s, c.agent_data, e, e.read);
  s.groop_slot = e.groop_slot_fx;
  s.fxu = s.mode;
  s.a = s.w;
  s.reject_me = 0;
  Mail_tag* box = &mailbox_of(e);
  const std::int64_t unit = s.myside;
  if (!co_await test(ids::test_fx_issue_inst, c.object)) {
    print_fx_test_failed(m, s, p, unit);
    box->go = kGoFailed;
    co_return false;
  }
  if (box->iid != s.id || box->trace_ml != s.trace)
    co_await kernel::call<&mailbox_mismatch>(c.object, box, 1, "ERRORx", true, p);
  box->reject_him = s.reject_me;
  box->half = 0;
  if (stat_of(m).load_chain_debug > 1) box->should_fail = s.should_fail != 0 ? 1 : 0;
  print_fx_issued(m, s, p, unit);
  const std::int64_t cycle = issue::now();
  e.lrq_used = s.lrq_used;
  e.lrq_used_time = s.lrq_used_time;
  e.last_issue_time = cycle;
  fetch_stats::set_fx_slot_issued(e, cycle <= s.cycle_dispatched + kSameIssueWindow ? 2 : 1);
  const bool to_lsu = m.issueing_fx_ops_to_lsu != 0;
  box->go = issue_go_code(unit, to_lsu);
  if (!to_lsu) co_await call(ids::log_fx_unit_busy_inst, c.object);
  if (s.mode != 0 && !to_lsu) {
    m.fxu_issue[unit].issued = 1;
    if (co_await test(ids::test_fx_issue_2_ls_inst, c.object)) m.fxu_issue[unit].simple_fx = 1;
  } else {
    m.lsu_reuse[unit].issued = 1;
  }
  co_return true;
}

const bool defined = define_method<&check_fxls_issue>(ids::check_fxls_issue_inst);

}  // namespace
}  // namespace model::issue
