// The load-dependence lists of rename entries: which loads, by load-store unit
// and write cycle, a value depends on, directly or through a chain of
// operations; and the tests on the lists of an operation's sources.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/operand_records.hpp"

namespace model::operands {
namespace {

using namespace kernel;

constexpr int kDepSlots = 32;

void print_list(int j, const Rename_entry_tag* t) {
  std::fprintf(stderr, "  write[%d].rename.load_dep -> ", j);
  if (t == nullptr) {
    std::fprintf(stderr, "No Dep.");
  } else {
    for (const Load_dep_tag& e : t->load_dep) {
      std::fprintf(stderr, "[%1d,", as_int(e.lsu_num));
      std::fprintf(stderr, "%8d] ", as_int(e.write_time));
    }
  }
  std::fprintf(stderr, "\n");
}

// Clears the write times of a list. Its records from the second on are a run
// with write times followed by cleared ones: the set-up clears every record,
// and a rebuild clears the list, then writes its records from the front, each
// but the first (the load's own write, whose time may be 0) copied from a
// filled record of a source's list. So the clear stops at the run's end,
// leaving the list's further lines untouched.
void clear_list(Rename_entry_tag& t) {
  t.load_dep[0].write_time = 0;
  for (int i = 1; i < kDepSlots && t.load_dep[i].write_time != 0; ++i) t.load_dep[i].write_time = 0;
}

// Rebuilds the lists of the operation's targets: its own load write when `u`
// is 1 (the unit of `myside`, `w` cycles from now), then every load of its sources'
// lists that has not written yet, up to 32.
bool set_dep_load_write(Ctx c) {
  auto* map = c.self<mapper>();
  auto* op = c.data<inst>();
  const stat_& st = stat_of(*map);
  const bool print = shows(st, st.load_chain_debug != 0);
  const Cycle now = cycle();
  const bool load = op->u == 1;
  Rename_entry_tag* targets[kTargetSlots];
  for (int j = 0; j < kTargetSlots; ++j) {
    Rename_entry_tag* t = targets[j] = entry_of(op->write[j].rename);
    if (t == nullptr) continue;
    clear_list(*t);
    if (load) {
      const Cycle write = now + cyc(op->w);
      const std::int64_t unit = unit_of_side(op->myside);
      t->load_dep[0] = {unit, word(write)};
      map->load_dep_write[unit][write % kDepSlots].reject_type = 0;
    }
  }
  op->u = load ? 1 : 0;
  for (int k = 0; source_filled(*op, k); ++k) {
    const Rename_entry_tag& r = *entry_of(op->read[k].rename);
    if (r.wid != op->read[k].inst_wid) continue;  // the entry now belongs to another writer
    for (const Load_dep_tag& e : filled_deps(r)) {
      if (now >= cyc(e.write_time)) continue;
      for (int j = 0; j < kTargetSlots; ++j) {
        if (targets[j] == nullptr || op->u >= kDepSlots) continue;
        targets[j]->load_dep[op->u] = e;
        if (print) print_list(j, targets[j]);
      }
      ++op->u;
    }
  }
  if (print)
    for (int j = 0; j < kTargetSlots; ++j) print_list(j, targets[j]);
  return true;
}

bool check_load_dep(Ctx c) {
  const inst& op = *c.data<inst>();
  for (int k = 0; source_filled(op, k); ++k)
    if (!filled_deps(*entry_of(op.read[k].rename)).empty()) return true;
  return false;
}

// True when the slot's load writes in the given cycle and was not rejected.
bool writes_in(const mapper& map, const Load_dep_tag& e, Cycle when) {
  return cyc(e.write_time) == when && map.load_dep_write[e.lsu_num][when % kDepSlots].reject_type == 0;
}

// How many cycles to add to `w` for a source depending on a load that writes
// around now and was not rejected (0: none).
std::int64_t load_writing_now(const mapper& map, const Rename_entry_tag& r, const Load_dep_tag& e, Cycle now) {
  if constexpr (kFourThreads) return writes_in(map, e, now + 2) ? 1 : 0;
  const bool fpr = r.raw_reg == kFprPool;
  if (writes_in(map, e, fpr ? now : now + 1)) return 1;
  if (writes_in(map, e, fpr ? now - 1 : now)) return 2;
  return 0;
}

bool check_load_dep2(Ctx c) {
  const auto* map = c.self<mapper>();
  auto* op = c.data<inst>();
  const bool store = op->access == 2 && (op->issue_flag & 0x4) == 0;
  const bool store_exception = !kFourThreads && op->opcode == 62 && op->opcode_ext == 2 && op->expand_seq == 3;
  if (store && !store_exception) return false;
  const Cycle now = cycle();
  for (int k = 0; source_filled(*op, k); ++k) {
    const Rename_entry_tag& r = *entry_of(op->read[k].rename);
    for (const Load_dep_tag& e : filled_deps(r)) {
      if (const std::int64_t add = load_writing_now(*map, r, e, now)) {
        op->w += add;
        return true;
      }
    }
  }
  return false;
}

// True when a source's producer is a load never withdrawn with a delay;
// nothing in the model calls it.
bool check_dl(Ctx c) {
  const inst& op = *c.data<inst>();
  for (int k = 0, n = filled_sources(op); k < n; ++k) {
    const Rename_entry_tag& r = *entry_of(op.read[k].rename);
    if (r.written_from_unit == 0 && r.unset_delay_load == 0) return true;
  }
  return false;
}

const bool defined = define_method<&set_dep_load_write>(methods::mapper::set_dep_load_write_inst) &&
                     define_method<&check_load_dep>(methods::mapper::check_load_dep_inst) &&
                     define_method<&check_load_dep2>(methods::mapper::check_load_dep2_inst) &&
                     define_method<&check_dl>(methods::mapper::check_DL_inst);

}  // namespace
}  // namespace model::operands
