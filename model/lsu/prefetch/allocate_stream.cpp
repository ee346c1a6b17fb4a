// The stream allocation: a load or store that missed and found no stream, or
// a software stream touch, claims an entry of the prefetch request queue.
// Guarded pages, the store window and the same-line block filter the access;
// loads are shown to the delta table and the stride detector; an existing
// stream of the line ends it. Otherwise the oldest unprotected entry of the
// access's half is claimed and reset, its page checked, its ramp chosen by
// the length of the stream it replaces and its first L2 touches placed; a
// load then watches where its missing line came from.
#include <cstdio>

#include "kernel/method.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/prefetch/allocation_tail.hpp"
#include "model/lsu/prefetch/delta_table.hpp"
#include "model/lsu/prefetch/prefetch.hpp"
#include "model/lsu/prefetch/touch_tables.hpp"
#include "model/lsu/prefetch/ramp_refusals.hpp"
#include "model/lsu/prefetch/stream_viewer.hpp"
#include "model/lsu/prefetch/stream_writes.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace prefetch;
namespace ids = methods::fx_unit;
using U = std::uint64_t;

// Stream-touch codes.
constexpr std::int64_t kDescribe = 4, kControl = 5, kStartUp = 333, kStartDown = 222;

// Stream-touch stream numbers: the touch's ID plus this many per thread.
constexpr std::int64_t kTouchStreamsPerThread = CORVANE_THREADS == 4 ? 3 : CORVANE_THREADS == 8 ? 2 : 8;

// Taken from the array itself, so the search in choose_ramp keeps covering the whole table when
// its size changes.
constexpr std::int64_t kVariableRamps = std::extent_v<decltype(stat_::tessel_variable_ramps)>;

// The entries of a side's half of the queue.
constexpr std::int64_t kHalf = kStreams / 2;

// The format must take the id, the line in hex, two integers and the time, in that order; a format
// with other conversions would misread the arguments.
void print_window_line(const char* format, const inst& rec, std::int64_t line, std::int64_t v, std::int64_t w) {
  std::fprintf(stderr, format, as_int(rec.id), static_cast<unsigned>(line), as_int(v), as_int(w), pass_time());
}

// The store window: a store allocates only outside the blocks of the live
// streams, not 1 to 3 cycles after the last store allocation, not at the
// ends of its block and only with tessel_prefetch_stores set. A store whose
// line lies in a stream's block turns that stream into a load/store stream.
bool pass_store_window(L1Dcache& dc, stat_& st, inst& rec, std::int64_t line) {
  const bool print = prq_gate(st, 2);
  const std::int64_t pos = line_position(rec.addr);
  // The line is left in a as well; choose_victim later overwrites a and w with the bounds of the
  // half it searches.
  rec.a = line;
  if (print)
    print_window_line("SPRQ WINDOW CHECK - store id %d laddr %8x dir %d pos %4d checking PRQ at t %f\n", rec, line, 0,
                      pos);
  const U last = static_cast<U>(dc.store_perf_alloc_tstamp);
  // With the last allocation at cycle 100, a store at 101, 102 or 103 is dropped, while 104 passes
  // because 100 > 100 is false. A store in cycle 100 itself also passes, and the same-line block
  // in allocate_stream then stops it if it asks for the same line.
  if (last != cycle() && last > cycle() - 4) {
    if (print)
      std::fprintf(
          stderr, "SPRQ BLOCK TIME LIMIT - store id %d laddr %8x hit on entry %d with laddr %8x -> die at t %f\n",
          as_int(rec.id), static_cast<unsigned>(line), as_int(rec.x), static_cast<unsigned>(last), pass_time());
    ++st.FDCP[70].count;
    return false;
  }
  // The first valid entry with the same upper address and block decides, and the store ends there.
  // FDCP 69 counts just the change of a stream from load to load/store, whereas FDCP 72 counts
  // every hit.
  for (std::int64_t s = 0; s < kStreams; ++s) {
    Tessel_prq_tag& e = dc.tessel_prq[s];
    if (e.tag2 != rec.addr_b || e.valid != 1 || !same_block(e.l_addr, line)) continue;
    rec.x = s;
    if (e.load_store == 0) ++st.FDCP[69].count;
    e.load_store = 1;
    if (print)
      std::fprintf(stderr, "SPRQ WINDOW HIT - store id %d laddr %8x hit on entry %d with laddr %8x -> die at t %f\n",
                   as_int(rec.id), static_cast<unsigned>(line), as_int(s), static_cast<unsigned>(e.l_addr),
                   pass_time());
    ++st.FDCP[72].count;
    return false;
  }
  // This test stands after the stream search on purpose of effect: with store prefetching off, a
  // store still turns the stream it hits into a load/store stream, but allocates nothing.
  if (st.tessel_prefetch_stores == 0) return false;
  if (print)
    print_window_line("SPRQ WINDOW MISS - store id %d laddr %8x dir %d pos %4d missed PRQ -> check last line at t %f\n",
                      rec, line, 0, pos);
  rec.b = 15;
  // Positions 2 to 13 go on; 0, 1, 14 and above are dropped and counted in FDCP 71.
  if (pos <= 1 || pos >= 14) {
    if (print)
      std::fprintf(stderr,
                   "SPRQ STORE KILL - store id %d files direction/position test with line pos %4d -> die at t %f\n",
                   as_int(rec.id), as_int(rec.b), pass_time());
    ++st.FDCP[71].count;
    return false;
  }
  // Tells matching_stream that this store has already been compared with the streams by block. The
  // caller clears w before the window, so a 1 there can come from here alone.
  rec.w = 1;
  if (print)
    std::fprintf(
        stderr,
        "SPRQ WINDOW PASS - store id %d passed direction test with dir %d and line pos %4d -> allocate at t %f\n",
        as_int(rec.id), 0, as_int(pos), pass_time());
  return true;
}

