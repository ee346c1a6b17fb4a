// The data-ERAT update of the four-thread core, which releases the
// miss-queue entry first, looks for the translation in the row twice (the
// first look marks the row's directory busy when it is missing, the second
// ends the update when another update wrote it meanwhile) and writes the
// victim of the alternative replacement choice; and its miss notice, which
// only marks the row's directory busy. Both exist in every build: the
// others wait one more cycle first, and their update also ends the thread's
// next-to-complete lock.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/translation/derat_write.hpp"

namespace model::translation {
namespace {

using namespace kernel;
using nest::now;

constexpr std::int64_t kFoundWritten = 10;  // emqStatus of a miss whose translation another update wrote

// The other builds start either method one cycle later.
constexpr std::int64_t kLaterStart = kFourThreads ? 0 : 1;

// The entry of row u + y that holds the reference's translation (the
// one-thread core tests the entry's thread-valid bit, not its thread), or -1.
std::int64_t find_translation(const L1Dcache& dc, const ref& r) {
  for (std::int64_t i = 0; i < kEratEntries; ++i) {
    const Erat_dir_tag& e = dc.erat_dir[r.u + r.y][0][i];
    const bool thread = CORVANE_THREADS == 1 ? (e.thread_valid & 1) == 1 : e.trace_erat == r.trace;
    if (e.tstamp != 0 && e.tag == r.x && e.segment == r.c && e.segment2 == r.xaddr_c && thread &&
        e.size == r.page_size)
      return i;
  }
  return -1;
}

// A look for the translation in the reference's row; repl_slot := the entry
// that holds it.
Task<bool> look(Ctx c) {
  ref& r = *c.data<ref>();
  co_await kernel::call<&page_of_ref>(c.object);
  co_await kernel::call<&row_offset>(c.object);
  r.u = CORVANE_THREADS == 1 ? 0 : r.trace_grup;
  if (!in_range(r.u + r.y, kEratRows)) co_await fail(15, here());
  const std::int64_t k = find_translation(*c.self<L1Dcache>(), r);
  if (k < 0) co_return false;
  r.repl_slot = k;
  co_return true;
}

// The entry the reference still owns, or null.
Emq_tag* owned_entry(const ref& r) {
  Emq_tag* e = held_entry(r);
  return e != nullptr && e->iid == r.id && e->trace_emq == r.trace ? e : nullptr;
}

Task<> update_d_erat_new(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  ref& r = *c.data<ref>();
  if (kLaterStart != 0) co_await wait_for(kLaterStart);
  r.c = 2;
  r.b = now() + 1;
  co_await kernel::call<&post_wake>(c.object);
  spawn(methods::mapper::clear_emq_entry_inst, dc.cmpl);
  co_await wait_for(r.c);

  if (!co_await kernel::test<&look>(c.object)) mark_directory_busy(dc, r.trace_grup, now() + 1);
  co_await wait_for(1);

  op_milestone(kEratWriteMark, r);
  const bool found = co_await kernel::test<&look>(c.object);
  Emq_tag* owned = owned_entry(r);
  if (owned != nullptr) owned->in_progress = 0;
  if (found) {
    if (owned != nullptr) {
      owned->emqStatus = kFoundWritten;
      spawn(methods::mapper::clear_emq_entry_inst, dc.cmpl);
    }
    mark_directory_busy(dc, r.trace_grup, 0);
    co_return;
  }

  if (!co_await test(methods::L1Dcache::kesk_derat_replacement_ref, c.object)) co_await fail(15, here());
  if (!in_range(r.repl_slot, kEratEntries)) co_await fail(15, here());
  Erat_dir_tag& e = dc.erat_dir[r.u + r.y][0][r.repl_slot];
  write_translation(e, r);
  r.a = 0;
  finish_write(dc, r, e);
  if (!kFourThreads && taken_next_to_complete(r)) co_await kernel::call<&end_ntc_lock>(c.object);
}

// The miss notice: the row's directory is busy two cycles on.
Task<> false_update_d_erat(Ctx c) {
  ref& r = *c.data<ref>();
  if (!in_range(r.trace_grup, kEratRows)) co_await fail(15, here());
  co_await wait_for(2 + kLaterStart);
  mark_directory_busy(*c.self<L1Dcache>(), r.trace_grup, now() + 1);
  co_await wait_for(1);
}

const bool defined = define_method<&update_d_erat_new>(methods::L1Dcache::update_d_erat_new_ref) &&
                     define_method<&false_update_d_erat>(methods::L1Dcache::false_update_d_erat_ref);

}  // namespace
}  // namespace model::translation
