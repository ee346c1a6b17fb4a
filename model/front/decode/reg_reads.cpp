// Register-read and decode-slot counts of the instructions a group takes.
#include "kernel/method.hpp"
#include "model/front/decode/decode_callees.hpp"
#include "model/front/decode/decode_support.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace decode;

// Register-file sources among reg_read_A to reg_read_D (reg_read_E is not a
// read port's).
int register_reads(const Inst_tag& r) {
  return register_file(r.reg_read_A) + register_file(r.reg_read_B) + register_file(r.reg_read_C) +
         register_file(r.reg_read_D);
}

}  // namespace

// The operation in inst_2 adds its reads to the group; three or four reads
// take a further slot, flagged in slot2_used or slot5_used.
void reg_read_count(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  const Inst_tag* r = record_at(c.data<ctrl>()->inst_2);
  if (r == nullptr) return kernel::fail_body(15, here().value);
  const int n = r->br_type > 1 ? 0 : register_reads(*r);  // branches read no ports here
  u->reg_read_total += n;
  if (n <= 2 || !kRules.counts_register_reads) return;
  if constexpr (kRules.one_thread_slot_rule) {
    const std::int64_t done = u->decodes_this_cycle - u->brus_per_grup;
    if (done <= 2) u->slot2_used = 1;
    if (done >= 2) u->slot5_used = 1;
  } else {
    u->slot2_used = 1;
  }
}

// dummy4 := the register-file reads of the instruction in inst_2 over all
// members of its expansion; branches and millicoded records count none.
bool reg_read_count_inst(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  Inst_tag* r = record_at(d->inst_2);
  if (r == nullptr) {
    kernel::fail_body(15, here().value);
    return false;
  }
  std::int64_t n = 0;
  for_each_member(*u, *r, [&n](const Inst_tag& m) {
    if (m.br_type <= 1 && m.expand_type != 1) n += register_reads(m);
  });
  d->dummy4 = n;
  return true;
}

namespace {

// dummy1 := the decode slots the operations of the cracked instruction in
// inst_2 take (those without bit 21 of issue_flag); inst_2 is left on the
// last operation.
void cracked_count_inst(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  Inst_tag* r = record_at(d->inst_2);
  if (r == nullptr) return kernel::fail_body(15, here().value);
  d->dummy1 = 0;
  Inst_tag& last = for_each_member(*u, *r, [d](const Inst_tag& m) {
    if (!bit(m.issue_flag, 21)) d->dummy1 += 1;
  });
  if (&last != r) point(d->inst_2, *d, last, ring_header(*u));
}

const bool defined = define_method<&reg_read_count>(methods::ifetch_unit::reg_read_count_ctrl) &&
                     define_method<&reg_read_count_inst>(methods::ifetch_unit::reg_read_count_inst_ctrl) &&
                     define_method<&cracked_count_inst>(methods::ifetch_unit::cracked_count_inst_ctrl);

}  // namespace
}  // namespace model