// The first live stream of the access's partition and upper address that
// expects the line: a load matches load streams only, a store that passed
// the window (w 1) none.
std::int64_t matching_stream(const L1Dcache& dc, inst& rec, std::int64_t line) {
  // b and c turn the store test into one expression: for a load or other access c is 0, so e.store
  // must be 0; for a store b is 1 and e.store is not looked at. A load stream that a store has
  // joined keeps store 0 and changes load_store, so loads still match it.
  rec.b = rec.access == kStore ? 1 : 0;
  if (rec.access != kStore) rec.c = 0;
  for (std::int64_t s = 0; s < kStreams; ++s) {
    const Tessel_prq_tag& e = dc.tessel_prq[s];
    // l_addr holds the line the stream expects next, since start_stream moves it one step past the
    // allocating access. The match is therefore on that exact line, not on the block.
    if (e.ppart_id == rec.part_id && e.tag2 == rec.addr_b && e.valid == 1 && rec.w == 0 &&
        (e.store == rec.c || rec.b == 1) && e.l_addr == line)
      return s;
  }
  return -1;
}

// The entry a stream touch names; a number beyond the queue stops the run.
std::int64_t touch_stream(const inst& rec, std::int64_t id) {
  // In the eight-thread build, thread 2 with ID 1 names entry 1 + 2 * 2 = 5; in the four-thread
  // build the same touch names 1 + 3 * 2 = 7.
  const std::int64_t s = id + kTouchStreamsPerThread * rec.trace;
  if (is_stream(s)) return s;
  std::fprintf(stderr, "ERROR in dcbt id %d trace %d, stream_id %d is too big at %f\n", as_int(rec.id),
               as_int(rec.trace), as_int(s), pass_time());
  java_exit(pass_time());
}

