// An instruction beat of the nest: its statistics, the sector count of its
// fetch tag, and one write agent per sector for the L1 instruction cache.
#include <cstdint>
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/nest/l1d_receive/receive.hpp"

namespace model::nest_return {

using kernel::pass_time;

namespace {

// The beat's fields as the instruction cache's write agent reads them.
struct InstBeat {
  std::int64_t kind;    // bits 0 to 2 of valid_lmqid: bit 2 prefetch, bits 1 and 0 wg and taken branch
  std::int64_t thread;  // bits 0 to 2 of valid_iid
  std::int64_t type;    // bits 3 and 4 of valid_iid
  std::int64_t tag;     // the fetch tag, valid_iid from bit 5 up
  std::int64_t sectors; // sectors the beat delivers
  std::int64_t demand;  // 1 a demand beat; a value above 2 counts as 1

  explicit InstBeat(const Inst_back_tag& b)
      : kind(b.valid_lmqid & 7),
        thread(b.valid_iid & 7),
        type((b.valid_iid >> 3) & 3),
        tag(b.valid_iid >> 5),
        sectors(!kFourThreads && two_sectors(b.stat_source) ? 2 : 1),
        demand(b.valid > 2 ? 1 : b.valid) {}
  std::int64_t wg() const { return (kind >> 1) & 1; }
  std::int64_t taken() const { return kind & 1; }
};

// The beat's fetch and source counters of demand beats.
void count_beat(stat_& st, const InstBeat& beat, std::int64_t stat_source) {
  if (beat.demand != 1) return;
  const std::int64_t source = stat_source % 10, all = all_threads_row(), wg = beat.wg(), bt = beat.taken(),
                     n = beat.sectors;
  const bool l2 = from_summary_l2(source), beyond = beyond_summary_l2(source);
  if (beat.kind >= 4) {
    if (l2) st.ICpre[wg][bt][8].count += n;
    if (beyond) st.ICpre[wg][bt][9].count += n;
    st.ICpre_GPS[beat.thread][wg][bt][source].count += n;
    st.ICpre_GPS[all][wg][bt][source].count += n;
  } else {
    if (l2) st.IC[wg][bt][5].count += n;
    if (beyond) st.IC[wg][bt][6].count += n;
    st.IC_GPS[beat.thread][wg][bt][source].count += n;
    st.IC_GPS[all][wg][bt][source].count += n;
  }
}

// Starts the write of sector m of the beat's line into the thread's L1
// instruction cache.
void write_sector(Receive& r, ref* d, const InstBeat& beat, std::int64_t m, bool back_to_back) {
  const Inst_back_tag& b = r.ci->inst_back;
  d->trace = beat.thread;
  d->id = beat.kind & 3;
  d->prefetch = beat.kind >= 4 ? 1 : 0;
  d->wg = beat.wg();
  d->branch_taken = beat.taken();
  d->demand = beat.demand;
  d->r_addr_a = b.valid_addr - 32 * ((b.valid_addr >> 5) & 3) + 32 * m;
  d->r_addr_b = b.valid_Haddr;
  d->y = m;
  d->cache_index = d->e_tag = b.valid_lmqid >> 5;
  d->fetch_sector = (b.valid_lmqid >> 3) & 3;
  d->fetch_id = beat.tag;
  d->sub_id = b.stat_source;
  d->page_size = b.stat_source % 10;
  d->abcd = back_to_back ? 1 : 0;
  spawn(methods::ifetch_unit::update_ruvan_from_gps_ref, r.dc->traces[beat.thread].ifu);
}

// The sectors a beat writes: a two-sector beat its sector and the
// complement, or, back to back, its sector and the other half's, then the
// two left over.
void write_sectors(Receive& r, ref* d, const InstBeat& beat, Ifetch_itag_tag& itag) {
  const Inst_back_tag& b = r.ci->inst_back;
  const std::int64_t s = (b.valid_addr >> 5) & 3;
  if (kFourThreads || !two_sectors(b.stat_source)) {
    write_sector(r, d, beat, s, false);
  } else if ((b.flags & 1) != 0) {
    write_sector(r, d, beat, s, true);
    write_sector(r, d, beat, s ^ 2, true);
    itag.b_to_b = 1;
  } else if (itag.b_to_b == 1) {
    write_sector(r, d, beat, s ^ 3, true);
    write_sector(r, d, beat, s ^ 1, true);
    itag.b_to_b = 0;
  } else {
    write_sector(r, d, beat, s, false);
    write_sector(r, d, beat, s ^ 1, false);
  }
}

}  // namespace

void take_instruction_return(Receive& r, ref& d) {
  const Inst_back_tag& b = r.ci->inst_back;
  if (b.coming != 0) ++r.st->POWER_ICACHE_STATS[b.iid & 7][9].count;
  if (b.valid == 0) return;
  const InstBeat beat(b);
  ++r.st->POWER_ICACHE_STATS[beat.thread][10].count;
  count_beat(*r.st, beat, b.stat_source);
  if (beat.tag >= size_of(r.nest->ifetch_itag)) {
    std::fprintf(stderr, " receive trace %d itag %d sector ? t %f \n", w(beat.thread), w(beat.tag), pass_time());
    stop();
  }
  Ifetch_itag_tag& itag = r.nest->ifetch_itag[beat.tag];
  itag.sectors += beat.sectors;
  if (itag.sectors > 4) {
    std::fprintf(stderr,
                 b.stat_source % 10 == 5 ? " 5receive trace %d itag %d sectors ? %d type %d t %f \n"
                                         : " 1receive trace %d itag %d sectors ? %d type %d t %f \n",
                 w(beat.thread), w(beat.tag), w(itag.sectors), w(beat.type), pass_time());
    stop();
  }
  if (itag.sectors == 4) {
    itag.used = itag.sectors = 0;
    itag.ready_t = now() + 7;
  }
  write_sectors(r, &d, beat, itag);
}

}  // namespace model::nest_return
