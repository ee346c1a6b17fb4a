/*
 * Gives the admission tests of a dispatch group their shared ways out and their cycle marks. A
 * failed test is booked and then sub-calls the reject, whose answer comes back to the caller,
 * while the flush and the clean-up are transfers that take over from it. Each of these calls
 * carries the caller's source line in its target.
 */
#include "model/mapper/dispatch/admission.hpp"

#include <iterator>

#include "model/front/fetch_stats/slot_rows.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/dispatch_build.hpp"
#include "model/mapper/dispatch/serializer.hpp"

namespace model::dispatch {

kernel::SlotCall<bool> reject(const Dispatch& d, const RejectRow& row, StillFails repeat, std::source_location loc) {
  book_reject(d, row);
  // Written even when `repeat` is null, so the reject cannot take up a repeat left by an earlier
  // call.
  if constexpr (kBuild.reject_retries) next_reject_repeat = {&row, repeat};
  return test(methods::mapper::dispatch_reject_inst, kernel::Target(d.map_header, kernel::Line{kernel::line_of(loc)}));
}

kernel::SlotTransfer hold_flush(const Dispatch& d, std::int64_t code, std::int64_t mapper::*test_flag,
                                std::source_location loc) {
  mapper& map = *d.map;
  release(map.dispatcher_busy, d.op->trace_grup_ifu);
  map.test_grup_logjam = 0;
  // The caller names its own test's flag through the member pointer.
  map.*test_flag = 0;
  d.op->cmp_slot_match = code;
  return transfer(methods::ifetch_unit::flush_on_dispatch_hold_inst,
                  kernel::Target(map.traces[d.t()].ifu, kernel::Line{kernel::line_of(loc)}));
}

void print_trace_line(const Dispatch& d, const char* what) {
  std::fprintf(stderr, "id %d trace %d %s at %f\n", w(d.op->id), w(d.op->trace), what, kernel::pass_time());
}

void set_stage_slot(const Dispatch& d, std::int64_t value) {
  const inst& op = *d.op;
  stat_& st = *d.st;
  const std::int64_t slot = op.groop_slot;
  if (slot < 0 || slot >= static_cast<std::int64_t>(std::size(st.dispatch_stage_slot))) return;
  const std::int64_t u = unit_class(op);
  const bool uniq = u == 2 || ((u == 4 || u == 8) && op.access <= 1);
  // An op whose `myside` is out of range still gets the common mark below.
  if (uniq && op.myside >= 0 && op.myside < static_cast<std::int64_t>(std::size(st.dispatch_stage_slot_uniq))) {
    st.dispatch_stage_slot_uniq[op.myside][slot].slot = value;
    fetch_stats::mark_slot_row(op.myside);
  }
  st.dispatch_stage_slot[slot].slot = value;
  fetch_stats::mark_slot_block(slot);
}

void block_next_cycle(const Dispatch& d) {
  const std::int64_t b = now() + 1;
  d.op->w = b;
  // Ring slots are reused, so the full cycle number is stored: at cycle 99 the slot for 100
  // receives 100.
  d.map->block_dispatch_lsrq[ring_index(b, std::size(d.map->block_dispatch_lsrq))].xtime = b;
  if (debug(*d.st, d.st->ltag_debug != 0))
    std::fprintf(stderr, "id %d trace %d block_dispatch_lsrq[%d] at %f\n", w(d.op->id), w(d.op->trace), w(b),
                 kernel::pass_time());
}

kernel::SlotTransfer end_dispatch(const Dispatch& d, std::source_location loc) {
  return transfer(methods::mapper::clean_up_dispatch_inst,
                  kernel::Target(d.map_header, kernel::Line{kernel::line_of(loc)}));
}

}  // namespace model::dispatch