// A stream touch: descriptions and controls change an entry's software-stream
// state; true when the touch starts a stream (its entry in `stream`).
bool stream_touch(Ctx c) {
  inst& rec = *c.data<inst>();
  const fx_unit& u = *c.self<fx_unit>();
  stat_& st = stat_of(u);
  L1Dcache& dc = dcache_of(u);
  // The touch's operands are packed in its address. For example 0x61 gives id 1, ug 1 and down 1,
  // which under kDescribe starts a downward stream. Under kControl the ug bit is printed as unlim,
  // and units serves the debug line alone.
  const std::int64_t id = rec.addr & 0xf, ug = (rec.addr >> 5) & 1, down = (rec.addr >> 6) & 1;
  const std::int64_t units = (rec.addr >> 7) & 0x3ff, stop = (rec.addr >> 29) & 3, go = (rec.addr >> 31) & 1;
  const bool print = prq_gate(st, 2);
  switch (rec.dcbt) {
    case kDescribe:
      if (print)
        std::fprintf(stderr, "DCBT id %d trace %d dcbt %d TH = 1000 ug = %d, dcbt_id = %d at %f\n", as_int(rec.id),
                     as_int(rec.trace), 4, as_int(ug), as_int(id), pass_time());
      if (ug == 0) {
        Tessel_prq_tag& e = dc.tessel_prq[touch_stream(rec, id)];
        // An entry in state 5 goes straight to 12 (up) or 13 (down). From any other state it goes
        // to 4, and a later control touch with go and stop both 0 turns that 4 into 12 or 13 by
        // the entry's direction.
        e.v_dcbt = e.v_dcbt == 5 ? (down == 0 ? 12 : 13) : 4;
        return false;
      }
      // With ug set the description is itself a start: the code is rewritten to a start code and
      // control leaves the switch for the common start below, as it does for a touch that arrives
      // with a start code.
      rec.dcbt = down == 0 ? kStartUp : kStartDown;
      break;
    case kControl:
      if (print)
        std::fprintf(
            stderr,
            "DCBT id %d trace %d dcbt %d TH = 1010, dcbt_id = %d, go = %d, stop = %d, unlim = %d, line_count = %d "
            "at %f\n",
            as_int(rec.id), as_int(rec.trace), 5, as_int(id), as_int(go), as_int(stop), as_int(ug), as_int(units),
            pass_time());
      if (go == 0 && stop == 0) {
        Tessel_prq_tag& e = dc.tessel_prq[touch_stream(rec, id)];
        if (e.v_dcbt == 4) e.v_dcbt = e.direction == 1 ? 12 : 13;
      } else if (go == 0 && stop == 1) {
        touch_stream(rec, id);
      }
      return false;
    case kStartUp:
    case kStartDown:
      break;
    default:
      std::fprintf(stderr, "BAD dcbt value id %d dcbt %d time %f \n", as_int(rec.id), as_int(rec.dcbt), pass_time());
      java_exit(pass_time());
  }
  rec.stream = touch_stream(rec, id);
  // The start code becomes 33 (up) or 22 (down). Being nonzero, it makes initialise_entry set
  // protect, which keeps choose_victim from giving the entry to another access.
  rec.dcbt = rec.dcbt == kStartUp ? 33 : 22;
  if (print)
    std::fprintf(stderr, "DCBT TH=0001/0011 - going to start stream %d, id %d trace %d @ %f\n", as_int(rec.stream),
                 as_int(rec.id), as_int(rec.trace), pass_time());
  ++st.FDCP[26].count;
  return true;
}

// The ramp of a new stream: the variable ramp of the smallest position whose
// length covers the replaced stream's, else the last of prefetch_ramp_cycles;
// ramp 0 for other strides and a single ramp.
std::int64_t choose_ramp(const stat_& st, const Tessel_prq_tag& e, std::int64_t replaced_length) {
  if (e.stride != kLineStride || st.prefetch_ramp_cycles == 1) return 0;
  // Starts above the positions the table is expected to hold, so the first entry that fits is
  // taken.
  std::int64_t lowest = 0xffffffff;
  std::int64_t ramp = st.prefetch_ramp_cycles - 1;
  for (std::int64_t i = 0; i < kVariableRamps; ++i) {
    const Tessel_variable_ramps_tag& r = st.tessel_variable_ramps[i];
    // The result is the table index i, not the position. With 4 ramp cycles, a replaced length of
    // 10 and (pos, count) pairs (0, 4), (1, 12), (2, 40), the first is too short, the second is
    // taken and the third has a higher position, so the ramp is 1. If none fits, the ramp stays 3.
    // Among equal positions the later entry wins.
    if (r.pos > lowest || r.pos >= st.prefetch_ramp_cycles || r.count < replaced_length) continue;
    lowest = r.pos;
    ramp = i;
  }
  return ramp;
}

// The pipe-viewer records of a new stream: the replaced stream's objects
// end, the new stream's are made and tied to its instruction.
void viewer_records(const Tessel_prq_tag& e, const inst& rec) {
  if (!kScrollPrints) return;
  open_stream_viewer_objects(e, rec);
  const std::int64_t t = rec.trace, i = rec.id;
  annotate_16_32(0, i, t + 200, i);
  annotate_16_32(16, rec.access, t + 230, i);
  annotate_16_32(18, rec.dcbt, t + 230, i);
  destroy_end(0, t + 230, i);
}

