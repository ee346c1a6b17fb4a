// The receive agent of the L1 data cache: once a cycle it takes the nest's
// outputs off the core interface record (report codes, store-queue credits,
// icbi and dcbi, data and table-walk beats and their announcements,
// instruction sectors) and drives the load-miss queue through L2-miss
// marking, way claim, directory install and release.
#include <bit>
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l1d_receive/receive.hpp"
#include "model/nest/l1d_receive/report_stamp.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace nest_return;

// The nest's report codes for load-miss-queue entries; a code for an entry
// no longer in use is dropped. A slot beyond the queue names no entry. The
// walk leaves every slot clear.
void take_report_codes(Receive& r) {
  if (NoLmqReport::known(r.ci)) return;
  for (std::int64_t k = 0; k < size_of(r.ci->lmq_status); ++k) {
    Val_tag& slot = r.ci->lmq_status[k];
    if (slot.val == 0) continue;
    if (k >= kLmqEntries) {
      std::fprintf(stderr,
                   "ERROR: nest report code %d in lmq_status slot %d, beyond the load-miss queue of %d entries t %f\n",
                   w(slot.val), w(k), w(kLmqEntries), pass_time());
      stop();
    }
    LMQ_tag& e = r.dc->LMQ[k];
    if (e.using_ != 0) {
      e.nest_status = slot.val;
      e.nest_status_t = now();
      LmqReportStamp::stamp(r.dc);
    }
    slot.val = 0;
  }
  NoLmqReport::set(r.ci);
}

// The L1.5 store-queue entries the nest freed return to the core's credits.
void take_store_credits(Receive& r) {
  core& ci = *r.ci;
  if (ci.retire_store_q_entry == 0) return;
  r.nest->L1_5_store_q_avail += ci.retire_store_q_entry;
  r.nest->L1_5_store_q_avail_o += ci.retire_store_q_entry_o;
  r.nest->L1_5_store_q_avail_e += ci.retire_store_q_entry_e;
  ci.retire_store_q_entry = ci.retire_store_q_entry_o = ci.retire_store_q_entry_e = 0;
}

// An icbi and a dcbi each start their invalidation agent.
void take_invalidations(Ctx c) {
  Receive r(c.object);
  std::int64_t& icbi = r.ci->inst_back.icbi_valid;
  std::int64_t& dcbi = r.ci->datu_back.dcbi_valid;
  if (icbi != 0 && icbi != 1) return fail_body(15, here().value);
  if (icbi == 1) {
    spawn(methods::L1Dcache::icbi_req_gpsctrlx, c.object);
    r.dc->icbi_block_store_t = now();
    icbi = 0;
  }
  if (dcbi != 0 && dcbi != 1) return fail_body(15, here().value);
  if (dcbi == 1) {
    spawn(methods::L1Dcache::dcbi_req_gpsctrlx, c.object);
    r.dc->dcbi_block_store_t = now();
    dcbi = 0;
  }
}

// The nest's cancels of instruction fetch tags.
void take_tag_cancels(Ctx c) {
  Receive r(c.object);
  Inst_back_tag& back = r.ci->inst_back;
  for (auto [flag, tag] : {std::pair{&back.itag0_cancel, back.itag0}, std::pair{&back.itag1_cancel, back.itag1}}) {
    if (*flag != 0 && *flag != 1) return fail_body(15, here().value);
    if (*flag == 0) continue;
    Ifetch_itag_tag& itag = r.nest->ifetch_itag[tag];
    itag.used = itag.sectors = 0;
    itag.ready_t = now() + 2;
    *flag = 0;
  }
}

// An announced sector whose data has not come within three cycles is
// forgotten. Only the entries the walk found announced can hold one.
void forget_stale_announcements(Receive& r, std::uint32_t announced) {
  const std::int64_t t = now();
  for (; announced != 0; announced &= announced - 1) {
    LMQ_tag& e = r.dc->LMQ[std::countr_zero(announced)];
    if (e.using_ == 0) continue;
    for (int s = 0; s < 4; ++s) {
      Sector3_tag& sector = e.sector[s];
      if (sector.pre_valid == 0 || sector.valid != 0 || sector.pre_valid + 3 >= t) continue;
      e.sector_came[s].signal = e.sector_came[s].when = 0;
      sector.pre_valid = 0;
    }
  }
}

Task<> receive_agent(Ctx c) {
  co_await wait_for(1);
  require_receive_links(*c.self<L1Dcache>());
  LmqInUse::drop();
  NoLmqReport::drop();
  Receive r(c.object);
  for (;;) {
    take_report_codes(r);
    take_store_credits(r);
    // The steps below that read one slot of the record are entered only when
    // it is set: a clear slot has nothing to take.
    const Inst_back_tag& inst = r.ci->inst_back;
    const Datu_back_tag& data = r.ci->datu_back;
    if (inst.icbi_valid != 0 || data.dcbi_valid != 0) co_await kernel::call<&take_invalidations>(c.object);
    r.dc->coming_back_busy = r.dc->write_back_busy = 0;
    if (data.valid == 1) co_await kernel::call<&take_data_return>(c.object);
    if (data.valid == 2) {
      std::fprintf(stderr, " saw fast valid gps signal 2 time %f \n", pass_time());
      stop();
    }
    if (data.coming != 0) co_await kernel::call<&take_announcement>(c.object);
    // No step from here to the wait takes an entry: one not in use stays so.
    const bool empty = LmqInUse::known_empty(r.dc);
    const LmqWalk lmq = empty ? count_empty_lmq(r) : walk_lmq(r, LmqInUse::maybe(r.dc));
    if (!empty) LmqInUse::keep(r.dc, lmq.in_use);
    bool install_due = lmq.install_due;
    if (lmq.claim_due) {
      co_await kernel::call<&claim_ways>(c.object);
      install_due = some_entry_due(*r.dc, &LMQ_tag::update_directory_time);
    }
    if (install_due) co_await kernel::call<&install_lines>(c.object);
    take_instruction_return(r, *c.data<ref>());
    if (inst.itag0_cancel != 0 || inst.itag1_cancel != 0) co_await kernel::call<&take_tag_cancels>(c.object);
    if (lmq.announced != 0) forget_stale_announcements(r, lmq.announced);
    co_await wait_for(1);
  }
}

// The other sector of the same 64-byte half as sector `x`.
void complement_sector(Ctx c) {
  auto* d = c.data<ref>();
  if (d->x < 0 || d->x > 3) return fail_body(15, here().value);
  d->x ^= 1;
}

const bool defined = define_method<&receive_agent>(methods::L1Dcache::gps_receive_data_ref) &&
                     define_method<&complement_sector>(methods::L1Dcache::get_complement_sector_ref);

}  // namespace
}  // namespace model
