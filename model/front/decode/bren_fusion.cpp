// The fusion rules of the Bren generation: no adjacency test, no table
// change and no tag. No agent of the model calls them.
#include "kernel/method.hpp"
#include "model/front/decode/register_writers.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace decode;

// The consumer classes: 1 addi, 2 add, 3 cmpi/cmpli with a zero immediate.
int bren_class(const Inst_tag& r) {
  if (r.opcode == 14) return 1;
  if (r.opcode == 31 && r.opcode_ext == 266) return 2;
  // The immediate is the low 16 bits of the image; a compare with a nonzero one falls through to
  // class 0.
  if ((r.opcode == 10 || r.opcode == 11) && (r.image & 0xffff) == 0) return 3;
  return 0;
}

// The entry with the largest id writing reg (the higher index among equal
// ids); -1 for none.
int newest_writer(const Writers w, std::int64_t reg) {
  const Regs_written_tag* table = w.table;
  int best = -1;
  // The >= lets the later index win a tie: matching ids 7, 9, 9 at indexes 0, 1, 2 give 2.
  for (int k = 0; k < w.end(); ++k)
    if (table[k].reg == reg && (best < 0 || table[k].iid >= table[best].iid)) best = k;
  return best;
}

// Replaces sources of the record at d->inst_2 with those of the instruction that writes them.
// Operands are tried from A to E, and the first match ends the search with true; false means no
// fusion or a failure already reported through fail_body.
bool check_bren_fusion(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  auto* st = deref<stat_>(u->stat_);
  Inst_tag* r = record_at(d->inst_2);
  if (r == nullptr) {
    kernel::fail_body(15, here().value);
    return false;
  }
  const int cls = bren_class(*r);
  if (cls == 0) return false;
  const Writers w = writers_of(*deref<mapper>(u->mapper), u->trace_if);
  const Regs_written_tag* table = w.table;
  trace_read& tr = ring_of(*u);
  for (;;) {
    const std::int64_t sources[] = {r->reg_read_A, r->reg_read_B, r->reg_read_C, r->reg_read_D, r->reg_read_E};
    for (int operand = 0; operand < 5; ++operand) {
      const std::int64_t reg = sources[operand];
      if (reg >= 900) continue;
      const int k = newest_writer(w, reg);
      if (k < 0) continue;
      const std::int64_t valid = table[k].valid;
      // An entry marked 0 passes this check but meets no case below, so the search moves to the
      // next operand.
      if (valid != 0 && valid != 1 && valid != 2) {
        kernel::fail_body(15, here().value);
        return false;
      }
      const Inst_tag& producer = tr.I[table[k].iid % ring::kSlots];
      // For an add, only the operand that named the producer's result changes; the other keeps its
      // register.
      if (valid == 1 && cls == 2) {
        if (operand > 1) {
          kernel::fail_body(15, here().value);
          return false;
        }
        (operand == 0 ? r->reg_read_A : r->reg_read_B) = producer.reg_read_A;
      } else if (valid == 1 && cls == 3) {
        if (operand != 0) {
          kernel::fail_body(15, here().value);
          return false;
        }
        r->reg_read_A = producer.reg_read_A;
      } else if (valid == 2 && cls == 1 && reg != 0) {
        // An addi takes over both A and B of the producer, whichever operand matched.
        r->reg_read_A = producer.reg_read_A;
        r->reg_read_B = producer.reg_read_B;
      } else {
        continue;
      }
      r->issue_flag |= 1;
      // Column 0 counts adds, 1 compares and 2 addis.
      st->FUSION[cls == 2 ? 0 : cls == 3 ? 1 : 2].count += 1;
      return true;
    }
    // Only the first of a two-operation expansion leads to another pass, on the next ring slot;
    // cls stays that of the starting record.
    if (r->expand_seq != 1 || r->expand_max != 2 || wrong_path(r->id)) return false;
    r = &tr.I[(r->id + 1) % ring::kSlots];
    point(d->inst_2, *d, *r, ring_header(*u));
  }
}

const bool defined = define_method<&check_bren_fusion>(methods::ifetch_unit::check_bren_fusion_ctrl);

}  // namespace
}  // namespace model