// Resets the claimed entry for the new stream. The stride must be set before the call, because it
// decides whether the match fields are cleared and the direction forced to 1; with another stride
// both stay as they are in the entry. The ramp must be chosen before too, since the old
// L1_lines_touched is lost here.
void initialise_entry(L1Dcache& dc, Tessel_prq_tag& e, const inst& rec) {
  e.tstamp = e.initial_tstamp = now();
  e.initial_xaddr_a = rec.xaddr_a;
  e.initial_xaddr_d = rec.xaddr_d;
  e.initial_iaddr = rec.iaddr;
  e.initial_iaddr_d = rec.iaddr_d;
  e.valid = 1;
  e.tag2 = rec.addr_b;
  e.parent_id = e.last_id = rec.id;
  e.last_trace = rec.trace;
  StreamWrites::noted();
  e.last_trace_grup = rec.trace_grup;
  e.L2_lines_touched = e.L1_lines_touched = e.lines_asked_for = e.offset = 0;
  // Both flags start equal, but store keeps the kind of the allocating access, while load_store
  // can be raised later by a store that hits the stream's block.
  e.store = e.load_store = rec.access == kStore ? 1 : 0;
  e.page_size = rec.page_size;
  e.xaddr_b = rec.xaddr_b;
  e.xaddr_d = rec.xaddr_d;
  e.xaddr_c = rec.xaddr_c;
  e.protect = rec.dcbt != 0 ? 1 : 0;
  e.v_dcbt = rec.dcbt;
  e.side = rec.myside;
  // Ten bits of the instruction address from bit 2 up: 0x1234 gives 0x48d & 0x3ff = 0x8d.
  // Addresses 4 KB apart share a value, so equality does not prove the same instruction.
  e.iaddr_hash = (rec.iaddr >> 2) & 0x3ff;
  e.transient_confirms = e.lock_L1_ahead = e.L1_ahead = 0;
  e.L1_ahead_max = kFourThreads ? 2 : 4;
  e.stream_confirms = 0;
  e.ppart_id = rec.part_id;
  ++dc.total_transient_allocates;
  const bool line_stride = e.stride == kLineStride;
  if (line_stride) e.ra_match = e.rb_match = e.iaddr_match = 0;
  e.shadow_open = line_stride ? 1 : 0;
  // The access's own line for now; start_stream keeps a copy of it and then moves l_addr to the
  // next line.
  e.l_addr = line_address(rec.addr);
  if (line_stride) e.direction = 1;
}

// The L2 base record of a stream whose ramp starts with touches.
void fill_L2_base(L2_base_addr_tag& b, const Tessel_prq_tag& e, const inst& rec, std::int64_t first) {
  // A line stride starts at the 128-byte line, any other stride at the 4-byte word: 0x12345
  // becomes 0x12300 or 0x12344. The first mask also clears everything above bit 31.
  const std::int64_t mask = e.stride == kLineStride ? 0xffffff80 : ~std::int64_t{3};
  b.addr = rec.addr & mask;
  b.xaddr = rec.xaddr_a & mask;
  b.Haddr = rec.addr_b;
  // L1_id is the viewer id under which the L2 request path records the stream's sent touches.
  b.L1_id = b.first_L2_pre = rec.id;
  b.direction = e.direction;
  b.first_L2_pre_num = first;
  b.trace = rec.trace;
  b.stride = e.stride;
}

// The format must take the id, the thread, the stream and the time, in that order.
void print_watch(const stat_& st, const char* format, const inst& rec) {
  if (prq_gate(st, 3)) std::fprintf(stderr, format, as_int(rec.id), as_int(rec.trace), as_int(rec.stream), pass_time());
}

