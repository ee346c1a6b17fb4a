// Stride detection: the stride table keeps the last four loads the check did
// not match with the distances from each of them to the three older ones.
// A load that continues one of those distances (5 to 16352 granules, in its
// direction) starts a stride-N stream with it, in the oldest free entry of
// its half of the queue, and joins the allocation's tail.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/prefetch/allocation_tail.hpp"
#include "model/lsu/prefetch/prefetch.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace prefetch;
namespace ids = methods::fx_unit;

constexpr std::int64_t kEntries = std::extent_v<decltype(L1Dcache::tessel_stride_table)>;
constexpr std::int64_t kSlots = std::extent_v<decltype(Tessel_stride_table_tag::stride)>;
constexpr std::int64_t kShownSlots = 3;  // the partners an entry can have: the older entries
constexpr std::int64_t kShortestStride = 5, kLongestStride = 16352;
constexpr std::int64_t kBusyCycles = 3, kSetUpCycles = 6;
constexpr std::int64_t kNoRb = 1000;  // RB of an instruction whose primary opcode is not 31
constexpr std::int64_t kXForm = 31;

// The step between two loads' addresses, in 19-bit granules: up (dir 1) when
// the newer one's granule is higher.
Stride_tag step_between(std::int64_t older, std::int64_t newer) {
  const std::int64_t o = (older >> 5) & 0x7ffff, n = (newer >> 5) & 0x7ffff;
  return n > o ? Stride_tag{n - o, 1} : Stride_tag{(o - n) & 0x7ffff, 0};
}

std::int64_t ra_of(const inst& rec) { return (rec.image >> 16) & 31; }
std::int64_t rb_of(const inst& rec) { return rec.opcode == kXForm ? (rec.image >> 11) & 31 : kNoRb; }

// A step that hits: entry y, slot x, distance b.
bool check_stride_table(Ctx c) {
  inst& rec = *c.data<inst>();
  const L1Dcache& dc = dcache_of(*c.self<fx_unit>());
  for (std::int64_t i = 0; i < kEntries; ++i) {
    const Tessel_stride_table_tag& t = dc.tessel_stride_table[i];
    const Stride_tag step = step_between(t.address, rec.addr);
    if (step.stride < kShortestStride || step.stride > kLongestStride) continue;
    for (std::int64_t k = 0; k < kSlots; ++k) {
      if (t.stride[k].stride != step.stride || t.stride[k].dir != step.dir) continue;
      rec.y = i;
      rec.x = k;
      rec.b = step.stride;
      return true;
    }
  }
  return false;
}

bool print_stride_table(Ctx c) {
  const L1Dcache& dc = dcache_of(*c.self<fx_unit>());
  std::fprintf(stderr, "STATE of the STRIDE TABLE at %f\n\n", pass_time());
  std::fprintf(stderr, "+---------\n");
  for (std::int64_t i = 0; i < kEntries; ++i) {
    const Tessel_stride_table_tag& t = dc.tessel_stride_table[i];
    std::fprintf(stderr, "| [%2d] valid %1d ", as_int(i), as_int(t.valid));
    std::fprintf(stderr, " addr %8x ", static_cast<unsigned>(t.address));
    std::fprintf(stderr, " iaddr %8x ", static_cast<unsigned>(t.iaddr_st));
    std::fprintf(stderr, " RA %4d ", as_int(t.ra));
    std::fprintf(stderr, " RB %4d ", as_int(t.rb));
    std::fprintf(stderr, " STRIDE -> ");
    for (std::int64_t k = 0; k < kShownSlots; ++k)
      std::fprintf(stderr, " [%1d,%6d]", as_int(t.stride[k].dir), as_int(t.stride[k].stride));
    std::fprintf(stderr, "\n");
  }
  std::fprintf(stderr, "\n");
  return true;
}

// The load becomes the newest entry, with its steps from the older entries.
Task<bool> update_stride_table(Ctx c) {
  const inst& rec = *c.data<inst>();
  const fx_unit& u = *c.self<fx_unit>();
  L1Dcache& dc = dcache_of(u);
  auto& table = dc.tessel_stride_table;
  for (std::int64_t i = kEntries - 1; i > 0; --i) table[i] = table[i - 1];
  Tessel_stride_table_tag& t = table[0];
  t = {};
  t.valid = 1;
  t.address = rec.addr;
  t.iaddr_st = rec.iaddr;
  t.ra = ra_of(rec);
  t.rb = rb_of(rec);
  for (std::int64_t older = 1; older < kEntries; ++older)
    if (table[older].valid != 0) t.stride[older - 1] = step_between(table[older].address, t.address);
  if (prq_gate(stat_of(u), 2)) {
    std::fprintf(stderr, "STRIDE TABLE UPDATE - id %d trace %d is checking the stride table addr %8x at %f\n",
                 as_int(rec.id), as_int(rec.trace), static_cast<unsigned>(rec.addr), pass_time());
    co_await call(ids::print_stride_table_inst, c.object);
  }
  co_return true;
}

// Whether the load repeats a field of both loads that formed the stride;
// a partner that has left the table matches nothing.
template <class Field>
std::int64_t both_match(const L1Dcache& dc, const inst& rec, std::int64_t value, Field field) {
  const std::int64_t partner = rec.y + rec.x + 1;
  if (partner >= kEntries) return 0;
  const auto& table = dc.tessel_stride_table;
  return value == table[rec.y].*field && value == table[partner].*field ? 1 : 0;
}

