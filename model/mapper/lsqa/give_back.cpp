// The give-back of LSQA entries: one operation's entry when it finishes or
// re-enters the LSQA (on a copy of its record, as an agent of its own), every
// entry of a thread younger than a flush, and the dump of both tables.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/mapper/lsqa/lsqa.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::lsqa {
namespace {

using namespace kernel;

int entry_of(const Entries& entries, const inst& op) {
  for (int n = 0; n < kEntries; ++n) {
    const Lsqa_srq_tag& e = entries.table[n];
    if (e.lsqa_trx == op.trace && e.iid == op.id && e.sub_iid == op.sub_id) return n;
  }
  return -1;
}

Task<> drop_lsqa_tag(Ctx c) {
  mapper& map = *c.self<mapper>();
  inst& op = *c.data<inst>();
  if (op.lsqa_ls_tag != kLoadEntry && op.lsqa_ls_tag != kStoreEntry) {
    const Mail_tag* mail = mailbox_of(op);
    std::fprintf(stderr, " No lsqa_ls_tag  id %d tr %d go %d tag %d etype %8x t %f \n", d(op.id), d(op.trace),
                 d(mail != nullptr ? mail->go : 0), d(op.lsqa_ls_tag), d(op.etype), now());
    java_exit(now());
  }
  const Entries entries = op.lsqa_ls_tag == kLoadEntry ? load_entries(map) : store_entries(map);
  const int n = entry_of(entries, op);
  if (n < 0) {
    std::fprintf(stderr, "1 lsqa_%s issue slot disappeared id %d trace %d arch %d sub_id %d time %f\n", entries.name,
                 d(op.id), d(op.trace), d(op.arch_id), d(op.sub_id), now());
    spawn_on_copy(methods::mapper::look_at_lsqa_srq_lrq_inst, c.agent_data, c.object);
    co_await wait_for(1);
    java_exit(now());
  }
  Lsqa_srq_tag& e = entries.table[n];
  e.iid = 0;
  // The side counted at the claim, whatever side the operation took since.
  op.myside = e.side;
  Cnt_tag& used = entries.used[op.myside];
  if (used.cnt == 0) {
    std::fprintf(stderr, " drop lsqa_%s id %d trace %d arch %d myside %d to 0 time %f\n", entries.name, d(op.id),
                 d(op.trace), d(op.arch_id), d(op.myside), now());
    java_exit(now());
  }
  --used.cnt;
  if (shows(map, kMoveLines))
    std::fprintf(stderr, " drop_lsqa_tag side %d id %d tr %d tag %d etype %8x lrgs %d srqs %d t %f \n", d(op.myside),
                 d(op.id), d(op.trace), d(op.lsqa_ls_tag), d(op.etype), d(map.lsqa_lrq_used[op.myside].cnt),
                 d(map.lsqa_srq_used[op.myside].cnt), now());
}

// Whether the store entry belongs to the thread's store-conditional in
// progress: its address part left its pipe while its group was completing, so
// a flush that reaches the group later (an isync's of the same group) no
// longer ends it, and its pipe gives the entry back when the nest answers.
bool in_progress_stwcx(const mapper& map, const Lsqa_srq_tag& e) {
  return map.stwcx_in_prog[e.lsqa_trx].iid == e.iid;
}

// The flush id is in the fetch agent's `dummy`, the thread in `dummy1`; the
// walk keeps the table (0 stores, 1 loads) in `abcd`, the entry in `dummy2`
// and its side in `u`.
bool flush_lsqa(Ctx c) {
  mapper& map = *c.self<mapper>();
  ctrl& r = *c.data<ctrl>();
  for (r.abcd = 0; r.abcd < 2; ++r.abcd) {
    const Entries entries = r.abcd == 0 ? store_entries(map) : load_entries(map);
    for (r.dummy2 = 0; r.dummy2 < kEntries; ++r.dummy2) {
      Lsqa_srq_tag& e = entries.table[r.dummy2];
      if (static_cast<std::uint64_t>(e.iid) <= static_cast<std::uint64_t>(r.dummy) || e.lsqa_trx != r.dummy1) continue;
      if (r.abcd == 0 && in_progress_stwcx(map, e)) continue;
      const std::int64_t id = e.iid;
      r.u = e.side;
      if (shows(map, kMoveLines))
        std::fprintf(stderr, " FLUSH id %d lsqa %s num %d id %d  tr %d side %d t %f  \n", d(r.dummy), entries.name,
                     d(r.dummy2), d(id), d(r.dummy1), d(r.u), now());
      e.iid = 0;
      Cnt_tag& used = entries.used[r.u];
      if (used.cnt == 0) {
        std::fprintf(stderr, " FLUSH id %d lsqa %s num %d id %d  tr %d side %d to 0 t %f  \n", d(r.dummy),
                     entries.name, d(r.dummy2), d(id), d(r.dummy1), d(r.u), now());
        java_exit(now());
      }
      --used.cnt;
    }
  }
  return true;
}

void dump(const Entries& entries) {
  std::fputs("\n", stderr);
  for (int s = 0; s < kSides; ++s)
    std::fprintf(stderr, " lsqa %s side %d used %d  t %f \n", entries.name, s, d(entries.used[s].cnt), now());
  for (int n = 0; n < kEntries; ++n) {
    const Lsqa_srq_tag& e = entries.table[n];
    if (e.iid != 0)
      std::fprintf(stderr, " lsqa %s num %d id %d sub %d tr %d side %d tss %d \n", entries.name, n, d(e.iid),
                   d(e.sub_iid), d(e.lsqa_trx), d(e.side), d(e.tss));
  }
}

void look_at_lsqa_srq_lrq(Ctx c) {
  mapper& map = *c.self<mapper>();
  dump(store_entries(map));
  dump(load_entries(map));
}

const bool defined = define_method<&drop_lsqa_tag>(methods::mapper::drop_lsqa_tag_inst) &&
                     define_method<&flush_lsqa>(methods::mapper::flush_lsqa_ctrl) &&
                     define_method<&look_at_lsqa_srq_lrq>(methods::mapper::look_at_lsqa_srq_lrq_inst);

}  // namespace
}  // namespace model::lsqa