// The load's watch of its load-miss queue entry: a line that came from the
// L2 or the L1.5 turns the stream's L2 touches off (from the L1.5 its L1
// touches become demand loads; four threads: the stream ends instead).
Task<> watch_miss(Ctx c) {
  inst& rec = *c.data<inst>();
  const fx_unit& u = *c.self<fx_unit>();
  stat_& st = stat_of(u);
  L1Dcache& dc = dcache_of(u);
  Tessel_prq_tag& e = dc.tessel_prq[rec.stream];
  if (rec.lmq_slot < 0 || rec.lmq_slot >= kLmqEntries) co_await fail(15, here());
  const LMQ_tag& q = dc.LMQ[rec.lmq_slot];
  // The wait is in the loop's increment, so each continue below, including those inside the
  // switch, costs one cycle. Moving it into the body would let a continue spin without time
  // advancing.
  for (;; co_await wait_for(1)) {
    // The queue entry is read by reference and can pass to another load while this one waits; a
    // different id means the answer can no longer be seen, and the watch ends with the stream
    // unchanged.
    if (q.inst_id != rec.id) co_return;
    // A status counts just in the cycle in which it was stamped, so one left from an earlier cycle
    // is not acted on.
    if ((kOneThread && q.nest_status == 7) || static_cast<U>(q.nest_status_t) != cycle()) continue;
    // The stream entry may have been claimed by another instruction during the wait. Without this
    // test the writes below would change that instruction's stream.
    if (!co_await test(ids::check_my_stream_inst, c.object)) {
      print_watch(st, "L2 HIT MODE CHECK - stream is not mine id %d trace %d stream %d -> die time %f\n", rec);
      if (prq_gate(st, 3)) co_await call(ids::tessel_look_at_prq_inst, c.object);
      co_return;
    }
    switch (q.nest_status) {
      case 1:
        print_watch(
            st, "LATE HIT IN L1.5 - load hit in L1.5 (via fast path only), id %d trace %d stream %d -> die time %f\n",
            rec);
        if (prq_gate(st, 3)) co_await call(ids::tessel_look_at_prq_inst, c.object);
        if (kFourThreads) {
          print_watch(st, "Kill stream - id %d trace %d stream %d -> die time %f\n", rec);
          ++st.FDCP[79].count;
          // The entry is invalidated before the awaited calls that log its length and clear its
          // touches, so matching_stream, which wants valid 1, no longer finds it while they run.
          e.valid = 0;
          StreamWrites::noted();
          co_await call(ids::log_stream_length_inst, c.object);
          co_await call(ids::tessel_clear_L1_prefetches_inst, c.object);
          co_await call(ids::tessel_clear_L2_prefetches_inst, c.object);
          co_return;
        }
        ++e.hit_mode_counter;
        print_watch(st, "No L2t and L1t as Demand - id %d trace %d stream %d -> die time %f\n", rec);
        e.no_L2_touch = e.L1_as_demand = 1;
        ++st.FDCP[114].count;
        co_return;
      case 2:
        if (kFourThreads) co_return;
        ++e.hit_mode_counter;
        print_watch(st, "HIT IN L2 - disable L2 touches id %d trace %d stream %d -> die time %f\n", rec);
        if (prq_gate(st, 3)) co_await call(ids::tessel_look_at_prq_inst, c.object);
        e.no_L2_touch = 1;
        ++st.FDCP[138].count;
        // FDCP 140 counts the rise to 8 and not the hits: a stream that is already at 8 is left
        // alone.
        if (kOneThread && e.L1_ahead_max != 8) {
          e.L1_ahead_max = 8;
          ++st.FDCP[140].count;
          if (prq_gate(st, 2))
            std::fprintf(stderr, "HIT IN L2 - go far ahead id %d trace %d stream %d -> die time %f\n", as_int(rec.id),
                         as_int(rec.trace), as_int(rec.stream), pass_time());
        }
        co_return;
      // Statuses 0, 4, 5 and 7 keep the watch going, while 3, 6 and 8 end it with the stream's
      // touches as they were.
      case 0:
      case 4:
      case 5:
      case 7:
        continue;
      case 3:
      case 6:
      case 8:
        co_return;
      default:
        co_await fail(15, here());
    }
  }
}

// Indexed by the result of page_crossing, which is held to 0 to 3; 0 means no crossing and is not
// printed. A further code needs an entry here and a wider range there. The formats share one
// argument list, so their conversions must agree.
const char* const kPageStops[] = {
    nullptr,
    "PRQ ALLOCATE BLOCK - DCBT stream crosses page - id %d, addr %8x, going to allocate %8x, access %d, stream %d, @ t "
    "%f\n",
    "PRQ ALLOCATE BLOCK - stream crosses page - id %d, addr %8x, going to allocate %8x, access %d, stream %d, @ t %f\n",
    "PRQ ALLOCATE BLOCK - stream crosses 4k page - id %d, addr %8x, going to allocate %8x, access %d, stream %d, @ t "
    "%f\n",
};

