#include "model/front/decode/decode_callees.hpp"
#include "model/front/decode/register_writers.hpp"

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"

namespace model::decode {

void free_writers(Writers w) {
  for (int k = 0; k < w.end(); ++k) {
    w.table[k].reg = kFreeEntry;
    w.table[k].valid = 0;
    w.table[k].noop_sig = 0;
    w.table[k].test_only = 0;
  }
  *w.reach = 0;
}

Regs_written_tag* take_writer(Writers w) {
  for (int k = 0; k < kWriterEntries; ++k)
    if (w.table[k].reg == kFreeEntry) {
      w.widen(k);
      return &w.table[k];
    }
  return nullptr;
}

bool writers_free(const Regs_written_tag* table, int needed) {
  int n = 0;
  for (int k = 0; k < kWriterEntries && n < needed; ++k) n += table[k].reg == kFreeEntry;
  return n >= needed;
}

bool room_for(Writers w, int needed) { return kWriterEntries - w.end() >= needed || writers_free(w.table, needed); }

bool logged(const Regs_written_tag* table, std::int64_t iid) {
  for (int k = 0; k < kWriterEntries; ++k)
    if (table[k].iid == iid) return true;
  return false;
}

namespace {
int targets(const Inst_tag& r) {
  return (r.reg_write_A < 900) + (r.reg_write_B < 900) + (r.reg_write_C < 900);
}
}  // namespace

int writer_entries_needed(const ifetch_unit& u, Inst_tag& first) {
  int n = 0;
  for_each_member(u, first, [&n](const Inst_tag& m) { n += targets(m); });
  return n > 0 ? n : 1;
}

}  // namespace model::decode

namespace model {
namespace {

using namespace kernel;
using namespace decode;

}  // namespace

// Logs the targets of the operation in inst_2, once per operation.
void log_depend_regs(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  const Inst_tag* r = record_at(c.data<ctrl>()->inst_2);
  if (r == nullptr) return kernel::fail_body(15, here().value);
  // An operation without a target logs nothing, logged or not: most are
  // wrong-path fillers, and the search by id looks at every entry.
  if (targets(*r) == 0) return;
  const Writers w = writers_of(*deref<mapper>(u->mapper), u->trace_if);
  if (logged(w.table, r->id)) return;
  const std::int64_t sources = r->reg_read_C < 900 ? 3 : r->reg_read_B < 900 ? 2 : r->reg_read_A < 900 ? 1 : 0;
  for (const std::int64_t target : {r->reg_write_A, r->reg_write_B, r->reg_write_C}) {
    if (target >= 900) continue;
    Regs_written_tag* e = take_writer(w);
    if (e == nullptr) return kernel::fail_body(15, here().value);
    e->reg = target;
    e->num_src = sources;
    e->iid = r->id;
    e->opcode = r->opcode;
    e->opcode_ext = r->opcode_ext;
    e->image = r->image;
    e->valid = 0;
    if constexpr (kRules.producer_kinds) {
      const std::int64_t high = (r->image >> 4) & 0xfff;
      if (r->opcode == 15 && (high == 0 || high == 0xfff)) e->valid |= kSmallAddShifted;
      if (r->opcode == 14 && r->reg_read_A > 1000) e->valid |= kLoadImmediate;
    }
  }
}

namespace {

// The dependency code of an operation reading a logged register, by its unit
// class and access; -1 for a combination the table does not know.
std::int64_t dependency_code(const Inst_tag& r) {
  switch (unit_class(r.etype)) {
    case 1: return (r.br_type == 0 || r.br_type == 1) && r.bcp8 != 10 ? 4 : 3;
    case 2: return r.access == 1 ? 0 : (r.access == 0 || r.access == 2) ? 2 : -1;
    case 0: return r.access == 2 ? 0 : 5;
    case 4: return 1;
    case 8: return (r.access == 0 || r.access == 1) ? 0 : r.access == 2 ? 1 : -1;
    default: return -1;
  }
}

// 1 when no source of the operation in inst_2 (and of the second operation
// of a two-operation correct-path crack) is a logged register; otherwise 0
// with the entry in x, its code in dummy2 and its `from` in dummy3.
bool check_depend_regs(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  const Inst_tag* r = record_at(d->inst_2);
  if (r == nullptr) {
    kernel::fail_body(15, here().value);
    return false;
  }
  const Writers w = writers_of(*deref<mapper>(u->mapper), u->trace_if);
  const Regs_written_tag* table = w.table;
  for (;;) {
    for (const std::int64_t source : {r->reg_read_A, r->reg_read_B, r->reg_read_C, r->reg_read_D, r->reg_read_E}) {
      if (source >= 900) continue;
      for (int k = 0; k < w.end(); ++k) {
        if (table[k].reg != source) continue;
        d->x = k;
        d->dummy2 = dependency_code(*r);
        if (d->dummy2 < 0) {
          kernel::fail_body(15, here().value);
          return false;
        }
        d->dummy3 = table[k].from;
        return false;
      }
    }
    if (r->expand_seq != 1 || r->expand_max != 2 || wrong_path(r->id)) return true;
    r = &ring_of(*u).I[(r->id + 1) % ring::kSlots];
  }
}

const bool defined = define_method<&log_depend_regs>(methods::ifetch_unit::log_depend_regs_ctrl) &&
                     define_method<&check_depend_regs>(methods::ifetch_unit::check_depend_regs_ctrl);

}  // namespace
}  // namespace model