// The stride-N stream of a hit: the oldest free entry of the load's half
// takes the stride and direction, unless its last step crossed a page.
Task<> allocate_stride_stream(Ctx c) {
  inst& rec = *c.data<inst>();
  const fx_unit& u = *c.self<fx_unit>();
  stat_& st = stat_of(u);
  L1Dcache& dc = dcache_of(u);
  if (track_gate(st))
    std::fprintf(stderr,
                 "STRIDE TABLE HIT - id %d trace %d addr %8x hit the stride table [%d] -> %d EA 0x%08x:%08x at %f\n",
                 as_int(rec.id), as_int(rec.trace), static_cast<unsigned>(rec.addr), as_int(rec.y), as_int(rec.x),
                 static_cast<unsigned>(rec.addr_b), static_cast<unsigned>(rec.addr), pass_time());
  if (!choose_victim(dc, rec)) co_return;
  Tessel_prq_tag& e = dc.tessel_prq[rec.stream];
  co_await kernel::call<&claim_entry>(c.object);
  Stride_tag& slot = dc.tessel_stride_table[rec.y].stride[rec.x];
  e.stride = slot.stride;
  e.direction = slot.dir;
  slot.stride = 0;
  if (e.direction > 1) {
    std::fprintf(stderr, "id %d trace %d bad direction %d stride %d y %d at %f\n", as_int(rec.id), as_int(rec.trace),
                 as_int(e.direction), as_int(e.stride), as_int(rec.y), pass_time());
    java_exit(pass_time());
  }

  if (st.kill_stream_after_page != 0 || st.kill_stream_after_4k != 0) {
    rec.w = rec.addr & 0xffffff80;
    const std::int64_t previous = granule(rec.addr) + (e.direction == 1 ? -e.stride : e.stride);
    rec.v = (previous * 32) & 0xffffff80;
    rec.a = rec.page_size;
    const std::int64_t crossing = co_await kernel::call<&page_crossing>(c.object);
    if (crossing >= 2) {
      if (prq_gate(st))
        std::fprintf(stderr,
                     crossing == 2 ? "PRQ ALLOCATE BLOCK - stream crosses page - id %d, addr %8x, going to allocate "
                                     "%8x, access %d, stream %d, @ t %f\n"
                                   : "PRQ ALLOCATE BLOCK - stream crosses 4k page - id %d, addr %8x, going to "
                                     "allocate %8x, access %d, stream %d, @ t %f\n",
                     as_int(rec.id), static_cast<unsigned>(rec.w), static_cast<unsigned>(rec.v), as_int(rec.access),
                     as_int(rec.stream), pass_time());
      ++st.FDCP[46].count;
      e.tstamp = 0;
      co_return;
    }
  }
  e.ramp_num = 0;
  e.ra_match = both_match(dc, rec, ra_of(rec), &Tessel_stride_table_tag::ra);
  if (rec.opcode == kXForm) e.rb_match = both_match(dc, rec, rb_of(rec), &Tessel_stride_table_tag::rb);
  e.iaddr_match = both_match(dc, rec, rec.iaddr, &Tessel_stride_table_tag::iaddr_st);
  if (track_gate(st, 2))
    std::fprintf(stderr, "STRIDE ALLOCATE - id %d trace %d addr %8x stride %d dir %d EA 0x%08x:%08x at %f\n",
                 as_int(rec.id), as_int(rec.trace), static_cast<unsigned>(rec.addr), as_int(e.stride * 32),
                 as_int(e.direction), static_cast<unsigned>(rec.addr_b), static_cast<unsigned>(rec.addr), pass_time());
  ++st.FDCP[97].count;
  st.FDCP[99].count += e.ra_match;
  st.FDCP[100].count += e.rb_match;
  st.FDCP[101].count += e.iaddr_match;
  co_await call(ids::log_stride_histogram_inst, c.object);
  co_await wait_for(kSetUpCycles);
  ++st.FDCP[20].count;
  co_await kernel::call<&join_allocation_tail>(c.object);
}

// The stride check of a load, beside its own allocation; it keeps the table
// busy for three cycles.
Task<> stride_N_check(Ctx c) {
  inst& rec = *c.data<inst>();
  const fx_unit& u = *c.self<fx_unit>();
  stat_& st = stat_of(u);
  L1Dcache& dc = dcache_of(u);
  if (prq_gate(st, 2)) {
    rec.b = ra_of(rec);
    rec.c = rb_of(rec);
    std::fprintf(stderr,
                 "STRIDE TABLE CHECK - id %d trace %d is checking the stride table addr %8x iaddr %8x RA %d RA %d at "
                 "%f\n",
                 as_int(rec.id), as_int(rec.trace), static_cast<unsigned>(rec.addr), static_cast<unsigned>(rec.iaddr),
                 as_int(rec.b), as_int(rec.c), pass_time());
    co_await call(ids::print_stride_table_inst, c.object);
  }
  dc.prq_stride_table_busyt = now() + kBusyCycles;
  if (!co_await test(ids::check_stride_table_inst, c.object)) {
    co_await call(ids::update_stride_table_inst, c.object);
    co_return;
  }
  co_await kernel::call<&allocate_stride_stream>(c.object);
}

const bool defined = define_method<&check_stride_table>(ids::check_stride_table_inst) &&
                     define_method<&update_stride_table>(ids::update_stride_table_inst) &&
                     define_method<&print_stride_table>(ids::print_stride_table_inst) &&
                     define_method<&stride_N_check>(ids::stride_N_check_inst);

}  // namespace
}  // namespace model