// The new stream: its ramp, its fields, its first L2 touches and its next
// line; a load then watches its miss.
Task<> start_stream(Ctx c) {
  inst& rec = *c.data<inst>();
  const fx_unit& u = *c.self<fx_unit>();
  stat_& st = stat_of(u);
  L1Dcache& dc = dcache_of(u);
  Tessel_prq_tag& e = dc.tessel_prq[rec.stream];
  // Read first, because initialise_entry zeroes the count; claim_entry leaves it in place for this
  // use.
  const std::int64_t replaced_length = e.L1_lines_touched;
  e.ramp_num = choose_ramp(st, e, replaced_length);
  refuse_unsafe_ramp(st, e.ramp_num);
  if (prq_gate(st, 1))
    std::fprintf(
        stderr,
        "RAMP SETTING - id %d is replacing a stream %d with L1_lines_t %d -> ramp_state %d with %d ramp cycles "
        "at %f\n",
        as_int(rec.id), as_int(rec.stream), as_int(replaced_length), as_int(e.ramp_num),
        as_int(st.tessel_ramp_cycles[e.ramp_num].count), pass_time());
  ++st.tessel_count_which_ramp[e.ramp_num].count;

  // Must come before initialise_entry, while the entry still holds the replaced stream's last_id
  // and other fields.
  viewer_records(e, rec);
  initialise_entry(dc, e, rec);
  const std::int64_t line = e.l_addr;
  if (e.direction != 0 && e.direction != 1) co_await fail(15, here());
  // Strides are in units of 32 bytes, so 4 units make one 128-byte line.
  const std::int64_t step = e.direction == 1 ? e.stride : -e.stride;
  ++st.FDCP[e.direction == 1 ? 23 : 22].count;
  e.xaddr = ((granule(rec.xaddr_a) + step) * 32) & 0xffffff80;
  if (kScrollPrints) annotate_16_32(15, e.direction, rec.trace + 220, rec.id);
  if (track_gate(st, 1)) {
    std::fprintf(stderr,
                 "PRQ ALLOCATE - id %d trace %d, iaddr %x, daddr %x, line_addr %8x, access %d, ramp number %d, ",
                 as_int(rec.id), as_int(rec.trace), static_cast<unsigned>(rec.iaddr), static_cast<unsigned>(rec.addr),
                 static_cast<unsigned>(line), as_int(rec.access), as_int(e.ramp_num));
    std::fprintf(stderr, "stream %d, dir %d stride %d EA 0x%08x:%08x @ t %f, state of PRQ after allocate:\n",
                 as_int(rec.stream), as_int(e.direction), as_int(e.stride * 32), static_cast<unsigned>(rec.addr_b),
                 static_cast<unsigned>(rec.addr), pass_time());
  }
  if (kScrollPrints && rec.id >= 1 && rec.id <= kLastTracedId) {
    milestone(206, rec.trace + 100, rec.id);
    milestone(206, rec.trace + 220, rec.id);
  }

  st.tessel_send_L2_on_allocate = 0;
  const std::int64_t first = st.tessel_ramps[0][e.ramp_num][0].count;
  // A ramp that opens with touches needs its L2 base record filled before the touch method runs. A
  // ramp that opens with none sends nothing now and just counts one line as asked for.
  if (first != 0) {
    fill_L2_base(dc.L2_base_addr[rec.stream], e, rec, first);
    rec.c = first;
    st.tessel_send_L2_on_allocate = 1;
    co_await call(ids::tessel_touch_L2_inst, c.object);
    if (st.tessel_ramps[0][e.ramp_num][0].count != 1) --e.offset;
  } else {
    ++e.lines_asked_for;
  }
  rec.u = granule(rec.addr) + step;
  rec.v = rec.u * 32;
  e.l_addr = (rec.u >> 2) & 0x1ffffff;

  if (!kFourThreads) {
    const char* shadow = "LHS_SHADOW disabled for stride N in allocate, id %d, time %f\n";
    e.lhs_shadow_open = 0;
    if (e.stride == kLineStride) {
      rec.a = line;
      rec.b = e.l_addr;
      // Open when the first line and the next one lie in the same block. A stream that starts on
      // the last line of its block and goes up therefore stays closed, as do streams of other
      // strides.
      e.lhs_shadow_open = same_block(rec.a, rec.b) ? 1 : 0;
      shadow = e.lhs_shadow_open == 1
                   ? "LHS_SHADOW enabled for stride 1 in allocate, id %d, time %f\n"
                   : "LHS_SHADOW disabled for stride 1 in allocate from shadow buf overflow, id %d, time %f\n";
    }
    if (prq_gate(st, 1)) {
      std::fprintf(stderr, shadow, as_int(rec.id), pass_time());
      co_await call(ids::tessel_look_at_prq_inst, c.object);
    }
  }
  // Stores and software touches end here. In the four-thread build so do loads whose stream has
  // another stride.
  if (rec.access != kLoad || (kFourThreads && e.stride != kLineStride)) co_return;
  co_await kernel::call<&watch_miss>(c.object);
}

