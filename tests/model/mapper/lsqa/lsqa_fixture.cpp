#include "tests/model/mapper/lsqa/lsqa_fixture.hpp"

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"

namespace lsqa_test {

Seen seen;

namespace {

using kernel::Ctx;
using kernel::Task;

// Each call overwrites the last record, so `seen` keeps just the latest operation to reach either
// pipe.
template <int Unit>
Task<> pipe(Ctx c) {
  seen.unit_method = Unit == 0 ? "load" : "stagen";
  seen.unit = c.object;
  seen.unit_cycle = static_cast<std::int64_t>(model::cycle());
  co_return;
}
Task<> releases_queue_entry(Ctx) {
  ++seen.flush_releases;
  co_return;
}
Task<> dies(Ctx) {
  ++seen.ended;
  co_return;
}
// Counts down the holds a test has set: with emq_holds at 2 the check answers true twice, then
// false from there on.
template <int Emq>
Task<bool> holds(Ctx) {
  int& left = Emq != 0 ? seen.emq_holds : seen.lmq_holds;
  if (left == 0) co_return false;
  --left;
  co_return true;
}
template <int N>
void nothing(Ctx) {}

// The && chain stops at the first replacement that returns false, leaving the later methods
// unreplaced.
const bool replaced = model::replace_method_for_test<&pipe<0>>(m::fx_unit::lsu_load_inst) &&
                      model::replace_method_for_test<&pipe<1>>(m::fx_unit::lsu_stagen_inst) &&
                      model::replace_method_for_test<&releases_queue_entry>(m::mapper::flush_fx_issue_inst) &&
                      model::replace_method_for_test<&dies>(m::mapper::clear_and_die_inst) &&
                      model::replace_method_for_test<&holds<1>>(m::mapper::check_emq_hold_inst) &&
                      model::replace_method_for_test<&holds<0>>(m::mapper::check_lmq_hold_inst) &&
                      model::replace_method_for_test<&nothing<0>>(m::mapper::get_real_tag_inst) &&
                      model::replace_method_for_test<&nothing<1>>(m::mapper::check_reads_amc_inst);

constexpr std::int64_t kGctEntry = 1, kGroupTag = 7;
constexpr std::int64_t kFirstFillerId = 900;

}  // namespace

void LsqaTest::SetUp() {
  OperandsTest::SetUp();
  // Hold counts are cleared here too, so a test must set them after SetUp.
  seen = Seen{};
  l1 = instance<model::L1Dcache>("L1D");
  map->cmpl[kGctEntry].sub_gid[0].gid = kGroupTag;
  next_filler_ = 111;
}

model::inst* LsqaTest::queued(std::int64_t id, int n, std::int64_t access, std::int64_t trace) {
  model::inst* op = new_op();
  op->id = id;
  op->trace = trace;
  op->access = access;
  op->fxu = 0;
  op->cmpl_index = kGctEntry;
  op->xaddr_a = op->addr = 0x1000;
  model::Mail_tag& mail = out->mail[n];
  mail = {};
  mail.iid = id;
  mail.trace_ml = trace;
  mail.go = 2;
  ptr_assign(&op->mailbox, header_of(op), &mail, header_of(out));
  model::Fx_slot_tag& s = slot(n);
  s.iid = id;
  s.trace_iss = trace;
  s.sub_iid = 0;
  s.side = 0;
  s.gtag = kGroupTag;
  s.access_fx = access;
  // The slot and the operation point at the same mailbox, so a change to its go is seen through
  // both.
  ptr_assign(&s.exec, header_of(map), &mail, header_of(out));
  return op;
}

// Queued operations share one group tag, so this matches all those of the same trace, not just
// `op`.
void LsqaTest::make_ntc(const model::inst* op) { map->complete[op->trace].cur_gtag = kGroupTag; }

void LsqaTest::take_places(std::int64_t side, int n) {
  for (int k = 0; k < n; ++k) {
    // The counter runs on between calls, so a second call takes fresh slots; slot 111 gets id
    // 1011.
    const int at = next_filler_--;
    model::inst* filler = queued(kFirstFillerId + at, at);
    slot(at).side = side;
    mailbox(filler).go = 101;
  }
}

model::Inst_tag& LsqaTest::ring(std::int64_t id, std::int64_t trace) {
  return model::deref<model::trace_read>(map->traces[trace].trace_read)->I[id % 2000];
}

void LsqaTest::all_lines() {
  l1->lsqa_debug = 3;
  l1->lsqa_print_t0 = 0;
  l1->lsqa_print_t1 = 1000000;
}

}  // namespace lsqa_test
