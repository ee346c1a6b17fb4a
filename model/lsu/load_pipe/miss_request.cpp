// The miss request of an operation that owns its LMQ entry, in the cycle of
// the fill: the side's request port (one request a side and one bypass-tagged
// request a cycle), the request in the side's slot of the core interface
// record, the viewer records, the L1 prefetch machine's release and the age
// of the stream's matching L2 touch; a software touch gives its entry up and
// finishes as a hit, every other operation counts a line-crossing access,
// passes the misaligned check and hands its agent to the wait for its data.
#include <cstdio>
#include <iterator>

#include "kernel/pipeview/pipeview.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/load_pipe/miss.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::load_pipe {

using namespace kernel;

namespace {

using U = std::uint64_t;

constexpr std::int64_t kTaggedPort = 0x10;           // ld_requests: a bypass-tagged request this cycle
constexpr std::int64_t kLoad = 3, kLoadReserve = 6;  // cmd
constexpr std::int64_t kNearDemand = 1, kFarDemand = 11, kTouchDemand = 0, kStoreTouchDemand = 3;
constexpr std::int64_t kStoreHint = 16;
constexpr std::int64_t kTouchRing = std::extent_v<decltype(Tessel_prq_tag::send_histo)>;
constexpr std::int64_t kRequestMilestone = 140, kPrefetchMilestone = 208, kMachineMilestone = 262;
constexpr std::int64_t kAddressTag = 13;
constexpr std::int64_t kMissLeft = 3;  // load_L1_miss of an operation that sent its own miss

// Bypass slot code and tag by side, with fast_ld_bypass.
struct Bypass {
  std::int64_t code, tag;
};
constexpr Bypass kBypass[] = {{3, 0}, {1, 2}, {4, 0}, {2, 1}};
// The request slot a side writes: sides 1 and 2 crossed (four threads: its own).
constexpr std::int64_t kSlotOfSide[] = {0, 2, 1, 3};

bool prefetching(const inst& op) { return op.prefetch != 0; }
bool plain_touch(const inst& op) { return op.dcbt != 0 && op.prefetch == 0 && op.lwarx == 0; }

void count_request(View& v) {
  inst& op = *v.op;
  stat_& st = *v.st;
  if (prefetching(op) && st.tessel_print_prq != 0 && in_print_window(st))
    std::fprintf(stderr, "L1 prefetch id %d  making reqest (dtag %d)        @ %f\n", as_int(op.id), as_int(op.dtag),
                 pass_time());
  const std::int64_t p = prefetching(op) ? 1 : 0;
  st.DCP[33].count += p;
  st.POWER_DPF[1].count += p;
  ++st.POWER_GPS_REQ[v.side()][p != 0 ? 0 : 1].count;
}

// The concurrent-bypass tag in v (0: none); a tag that wins while an entry of
// its priority was taken in the previous cycle goes to that entry instead.
void bypass_tag(Ctx c, View& v) {
  inst& op = *v.op;
  op.v = 0;
  if (kShortPipe || deref<core>(v.unit->gps)->fast_ld_bypass != 1) return;
  op.z = kBypass[v.side()].code;
  op.v = kBypass[v.side()].tag;
  if (op.v == 0 || op.v != deref<gps>(v.unit->newgps)->cosk_concurrent_bypass_winner) return;
  const std::int64_t k = miss::first_entry(
      *v.l1, [&](const LMQ_tag& e) { return e.miss_pri == op.v && e.alloc_time == v.now() - 1; });
  if (k < 0) return;
  op.c = k;
  op.v = 0;
  spawn_on_copy(methods::fx_unit::change_bypass_winner_inst, c.agent_data, c.object);
}

// The side's port for this cycle; a second request of a side ends the run.
void take_port(View& v) {
  inst& op = *v.op;
  std::int64_t& ports = v.l1->ld_requests;
  op.b = std::int64_t{1} << v.side();
  if ((ports & op.b) != 0) {
    std::fprintf(stderr, " id %d addr %8x side %d cmd %d demand %d twice time %f \n", as_int(op.id),
                 static_cast<unsigned>(op.addr), as_int(op.myside), as_int(op.x), as_int(op.y), pass_time());
    java_exit(pass_time());
  }
  ports |= op.b;
  if (op.v == 0) return;
  if ((ports & kTaggedPort) != 0)
    op.v = 0;
  else
    ports |= kTaggedPort;
}

std::int64_t demand_of(inst& op, std::int64_t unit) {
  if (prefetching(op)) return op.dtag;
  std::int64_t y = kShortPipe || ((std::int64_t{1} << unit) & 0xa) != 0 ? kNearDemand : kFarDemand;
  if (op.dcbt != 0) {
    op.j = (U(op.image) >> 21) & 0x1f;
    y = op.j == kStoreHint ? kStoreTouchDemand : kTouchDemand;
  }
  return y;
}

void write_request(View& v) {
  inst& op = *v.op;
  op.x = op.lwarx != 0 ? kLoadReserve : kLoad;
  op.y = demand_of(op, v.side());
  op.z = kShortPipe ? v.side() : kSlotOfSide[v.side()];
  op.a = prefetching(op) ? op.vmx_type : 1;
  Lsu0_req_tag& r = miss::request_slot(*deref<core>(v.unit->gps), op.z);
  r.cmd = op.x;
  r.demand = op.y;
  r.addr = op.addr;
  r.Haddr = op.addr_b;
  r.lmqid = op.lmq_num;
  r.iid = op.id;
  r.core_id = op.xaddr_a;
  r.thread_id = op.trace;
  r.imfo = op.a;
  r.req_dec = op.v != 0 ? 1 : 0;
}

void viewer_records(const inst& op) {
  if (op.prefetch == 0 || op.prefetch == 2) {
    op_milestone(kRequestMilestone, op);
    return;
  }
  if (kScrollPrints && op.id >= 1 && op.id <= kLastTracedId) annotate_16_32(kAddressTag, op.xaddr_a, op.trace + 220, op.id);
  prefetch_milestone(kPrefetchMilestone, op);
}

// The age and ring distance of the stream's L2 touch of this line.
void l2_touch_age(View& v) {
  inst& op = *v.op;
  stat_& st = *v.st;
  const Tessel_prq_tag& s = v.l1->tessel_prq[op.stream];
  std::int64_t n = 0;
  while (n < kTouchRing && s.send_histo[n].saddr != op.addr) ++n;
  if (n == kTouchRing) {
    ++st.FDCP[54].count;
    if (st.tessel_print_prq != 0 && in_print_window(st))
      std::fprintf(stderr, "L1 LOST - L1 touch sent to GPS could not find its L2 stream %d addr %8x id %8d at %f\n",
                   as_int(op.stream), static_cast<unsigned>(op.addr), as_int(op.id), pass_time());
    return;
  }
  op.x = n;
  ++st.PRQ_SEND_HISTO_C[op.stream].count;
  op.y = v.now() - s.send_histo[n].tstamp;
  st.PRQ_SEND_HISTO_T[op.stream].tstamp += op.y;
  st.PRQ_SEND_HISTO_S[op.stream].tstamp += op.y * op.y;
  st.PRQ_SEND_HISTO_TOT += op.y * op.y;
  op.y = s.index - n + (n <= s.index ? 0 : kTouchRing);
  st.PRQ_SEND_HISTO_D[op.stream].count += op.y;
}

// An L1 touch of the stream prefetcher: its counts, its machine released
// (after the drop delay by an agent of its own) and the age of its L2 touch.
void l1_touch(Ctx c) {
  View v(c);
  inst& op = *v.op;
  stat_& st = *v.st;
  if (op.stream < 0 || op.stream >= std::ssize(v.l1->tessel_prq) || op.myslot < 0 ||
      op.myslot >= std::ssize(v.l1->L1_prefetch_machine))
    return fail_body(15, __LINE__);
  ++st.FDCP[28].count;
  switch (op.dtag) {
    case 0: break;
    case 1: ++st.FDCP[76].count; break;
    case 2: ++st.FDCP[75].count; break;
    default: return fail_body(15, __LINE__);
  }
  if (v.l1->tessel_delay_drop_scratch_L1_dyn != 0) {
    spawn_on_copy(methods::mapper::drop_prefetch_machine_inst, c.agent_data, v.unit->cmpl);
  } else {
    prefetch_milestone(kMachineMilestone, op);
    --v.l1->L1_prefetch_machine[op.myslot].count;
  }
  l2_touch_age(v);
}

void print_send(const View& v) {
  const inst& op = *v.op;
  const stat_& st = *v.st;
  if ((st.tessel_print_prq != 0 && in_window(st)) || st.tessel_track_prq != 0)
    std::fprintf(stderr,
                 "L1 SEND - L1 touch sent to GPS stream %d trace %d addr %8x id %8d prefetch %d EA 0x%08x:%08x at %f\n",
                 as_int(op.stream), as_int(op.trace), static_cast<unsigned>(op.addr), as_int(op.id),
                 as_int(op.prefetch), static_cast<unsigned>(op.addr_b), static_cast<unsigned>(op.addr), pass_time());
}

// A software touch: its data stream or stream allocation, and the LMQ entry
// given up (four threads: the nest may announce its data at once). True when
// it finishes as a hit.
Task<bool> software_touch(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (op.dst == 1 && v.st->enable_dst != 0) {
    ++v.st->VMX_dst[2].count;
    spawn_on_copy(methods::mapper::vmx_prefetch_stream_inst, c.agent_data, v.unit->cmpl);
  }
  if (op.dcbt >= 4) {
    switch (v.st->d_prefetch_select) {
      case 1: break;
      case 2: spawn_on_copy(methods::fx_unit::tessel_allocate_stream_inst, c.agent_data, c.object); break;
      default: co_await fail(15, Line{__LINE__});
    }
  }
  auto* e = static_cast<LMQ_tag*>(op.lmq_slot_held.addr);
  if (e == nullptr) co_return false;
  miss::release_share(v, *e);
  op.load_L1_miss = kMissLeft;
  if constexpr (kShortPipe) {
    gps& g = *deref<gps>(v.unit->newgps);
    if (v.now() != g.sent_coming_t) {
      if (co_await test(methods::gps::auto_generate_coming_ld_inst, v.unit->newgps)) {
        g.pre_selected_bypass = v.now() + 1;
        e->sector[miss::sector_of(op.addr)].pre_valid = v.now();
      } else {
        g.pre_selected_bypass = 0;
      }
    }
  }
  co_return true;
}

// The next line of an access that crosses into it: whether the L1 holds it,
// and whether it came by a prefetch.
void count_next_line(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (U(op.addr) >> 7 == U(op.addr_end) >> 7 || op.id >= kFirstWrongPathId || op.prefetch != 0) return;
  const std::int64_t w = next_line_way(v);
  if (w < 0) {
    ++v.st->lineCross[2][0].count;
    return;
  }
  op.x = w;
  ++v.st->lineCross[2][1].count;
  switch (v.l1->dir[next_set(op)][w].prefetched) {
    case 0: op.a = 2; break;
    case 1: op.a = 3; break;
    default: return fail_body(15, __LINE__);
  }
  ++v.st->lineCross[2][op.a].count;
}

}  // namespace

Task<Exit> miss_request(Ctx c) {
  View v(c);
  inst& op = *v.op;
  count_request(v);
  bypass_tag(c, v);
  take_port(v);
  write_request(v);
  viewer_records(op);
  if (op.prefetch == 1 && v.st->d_prefetch_select == 2) co_await kernel::call<&l1_touch>(c.object);
  print_send(v);
  if (plain_touch(op) && co_await kernel::call<&software_touch>(c.object))
    co_return co_await kernel::call<&hit_tail>(c.object);
  op.load_L1_miss = kMissLeft;
  co_await kernel::call<&count_next_line>(c.object);
  if (op.prefetch == 0 && op.dcbt == 0) {
    op.x = 2;
    co_await call(methods::fx_unit::check_misalligned_load_inst, c.object);
  }
  co_return co_await kernel::call<&miss_hand_off>(c.object, true);
}

}  // namespace model::load_pipe
