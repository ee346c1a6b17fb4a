// The fill of the LMQ entry a missed load or prefetch operation has taken:
// the entry is marked in use with the miss, the operation and the sectors it
// asks for, the set counts one more pending directory update and a way of
// the set is reserved for the reload (none when every way waits for one). A
// dcbtst hands its line to an L3 touch instead and finishes as a hit.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/lsu/load_pipe/miss.hpp"
#include "model/lsu/store_pipe/store_pipe.hpp"
#include "model/nest/l1d_receive/lmq_empty.hpp"
#include "model/nest/l1d_receive/report_stamp.hpp"

namespace model::load_pipe {

using namespace kernel;

namespace {

using U = std::uint64_t;

constexpr std::int64_t kSets = lsu::kSizes.l1d_sets;
constexpr auto kWays = static_cast<std::int64_t>(std::extent_v<decltype(L1Dcache::dir), 1>);
constexpr std::int64_t kL15Sets = 128;
constexpr std::int64_t kTouchHold = 100;  // load_count of a dcbtst's entry until its touch frees it
constexpr std::int64_t kNoWay = 2;        // cache_inhibit: no way of the set is free for the reload
constexpr std::int64_t kStoreHint = 16;   // the touch hint of a dcbtst that asks for the line to store
constexpr std::int64_t kStoreTouch = 4, kTouch = 5;  // the L3 touch's command by hint
constexpr std::int64_t kChosenSlotPrint = 8;         // lsqa_debug bit of the chosen-way line

bool is_dcbtst(const inst& op) { return op.prefetch == 0 && op.dcbt != 0 && op.opcode == 31 && op.opcode_ext == 246; }
std::int64_t touch_hint(const inst& op) { return (U(op.image) >> 21) & 31; }

void print_alloc(const View& v) {
  const inst& op = *v.op;
  const stat_& st = *v.st;
  if (st.tessel_track_prq != 0 || (in_print_window(st) && (st.tessel_print_prq >= 5 || st.ltag_debug != 0)))
    std::fprintf(stderr,
                 "LMQ ALLOC - Load id %d trace %d allocates LMQ with address EA 0x%08x:%8x side %d prefetch %d at %f\n",
                 as_int(op.id), as_int(op.trace), static_cast<unsigned>(op.addr_b), static_cast<unsigned>(op.addr),
                 as_int(op.myside), as_int(op.prefetch), pass_time());
}

// The fields of the miss and the operation, the sectors cleared.
void write_miss(View& v, LMQ_tag& e) {
  const inst& op = *v.op;
  const std::int64_t now = v.now();
  const std::int64_t prefetched = op.prefetch != 0 || op.dcbt != 0 ? 1 : 0;
  e.using_ = 1;
  nest_return::LmqInUse::took(v.l1, &e - v.l1->LMQ);
  e.valid_source = e.wake_up = e.seen_reject = 0;
  e.using_time = now;
  e.load_count = 1;
  e.load_count_nc = 0;
  e.miss_addr = op.addr;
  e.miss_addr_end = op.addr_end;
  e.tag2 = op.addr_b;
  e.assign_cache_line_time = e.update_directory_time = e.coming_directory_time = 0;
  e.store_forward = e.store_invalidate = 0;
  e.cache_index = static_cast<std::int64_t>((U(op.xaddr_a) >> 7) % kSets);
  e.start_wait_time = now;
  e.prefetched = e.prefetch_alloced = prefetched;
  e.rqq_tag = op.rq_tag;
  e.ddcbt = op.dcbt;
  e.miss_work = 0;
  e.mw_conf = 1;
  e.l15_lru = 0;
  e.inst_id = op.id;
  e.inst_sub_id = op.sub_id;
  e.arch_id = op.arch_id;
  e.trace_lmq = op.trace;
  e.side = unit_of_side(op.myside);
  e.gid = op.gtag;
  e.arch_id2 = e.dval = 0;
  e.L1_5_cache_index = static_cast<std::int64_t>((U(op.xaddr_a) >> 7) % kL15Sets);
  for (auto& s : e.sector_came) s = {};
  for (auto& s : e.sector) s.pre_valid = s.valid = s.asked_for = s.written_t = 0;
}

void write_state(View& v, LMQ_tag& e) {
  const inst& op = *v.op;
  e.lwarx_pending = op.lwarx;
  e.first_valid_time = e.cache_inhibit = e.first_coming_time = e.L2_miss_pending = e.flush_lhx_t = 0;
  e.xaddr_a = op.xaddr_a;
  e.add_2nd_thread = op.super_load;
  e.nest_status = 0;
  e.nest_status_t = v.now();
  nest_return::LmqReportStamp::stamp(v.l1);
  e.suspended = e.lsu_start = e.lsu_start_fast = 0;
}

// The operation's sector, and with a sectored cache the other sector of its
// 64-byte half as well.
Task<> ask_for_sectors(Ctx c) {
  View v(c);
  inst& op = *v.op;
  LMQ_tag& e = v.l1->LMQ[op.lmq_num];
  const std::int64_t k = miss::sector_of(op.addr);
  e.sector[k].asked_for = op.prefetch == 0 ? 1 : 0;
  switch (v.l1->sectored_dcache) {
    case 0: co_return;
    case 1: break;
    default: co_await fail(15, Line{__LINE__});
  }
  op.x = k;
  e.sector[op.x].asked_for = 1;
  co_await call(methods::fx_unit::get_complement_sector_inst, c.object);
  e.sector[op.x].asked_for = 1;
}

// The miss address in a and b and the dump's closing line.
void print_reload_line(View& v, const char* text, bool with_slot) {
  inst& op = *v.op;
  const LMQ_tag& e = v.l1->LMQ[op.lmq_num];
  op.a = e.miss_addr;
  op.b = e.tag2;
  if (with_slot)
    std::fprintf(stderr, text, as_int(op.repl_slot), static_cast<unsigned>(op.a), static_cast<unsigned>(op.b));
  else
    std::fprintf(stderr, text, static_cast<unsigned>(op.a), static_cast<unsigned>(op.b));
  std::fprintf(stderr, "\n");
}

// The way the reload fills, reserved in the directory; none when every way
// of the set waits for a reload.
Task<> choose_way(Ctx c) {
  View v(c);
  inst& op = *v.op;
  const std::int64_t set = static_cast<std::int64_t>((U(op.xaddr_a) >> 7) % kSets);
  auto& ways = v.l1->dir[set];
  bool free = false;
  for (std::int64_t w = 0; w < kWays; ++w) free = free || ways[w].pending == 0;
  if (!free) {
    v.l1->LMQ[op.lmq_num].cache_inhibit = kNoWay;
    if (v.st->print_L1D != 0) {
      co_await call(methods::L1Dcache::print_L1D_inst, v.unit->dcache);
      print_reload_line(v, " No slot No reload real addr %8x %8x \n", false);
    }
    co_return;
  }
  co_await call(methods::L1Dcache::select_assoc_slot_inst, v.unit->dcache);
  if (op.repl_slot < 0 || op.repl_slot >= kWays) co_await fail(15, Line{__LINE__});
  if ((v.l1->lsqa_debug & kChosenSlotPrint) != 0 && in_lsqa_window(*v.l1))
    std::fprintf(stderr, "  LOAD MISS id %d tr %d part_id %d chose slot %d t %f \n", as_int(op.id), as_int(op.trace),
                 as_int(op.part_id), as_int(op.repl_slot), pass_time());
  co_await call(methods::L1Dcache::get_ps_tag_inst, v.unit->dcache);
  LMQ_tag& e = v.l1->LMQ[op.lmq_num];
  e.ps_tag = op.v;
  e.repl_slot_lmq = op.repl_slot;
  e.assign_cache_line_time = 0;
  if (v.st->print_L1D != 0) {
    co_await call(methods::L1Dcache::print_L1D_inst, v.unit->dcache);
    print_reload_line(v, " ---- select %d real addr %8x %8x \n", true);
  }
  ways[op.repl_slot].pending = 1;
}

}  // namespace

Task<Exit> lmq_fill(Ctx c) {
  View v(c);
  inst& op = *v.op;
  print_alloc(v);
  ++v.l1->load_q_used_miss;
  ++v.map->dispatch[op.trace].load_q_used_miss;
  ++v.st->lmq_alloc;
  LMQ_tag& e = v.l1->LMQ[op.lmq_num];
  write_miss(v, e);
  if (op.prefetch == 0) ++v.st->PMU_DCACHE_MISS_REQ[op.trace].count;
  co_await kernel::call<&ask_for_sectors>(c.object);
  write_state(v, e);
  if (is_dcbtst(op)) {
    op.j = touch_hint(op);
    op.y = op.j == kStoreHint ? kStoreTouch : kTouch;
    e.load_count = kTouchHold;
    e.store_forward = 1;
    op.a = 0;
    spawn_on_copy(methods::fx_unit::lsu_L3_prefetch_inst, c.agent_data, c.object);
    co_return co_await kernel::call<&hit_tail>(c.object);
  }
  Update_dir_tag& pending = v.l1->update_dir[(U(op.xaddr_a) >> 7) % kSets];
  ++pending.update_set;
  ++pending.tr[op.trace].num;
  if (op.prefetch != 0) e.load_count_nc = 1;
  co_await kernel::call<&choose_way>(c.object);
  co_return co_await kernel::call<&miss_request>(c.object);
}

}  // namespace model::load_pipe