// The claim of entry `stream`: its old stream is logged and cleared, and
// after five cycles the page is checked and, still the instruction's, the
// entry starts the new stream.
Task<> claim_and_start(Ctx c) {
  inst& rec = *c.data<inst>();
  const fx_unit& u = *c.self<fx_unit>();
  stat_& st = stat_of(u);
  L1Dcache& dc = dcache_of(u);
  // Guards the array index below; the stream number comes from choose_victim or from a touch's own
  // ID.
  if (!is_stream(rec.stream)) co_await fail(15, here());
  Tessel_prq_tag& e = dc.tessel_prq[rec.stream];
  co_await kernel::call<&claim_entry>(c.object);
  e.hit_mode_counter = e.sleep = 0;
  drop_no_sendable_touch();
  // During these cycles the entry is invalid but can be claimed again, since choose_victim does
  // not look at valid. Hence the ownership tests after the wait.
  co_await wait_for(5);

  if (st.kill_stream_after_page != 0 || st.kill_stream_after_4k != 0) {
    const std::int64_t line = line_address(rec.addr);
    rec.v = (line + 1) * 128;
    rec.w = line * 128;
    rec.a = rec.page_size;
    const std::int64_t crossing = co_await kernel::call<&page_crossing>(c.object);
    if (crossing != 0) {
      if (prq_gate(st, 1))
        std::fprintf(stderr, kPageStops[crossing], as_int(rec.id), static_cast<unsigned>(rec.w),
                     static_cast<unsigned>(rec.v), as_int(rec.access), as_int(rec.stream), pass_time());
      ++st.FDCP[46].count;
      // Time stamp 0 makes the unused entry the oldest of its half, so it is claimed next.
      // Ownership is tested first, or a newer stream in the entry would be aged instead. The
      // four-thread build keeps the claim time.
      if (co_await test(ids::check_my_stream_inst, c.object) && !kFourThreads) e.tstamp = 0;
      co_return;
    }
  }
  if (rec.access == kLoad || rec.access == kStore) {
    // Replaces whatever stride the previous stream left, before choose_ramp and initialise_entry
    // depend on it. Other kinds of access keep the entry's stride.
    e.stride = kLineStride;
    ++st.FDCP[rec.access == kLoad ? 20 : 41].count;
  }
  co_await kernel::call<&join_allocation_tail>(c.object);
}

// Runs the filters from cheap to costly and ends the access at the first that stops it. The order
// matters: w is cleared before the store window, which may set it, and is read by matching_stream
// before choose_victim reuses it.
Task<> allocate_stream(Ctx c) {
  inst& rec = *c.data<inst>();
  fx_unit& u = *c.self<fx_unit>();
  stat_& st = stat_of(u);
  L1Dcache& dc = dcache_of(u);
  refuse_unsafe_ramp_count(st);
  if (rec.guarded != 0) co_return;
  if (rec.dcbt > 3) {
    if (prq_gate(st, 2))
      std::fprintf(stderr, "DCBT id %d trace %d dcbt %d ug = %d, dcbt_id = %d image %08x at %f\n", as_int(rec.id),
                   as_int(rec.trace), as_int(rec.dcbt), as_int((rec.addr >> 5) & 1), as_int(rec.addr & 0xf),
                   static_cast<unsigned>(rec.image), pass_time());
    ++st.POWER_DPF[5].count;
    co_await wait_for(1);
    // A touch names its own entry, so it skips the store window, the match and the victim choice.
    // Descriptions and controls return false and end here.
    if (co_await kernel::call<&stream_touch>(c.object)) co_await kernel::call<&claim_and_start>(c.object);
    co_return;
  }
  const std::int64_t line = line_address(rec.addr);
  rec.w = 0;
  if (rec.access == kStore && !pass_store_window(dc, st, rec, line)) co_return;
  // Needed because a claimed entry stays invalid for at least five cycles, in which
  // matching_stream cannot find it; a second miss to the same line would otherwise claim another
  // entry.
  if (dc.alloced_this_cycle_laddr == line) {
    if (prq_gate(st, 2))
      std::fprintf(
          stderr,
          "PRQ BLOCK SAME CYCLE- op id %d laddr %8x dir %d store %d matched with allocate in progress -> die at "
          "t %f\n",
          as_int(rec.id), static_cast<unsigned>(line), 0, rec.access == kStore ? 1 : 0, pass_time());
    co_return;
  }
  // Loads train the detectors before the search for a matching stream, so a load that already has
  // a stream is still seen by them.
  if (rec.access == kLoad) {
    if (st.use_delta_table != 0) {
      delta_table_step(u, dc, st, rec);
      if (prq_gate(st, 2)) co_await call(ids::print_delta_table_inst, c.object);
    }
    if (cycle() < static_cast<U>(dc.prq_stride_table_busyt)) {
      ++st.FDCP[104].count;
      if (prq_gate(st))
        std::fprintf(stderr, "STRIDE N TABLE BUSY - id %d trace %d, busy time %d at %f\n", as_int(rec.id),
                     as_int(rec.trace), as_int(dc.prq_stride_table_busyt), pass_time());
    } else {
      // Set before the copy so that the spawned check carries it. The check runs as its own agent
      // while this one goes on to allocate.
      rec.stage = 999;
      spawn_on_copy(ids::stride_N_check_inst, c.agent_data, c.object);
    }
  }
  if (rec.access < kStore || rec.access > kOther) co_await fail(15, here());
  if (const std::int64_t s = matching_stream(dc, rec, line); s >= 0) {
    rec.x = s;
    if (rec.access != kOther) ++st.FDCP[rec.access == kLoad ? 21 : 42].count;
    if (prq_gate(st, 2) && rec.access != kOther)
      std::fprintf(stderr,
                   rec.access == kLoad ? "MISS PRQ ON ALLOCATE - load  id %d addr %8x missed PRQ at %f\n"
                                       : "MISS PRQ ON ALLOCATE - store id %d addr %8x missed PRQ at %f\n",
                   as_int(rec.id), static_cast<unsigned>(rec.addr), pass_time());
    if (prq_gate(st, 3)) {
      std::fprintf(stderr, "State of PRQ after miss @ %f\n", pass_time());
      co_await call(ids::tessel_look_at_prq_inst, c.object);
    }
    co_return;
  }
  // Stamped before a victim is found, so a store that gets no entry still starts the 1 to 3 cycle
  // limit for later stores.
  if (rec.access == kStore) dc.store_perf_alloc_tstamp = now();
  dc.alloced_this_cycle_laddr = line;
  if (!choose_victim(dc, rec)) co_return;
  co_await kernel::call<&claim_and_start>(c.object);
}

