// Marks the issue path leaves on an op's targets and groups: the cycle it gave
// up its unified-queue place, the producer code its consumers see, the delayed
// release of a special-register write, and the counts of the extra registers
// only cracked sequences use.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/process_callees.hpp"
#include "model/mapper/issue/issue_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace issue;

constexpr std::int64_t kLongLatencyCode = 27;
constexpr std::int64_t kExtraCrField = 208;
constexpr std::int64_t kSprReleaseDelay = 5;

Rename_entry_tag* target(const inst& op, int k) { return deref<Rename_entry_tag>(op.write[k].rename); }

void set_uq_dealloc(Ctx c) {
  const inst& op = *c.data<inst>();
  for (int k = 0; k < 3; ++k) {
    Rename_entry_tag* r = target(op, k);
    if (!r) break;
    r->uq_dealloc = issue::now();
  }
}

void set_producer_code(const inst& op, std::int64_t code) {
  for (int k = 0; k < 3; ++k)
    if (Rename_entry_tag* r = target(op, k)) r->written_from_unit = code;
}

void set_written_long(Ctx c) {
  set_producer_code(*c.data<inst>(), kLongLatencyCode);
}

void restore_written_short(Ctx c) {
  inst& op = *c.data<inst>();
  std::int64_t code = 0;
  if (op.access == 2 || op.vmx_type == 4) code = (op.etype & (1LL << 24)) != 0 && unit_class(op.etype) == 0 ? 2 : 13;
  if (op.vmx_type == 1) code = 13;
  if (op.vmx_type == 5) code = 12;
  set_producer_code(op, code);
  op.w = code;
}

Task<> clear_spr_write(Ctx c) {
  co_await wait_for(kSprReleaseDelay);
  const inst& op = *c.data<inst>();
  --c.self<mapper>()->dispatch[op.trace].spr_score_board[op.spr_group].count;
}

// The number of the op's eight register fields that name a register of
// [low, high], kept in x.
bool names_registers(inst& op, std::int64_t low, std::int64_t high) {
  const std::int64_t fields[] = {op.reg_read_A, op.reg_read_B,  op.reg_read_C,  op.reg_read_D,
                                 op.reg_read_E, op.reg_write_A, op.reg_write_B, op.reg_write_C};
  op.x = 0;
  for (std::int64_t r : fields) op.x += r >= low && r <= high;
  return op.x != 0;
}

}  // namespace

bool check_for_ecr(Ctx c) { return names_registers(*c.data<inst>(), kExtraCrField, kExtraCrField); }

bool check_for_egpr(Ctx c) { return names_registers(*c.data<inst>(), 32, 35); }

namespace {

const bool defined = define_method<&set_uq_dealloc>(methods::mapper::set_uq_dealloc_inst) &&
                     define_method<&set_written_long>(methods::mapper::set_written_long_inst) &&
                     define_method<&restore_written_short>(methods::mapper::restore_written_short_inst) &&
                     define_method<&clear_spr_write>(methods::mapper::clear_spr_write_inst) &&
                     define_method<&check_for_ecr>(methods::mapper::check_for_ecr_inst) &&
                     define_method<&check_for_egpr>(methods::mapper::check_for_egpr_inst);

}  // namespace
}  // namespace model
