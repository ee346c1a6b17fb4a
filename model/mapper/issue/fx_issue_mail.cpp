/*
 * Prints the debug lines of an FX/LS issue and ends the run when a mailbox names another op. The
 * scratch inst supplies the op's id, half and unit, while the caller passes the position.
 */
#include "model/mapper/issue/fx_issue_mail.hpp"

#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/mapper/issue/issue_words.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::issue {
namespace {

int w(std::int64_t v) { return static_cast<int>(v); }

}  // namespace

void print_fx_test_failed(const mapper& m, const inst& s, int p, std::int64_t side) {
  if (!issue_gate(stat_of(m), 1)) return;
  std::fprintf(stderr, " - ID %8d failed test_fx from fx_slot[%d][%d] to fxu %2d side %2d fx_on_lsu %d at %f\n",
               w(s.id), w(s.z), p, w(s.fxu), w(side), w(m.issueing_fx_ops_to_lsu), kernel::pass_time());
}

void print_fx_issued(const mapper& m, const inst& s, int p, std::int64_t side) {
  if (!issue_gate(stat_of(m), 1)) return;
  std::fprintf(stderr, " - id %d trace %d issued from fx_slot[%d][%d] to fxu %2d side %2d fx_on_lsu %d at %f\n",
               w(s.id), w(s.trace), w(s.z), p, w(s.fxu), w(side), w(m.issueing_fx_ops_to_lsu), kernel::pass_time());
}

kernel::Task<> mailbox_mismatch(kernel::Ctx c, const Mail_tag* box, int digit, const char* word, bool dump, int p) {
  inst& s = *c.data<inst>();
  // The mailbox's id and trace overwrite s.j and s.b, which the error line then reads; the op's
  // own stay in s.id and s.trace.
  s.j = box->iid;
  s.b = box->trace_ml;
  std::fprintf(stderr, "%d%s mailbox id - id %d trace %d issued from fx_slot[%d][%d] mailbox iid %d tr %d at %f\n",
               digit, word, w(s.id), w(s.trace), w(s.z), p, w(s.j), w(s.b), kernel::pass_time());
  if (dump) spawn_on_copy(methods::mapper::look_at_lsqa_srq_lrq_inst, c.agent_data, c.object);
  // The dump is spawned, not awaited, so these two cycles leave it time to run before java_exit;
  // they pass even when no dump was asked for.
  co_await kernel::wait_for(2);
  java_exit(kernel::pass_time());
}

}  // namespace model::issue