const bool defined = define_method<&allocate_stream>(ids::tessel_allocate_stream_inst, 10623);

}  // namespace

namespace prefetch {

// Picks the entry to replace and leaves it in stream; false when every entry of the half is
// protected, and the access is then dropped. Live streams can be chosen, as valid is not tested.
bool choose_victim(L1Dcache& dc, inst& rec) {
  // Outside the four-thread build two sides share a half: sides 0 and 1 search from entry 0, sides
  // 2 and 3 from kHalf.
  rec.a = (kFourThreads ? rec.myside : rec.myside >> 1) * kHalf;
  rec.w = rec.a + kHalf;
  dc.tessel_prq_alloc_rotator = dc.tessel_prq_alloc_rotator == 0 ? 1 : 0;
  U oldest = ~U{0};
  std::int64_t victim = -1;
  for (std::int64_t s = 0; s < kStreams; ++s) {
    const Tessel_prq_tag& e = dc.tessel_prq[s];
    // The smallest time stamp wins, and on a tie the higher entry: stamps 50, 20, 20 choose the
    // third.
    if (s < rec.a || s >= rec.w || e.protect != 0 || static_cast<U>(e.tstamp) > oldest) continue;
    victim = s;
    oldest = static_cast<U>(e.tstamp);
  }
  if (victim < 0) return false;
  rec.stream = victim;
  return true;
}

// Takes the entry from its old stream. The new time stamp comes first, so the entry is the
// youngest of its half while the calls below are awaited. The length is logged before valid and
// the send ring are cleared, and L1_lines_touched is left for start_stream.
Task<> claim_entry(Ctx c) {
  inst& rec = *c.data<inst>();
  Tessel_prq_tag& e = dcache_of(*c.self<fx_unit>()).tessel_prq[rec.stream];
  e.tstamp = now();
  e.parent_id = rec.id;
  e.parent_trace = rec.trace;
  co_await call(ids::log_stream_length_inst, c.object);
  co_await call(ids::tessel_clear_L2_prefetches_inst, c.object);
  co_await call(ids::tessel_clear_L1_prefetches_inst, c.object);
  e.valid = 0;
  StreamWrites::noted();
  // The ring and its index are reset together, so the new stream's sent touches are recorded from
  // place 0 with none of the old ones left.
  for (Send_histo_tag& h : e.send_histo) h = {};
  e.index = e.no_L2_touch = e.L1_as_demand = e.L1_hit_L1 = 0;
  drop_no_sendable_touch();
}

// The caller must first put the next address in v, the current one in w and the page size in a. A
// result outside 0 to 3 stops the run here, before it can index the message table.
Task<std::int64_t> page_crossing(Ctx c) {
  c.data<inst>()->c = 0;
  const std::int64_t crossing = co_await call(methods::L2cache::crosses_page_inst, c.self<fx_unit>()->L2);
  if (crossing < 0 || crossing > 3) co_await fail(15, here());
  co_return crossing;
}

// The last ownership test before the entry is rewritten: if another instruction has claimed it
// since, this one ends without touching it. The caller must have set the entry's stride.
Task<> join_allocation_tail(Ctx c) {
  if (!co_await test(ids::check_my_stream_inst, c.object)) co_return;
  co_await kernel::call<&start_stream>(c.object);
}

}  // namespace prefetch
}  // namespace model
