// The nest's announcement of coming data: the bank write it books, the
// sectors of the load-miss-queue entry it announces, and for a table walk
// the TLB's walk flag.
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l1d_receive/receive.hpp"

namespace model::nest_return {

using namespace kernel;

namespace {

constexpr std::int64_t kLastLoadIndex = 799;
constexpr std::int64_t kDataComing = 128;

// `when` keeps the first announcement's time and `pre_valid` the latest: announced at 100 and 102,
// a sector has signal 2, when 100 and pre_valid 102.
void announce_sector(LMQ_tag& e, std::int64_t s) {
  Sector_came_tag& came = e.sector_came[s];
  if (came.signal == 0) came.when = now();
  ++came.signal;
  e.sector[s].pre_valid = now();
}

}  // namespace

void take_announcement(Ctx c) {
  Receive r(c.object);
  const Datu_back_tag& back = r.ci->datu_back;
  const std::int64_t code = back.coming;
  if (code == 0) return;
  const std::int64_t t = now(), index = back.lmqid;
  // The bank is booked four cycles ahead in a ring of ten, before the index is judged: at cycle
  // 97, slot 1 is booked for cycle 101.
  Dbankwc_tag& bank = r.dc->dbankwc[(t + 4) % 10];
  bank.bbusy_time = t + 4;
  bank.addr = back.addr;
  // These indexes name no queue entry and must leave before the range check, which would end the
  // run.
  if (index > kLastLoadIndex) {
    if (index != kNothingToDo) r.tlb->tablewalking = 1;
    return;
  }
  if (index < 0 || index >= kLmqEntries) {
    std::fprintf(stderr, "ERROR: nest announcement for index %d, which names no load-miss-queue entry t %f\n",
                 w(index), pass_time());
    stop();
  }
  LMQ_tag& e = r.dc->LMQ[index];
  if (!takes_beat(e, back.addr)) return;
  r.dc->coming_back_busy = 1;
  entry_milestones(*r.dc, e, kDataComing);
  const std::int64_t s = (back.addr >> 5) & 3;
  announce_sector(e, s);
  if (two_sectors(code)) {
    // `x` carries the sector in and its complement out.
    c.data<ref>()->x = s;
    run_now<methods::L1Dcache::get_complement_sector_ref>(c.object);
    if (failed()) return;
    announce_sector(e, c.data<ref>()->x);
  }
  // Zero means not yet recorded, so later announcements keep the first times.
  if (e.first_coming_time == 0 && code != 5) e.first_coming_time = t;
  if (e.first_valid_time == 0) e.first_valid_time = t;
}

}  // namespace model::nest_return
