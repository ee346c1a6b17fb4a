// SRQ entries: a store in the address pipe takes the first free entry of the
// L1 data cache's store reorder queue, filled from its record and instruction
// word, and gives it back when it is flushed in the pipe.
#include <cstdio>

#include "model/common/address_form.hpp"
#include "model/common/operation.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/fx_pipes/srq_threads.hpp"
#include "model/lsu/store_pipe/store_pipe.hpp"
#include "model/mapper/lsq/srq_occupancy.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::store {
namespace {

using namespace kernel;

constexpr std::int64_t kPageBits = kFourThreads ? 0xffff : 0xfffff;  // start0, end0, ea_start0, ea_end0
constexpr std::int64_t kLineBits = 0xfff;                             // start1, end1, ea_start1, ea_end1
constexpr std::int64_t kCacheSets = kFourThreads ? 31 : 63;
constexpr std::int64_t kNoCheckpoint = 9999;  // opcode_ext of an operation the SRQ records as thread 9999

std::int64_t barrier_of(const inst& op) {
  if (op.opcode == 31 && op.opcode_ext == 854) return 2;
  return (op.etype & kEtypeSync) != 0 ? 1 : 0;
}

// The entry's words that its earlier owner's later steps set (issue_time,
// lwarx_pending, in_sdq_t, value1, ...) are left as they are: the steps of the
// new owner set them before they are read.
void fill(LRQ_tag& e, const inst& op, std::int64_t now) {
  const std::int64_t ea_end = op.addr_end + op.xaddr_a - op.addr;
  const AddressForm form = address_form(op);
  e.gtag = op.gtag;
  e.iid = op.id;
  e.start = e.end = 0;
  e.start0 = op.addr & kPageBits;
  e.end0 = op.addr_end & kPageBits;
  e.start1 = op.addr & kLineBits;
  e.end1 = op.addr_end & kLineBits;
  e.tag2 = op.addr_b;
  e.cache_index = (op.xaddr_a >> 7) & kCacheSets;
  e.cmpl_slot = op.cmpl_index;
  e.load_waiting = 0;
  e.barrier = barrier_of(op);
  e.stwcx_pending = op.store_agen_for_stwcx;
  e.in_sdq = 0;
  e.tstamp = now;
  e.trace_cpr = op.opcode_ext == kNoCheckpoint ? kNoCheckpoint : op.trace;
  e.dcbzx = op.dcbz;
  e.in_cache_time = 0;
  e.form = form.form;
  e.RA = form.ra;
  e.RB = form.rb;
  e.displacement = form.displacement;
  e.iaddr = op.iaddr;
  e.iaddr_d = op.iaddr_d;
  e.ld_hit_st = 0;
  e.ea_start = e.ea_end = 0;
  e.ea_start0 = op.xaddr_a & kPageBits;
  e.ea_end0 = ea_end & kPageBits;
  e.ea_start1 = op.xaddr_a & kLineBits;
  e.ea_end1 = ea_end & kLineBits;
  e.post_pipe = 0;
}

void get_cmp_slot(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  const std::int64_t now = v.now();
  for (std::int64_t i = 0; i < lsu::kSrqEntries; ++i) {
    LRQ_tag& e = v.l1->SRQ[i];
    if (e.iid != 0) continue;
    op.cmp_slot_num = i;
    ptr_assign(&op.cmp_slot_held, header_of(&op), &e, header_of(v.l1));
    fill(e, op, now);
    lsu::SrqThreads::filled(v.l1, i, e.trace_cpr);
    op.cycle_srq = now;
    return;
  }
  std::fprintf(stderr, " ran at of srqs??? number used %d  my etype %8x id %d time %f \n", as_int(v.l1->store_q_used),
               static_cast<unsigned>(op.etype), as_int(op.id), pass_time());
  java_exit(pass_time());
}

void flush_store(Ctx c) {
  fx::View v(c);
  const inst& op = *v.op;
  count_last_stage(v, kFlushed);
  if (auto* e = static_cast<LRQ_tag*>(op.cmp_slot_held.addr)) e->iid = 0;
  if (op.uses_a_srq != 1) return;
  srq::release_uncompleted(*v.l1, op.trace, op.trace_grup, 1);
  if (v.st->ltag_debug != 0 && in_print_window(*v.st))
    std::fprintf(stderr, "drop srq id %d trace %d at %f\n", as_int(op.id), as_int(op.trace), pass_time());
}

const bool defined = define_method<&get_cmp_slot>(methods::fx_unit::get_cmp_slot_inst, 10620) &&
                     define_method<&flush_store>(methods::fx_unit::flush_store_inst, 10654);

}  // namespace
}  // namespace model::store
