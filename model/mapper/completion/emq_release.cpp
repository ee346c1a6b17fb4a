// Release of an ERAT-miss-queue entry by the operation that holds it, at once
// (every ending operation passes here) or after a delay, and the record of the
// last cycle at which a load's and a store's translation came back.
#include "model/mapper/completion/emq_release.hpp"

#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;

// The EMQ lines are written in every build.
bool emq_window(const stat_& st) { return st.print_emq_status != 0 && in_window(st); }

// The entry the operation holds; null when it holds none or the entry has
// passed to another operation.
template <class Record>
Emq_tag* owned_entry(const Record& op) {
  if (op.emq_held.addr == nullptr) return nullptr;
  Emq_tag* e = deref<Emq_tag>(op.emq_held);
  if (e->iid != op.id || e->trace_emq != op.trace) return nullptr;
  return e;
}

void free_entry(Emq_tag& e) {
  e.iid = 0;
  for (Joined_tag& j : e.joined) {
    j.iid = 0;
    j.trace_emq = 0;
  }
}

// Records the translation's return for the operation's kind, for both kinds
// once when the translation step asked for it. False for an access that
// holds no translation.
template <class Record>
bool record_return(stat_& st, const Record& op) {
  const auto now = static_cast<std::int64_t>(cycle());
  switch (op.access) {
    case 0:
      st.last_st_erat_update_time = now;
      if (st.wake_both_emq != 0) st.last_ld_erat_update_time = now;
      break;
    case 1:
      st.last_ld_erat_update_time = now;
      if (st.wake_both_emq != 0) st.last_st_erat_update_time = now;
      break;
    default:
      return false;
  }
  st.wake_both_emq = 0;
  return true;
}

// record_return as a step of the agent's method: a store-data half stops the
// run, any other access is runtime error 15.
template <class Record>
void record_return_or_stop(Ctx c) {
  const Record& op = *c.data<Record>();
  if (record_return(*deref<stat_>(c.self<mapper>()->stat_), op)) return;
  if (op.access == 2) {
    std::fprintf(stderr, "non load/store clearing EMQ? id %d trace %d at %f\n", as_int(op.id), as_int(op.trace),
                 pass_time());
    java_exit(pass_time());
  }
  fail_body(15, __LINE__);
}

// The release at once: it reads the operation's entry, id, thread, access
// kind, prefetch mark and address (the ending operation starts it on a ref
// record, the inventory method runs it on a copy of an op's record).
template <class Record>
void clear_emq_entry(Ctx c) {
  auto* st = deref<stat_>(c.self<mapper>()->stat_);
  auto* op = c.data<Record>();
  Emq_tag* e = owned_entry(*op);
  if (e == nullptr) return;
  invoke<&record_return_or_stop<Record>>(c.object);
  if (failed()) return;
  if (emq_window(*st))
    std::fprintf(stderr, "emq released id %d trace %d prefetch %d addr %8x time %f \n", as_int(op->id), as_int(op->trace),
                 as_int(op->prefetch), static_cast<unsigned>(op->addr), pass_time());
  free_entry(*e);
}

Task<> delay_clear_emq_slot(Ctx c) {
  auto* st = deref<stat_>(c.self<mapper>()->stat_);
  auto* op = c.data<inst>();
  if (op->a > 0) co_await wait_for(op->a);
  Emq_tag* e = owned_entry(*op);
  if (e == nullptr) co_return;
  if (emq_window(*st))
    std::fprintf(stderr, "delayed emq released id %d trace %d prefetch %d stream %d addr %08x side %d at %f\n",
                 as_int(op->id), as_int(op->trace), as_int(op->prefetch), as_int(op->stream), static_cast<unsigned>(op->addr),
                 as_int(op->myside), pass_time());
  free_entry(*e);
}

Task<> delay_set_erat_update(Ctx c) {
  auto* st = deref<stat_>(c.self<mapper>()->stat_);
  auto* op = c.data<inst>();
  if (op->a > 0) co_await wait_for(op->a);
  if (emq_window(*st))
    std::fprintf(stderr, "SET UPDATE TIME id %d trace %d prefetch %d addr %8x time %f \n", as_int(op->id),
                 as_int(op->trace), as_int(op->prefetch), static_cast<unsigned>(op->addr), pass_time());
  co_await kernel::call<&record_return_or_stop<inst>>(c.object);
}

const bool defined = define_method<&clear_emq_entry<inst>>(methods::mapper::clear_emq_entry_inst) &&
                     define_method<&delay_clear_emq_slot>(methods::mapper::delay_clear_emq_slot_inst) &&
                     define_method<&delay_set_erat_update>(methods::mapper::delay_set_erat_update_inst);

}  // namespace

void completion::start_emq_release(kernel::Target map) { kernel::spawn<&clear_emq_entry<ref>>(type_id::ref, map); }

}  // namespace model
