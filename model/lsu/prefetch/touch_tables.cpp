// The methods that own the touch tables' layout: the shifts of a stream's L1
// and L2 columns as the stream advances, the L2 marks of one ramp step (and
// its clone variant, which marks one touch per 512-byte block in the steady
// state), and the ramp number of a stream's length.
#include "model/lsu/prefetch/touch_tables.hpp"

#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/prefetch/prefetch.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace prefetch;
namespace ids = methods::fx_unit;

// The bounds in this group come from the arrays' declared sizes, so the range checks below follow
// any change of those declarations.
constexpr std::int64_t kRamps = std::extent_v<decltype(stat_::tessel_ramp_cycles)>;
constexpr std::int64_t kRampSteps = std::extent_v<decltype(stat_::tessel_ramps), 2>;
constexpr std::int64_t kIaddrEntries = std::extent_v<decltype(L1Dcache::prq_iaddr_table)>;

// Moves column s one row toward row 0, each row taking the cell of the row
// above (the top row an empty one); the row counts follow. Returns whether
// row 0's mark was dropped.
template <class Cell, std::size_t Rows, std::size_t Cols, class Take>
bool shift_column(Cell (&offsets)[Rows][Cols], Count_tag (&counts)[Rows], std::int64_t s, Take take) {
  // Read before the loop, which overwrites row 0.
  const bool dropped = offsets[0][s].want != 0;
  Cell above{};
  // The walk starts at the top row and keeps each cell's value from before the move, so a mark
  // travels exactly one row per call. With wants 1, 0, 1, 0 in rows 0 to 3, the column becomes 0,
  // 1, 0, 0: the counts of rows 2 and 0 fall by one, that of row 1 rises by one, and the result is
  // true.
  for (std::int64_t r = static_cast<std::int64_t>(Rows) - 1; r >= 0; --r) {
    Cell& cell = offsets[r][s];
    const Cell old = cell;
    take(cell, above);
    // A count changes only when the cell's marked state does; a mark that replaces a mark leaves
    // it alone.
    if (cell.want != 0 && old.want == 0) ++counts[r].count;
    if (cell.want == 0 && old.want != 0) --counts[r].count;
    above = old;
  }
  return dropped;
}

// The two shifts: their table's move, counters, printer and debug lines.
struct L2Shift {
  static constexpr MethodId kPrinter = methods::L1Dcache::look_at_L2_touch_table_ruvan_inst;
  // Both texts of a table must take one integer and one floating-point argument in this order,
  // since shift_table passes the stream and the time to either.
  static constexpr const char* kBefore =
      "L2 SHIFT - going to shift L2 prefetch bits for stream %d @ %f, state of L2 Touch Table before shift:\n";
  static constexpr const char* kAfter =
      "L2 SHIFT - Done shifting L2 prefetch bits for stream %d @ %f, state of L2 Touch Table after shift:\n";
  static void shift(L1Dcache& dc, stat_& st, std::int64_t s) {
    const bool dropped =
        shift_column(dc.L2_offset, dc.L2_line_offsets, s, [](L2_offset_tag& cell, const L2_offset_tag& from) {
          // An unmarked source clears z and clone too, so no details of an earlier mark stay
          // behind in an empty cell. L3addr and touch_L3 are not carried along.
          const bool marked = from.want != 0;
          cell.want = from.want;
          cell.z = marked ? from.z : 0;
          cell.clone = marked ? from.clone : 0;
        });
    // Shares its counter with place_L2_mark, which raises it when a new mark falls on a row
    // already marked.
    if (dropped) ++st.FDCP[47].count;
  }
};

struct L1Shift {
  static constexpr MethodId kPrinter = methods::L1Dcache::look_at_L1_touch_table_inst;
  static constexpr const char* kBefore =
      "L1 SHIFT - going to shift L1 prefetch bits for stream %d @ %f, state of L1 Touch Table before shift:\n";
  static constexpr const char* kAfter =
      "L1 SHIFT - Done shifting L1 prefetch bits for stream %d @ %f, state of L1 Touch Table after shift:\n";
  static void shift(L1Dcache& dc, stat_& st, std::int64_t s) {
    // Must run before the shift: it counts each mark of the column as it stood, including the one
    // in row 0 that the shift then drops and counts again under 40.
    for (std::int64_t r = 0; r < kL1Rows; ++r)
      if (dc.L1_offset[r][s].want != 0) ++st.FDCP[38].count;
    const bool dropped = shift_column(dc.L1_offset, dc.L1_line_offsets, s,
                                      [](L1_offset_tag& cell, const L1_offset_tag& from) { cell.want = from.want; });
    if (dropped) ++st.FDCP[40].count;
  }
};

template <class Table>
Task<> shift_table(Ctx c) {
  const inst& rec = *c.data<inst>();
  const fx_unit& u = *c.self<fx_unit>();
  stat_& st = stat_of(u);
  if (!is_stream(rec.stream)) co_await fail(15, here());
  // Evaluated once, so the tables before and after the shift are printed as a pair or not at all.
  const bool print = prq_gate(st, 3);
  if (print) {
    std::fprintf(stderr, Table::kBefore, as_int(rec.stream), pass_time());
    co_await call(Table::kPrinter, u.dcache);
  }
  Table::shift(dcache_of(u), st, rec.stream);
  if (print) {
    std::fprintf(stderr, Table::kAfter, as_int(rec.stream), pass_time());
    co_await call(Table::kPrinter, u.dcache);
  }
}

// Marks L2 row `row` of stream s as the z-th mark of its step; a row outside
// the table stops the run: the ramp tables place more marks than it holds.
void place_L2_mark(L1Dcache& dc, stat_& st, const inst& rec, std::int64_t row, std::int64_t z, std::int64_t clone,
                   bool clone_variant) {
  // Checked before the cell is formed, as the row is computed from the stream's offset and the
  // ramp table's counts, neither of which is bounded by the table's height.
  if (row < 0 || row >= kL2Rows) {
    if (clone_variant)
      std::fprintf(stderr, "offset index went out-of-bounds, check parm file, id %d @ %f\n", as_int(rec.id),
                   pass_time());
    else
      std::fprintf(stderr, "offset index %d went out-of-bounds, check parm file, id %d @ %f\n", as_int(row),
                   as_int(rec.id), pass_time());
    java_exit(pass_time());
  }
  L2_offset_tag& cell = dc.L2_offset[row][rec.stream];
  // On a row already marked the row count stays as it is, but z and clone below still take the new
  // mark's values.
  if (!set_want(cell.want, dc.L2_line_offsets[row])) ++st.FDCP[47].count;
  cell.z = z;
  cell.L3addr = cell.touch_L3 = 0;
  cell.clone = clone;
}

// The stream's ramp, its step count and its next step.
struct RampStep {
  // The step is the stream's lines_asked_for. Once it reaches the ramp's step count, the stream is
  // in its steady state.
  std::int64_t ramp, steps, step;
  bool ramping() const { return step < steps; }
};

// False when the stream's ramp or step lies outside the tables.
bool find_ramp_step(const stat_& st, const Tessel_prq_tag& e, RampStep& k) {
  k = {e.ramp_num, 0, e.lines_asked_for};
  if (k.ramp < 0 || k.ramp >= kRamps) return false;
  k.steps = st.tessel_ramp_cycles[k.ramp].count;
  // The step count must be strictly below the array's extent because the slot at index `steps`,
  // just past the ramp's own, tallies the steady-state marks. A negative step would count as
  // ramping and index before the array, hence the last test.
  return k.steps >= 0 && k.steps < kRampSteps && !(k.ramping() && k.step < 0);
}

void print_table_update() { std::fprintf(stderr, "L2 Touch Table after update at %f\n", pass_time()); }

Task<> touch_L2(Ctx c) {
  inst& rec = *c.data<inst>();
  const fx_unit& u = *c.self<fx_unit>();
  stat_& st = stat_of(u);
  L1Dcache& dc = dcache_of(u);
  if (!is_stream(rec.stream)) co_await fail(15, here());
  Tessel_prq_tag& e = dc.tessel_prq[rec.stream];
  // turn_stream in the stream update sets states 4 and 5 when a stream turns back. The step count
  // goes back by one before the ramp step is looked up, so the last step is placed again from row
  // 0: at 3 lines asked for, step 2 is used and the count ends at 3 again.
  if (e.shadow_open == 4 || e.shadow_open == 5) {
    --e.lines_asked_for;
    e.offset = 0;
  }
  RampStep k;
  if (!find_ramp_step(st, e, k)) co_await fail(15, here());
  if (k.ramping()) {
    // Plane 0 of the ramp tables holds how many marks a step places; plane 1 tallies the marks
    // placed.
    rec.b = st.tessel_ramps[0][k.ramp][k.step].count;
    // An empty step still uses up a step. It returns before the re-ramp below, so a pending
    // reramp_full waits for a later call.
    if (rec.b == 0) {
      e.offset = offset_after_empty_step(e.offset);
      ++e.lines_asked_for;
      co_return;
    }
    // The marks fill consecutive rows. With offset 2 and 3 marks in step 1, rows 2, 3 and 4 get z
    // 1, 2 and 3, and the next offset is 4: a shift by one row in between brings the last mark
    // down to row 3.
    for (rec.z = 1; rec.z <= rec.b; ++rec.z) {
      ++e.L2_lines_touched;
      place_L2_mark(dc, st, rec, e.offset + rec.z - 1, rec.z, 0, false);
      ++st.tessel_ramps[1][k.ramp][k.step].count;
    }
    e.offset = offset_after_step(e.offset, rec.b, k.step);
  } else {
    // The steady state places one mark per call and leaves the offset where the ramp ended.
    ++e.L2_lines_touched;
    place_L2_mark(dc, st, rec, e.offset, 1, 0, false);
    ++st.tessel_ramps[1][k.ramp][k.steps].count;
  }
  // The stream update requests this when a stride-N stream is met in shadow state 6. The gap
  // between row 0 and the nearest marked row above it is filled: with row 4 the first marked, rows
  // 1 to 3 get marks, and with row 1 marked, none. Row 0 is never filled, and the added marks do
  // not enter L2_lines_touched or the ramp tally.
  if (e.reramp_full == 1) {
    const bool print = prq_gate(st, 2);
    if (print)
      std::fprintf(stderr, "Re-Ramping stream %d (dcache.L2_offset[0][stream].want = %d), id %d @ %f\n",
                   as_int(rec.stream), as_int(dc.L2_offset[0][rec.stream].want), as_int(rec.id), pass_time());
    for (rec.y = 1; rec.y < kL2Rows && dc.L2_offset[rec.y][rec.stream].want == 0; ++rec.y) {
      L2_offset_tag& cell = dc.L2_offset[rec.y][rec.stream];
      set_want(cell.want, dc.L2_line_offsets[rec.y]);
      cell.z = 1;
      if (print) std::fprintf(stderr, "   Filling in bit %d on stream %d\n", as_int(rec.y), as_int(rec.stream));
    }
    e.reramp_full = 0;
  }
  ++e.lines_asked_for;
  if (prq_gate(st, 2)) {
    print_table_update();
    co_await call(methods::L1Dcache::look_at_L2_touch_table_ruvan_inst, u.dcache);
  }
}

// In the steady state the clone variant marks only the line that starts a
// 512-byte block in the stream's direction.
bool starts_512_block(const L2_base_addr_tag& base) {
  const std::int64_t line = (base.addr >> 7) % 4;
  return (base.direction == 1 && line == 1) || (base.direction == 0 && line == 2);
}

// Unlike touch_L2, this variant neither steps back for a turned stream nor serves reramp_full, and
// an empty step leaves its offset unchanged.
Task<> touch_L2_512_clone(Ctx c) {
  inst& rec = *c.data<inst>();
  const fx_unit& u = *c.self<fx_unit>();
  stat_& st = stat_of(u);
  L1Dcache& dc = dcache_of(u);
  if (!is_stream(rec.stream)) co_await fail(15, here());
  Tessel_prq_tag& e = dc.tessel_prq[rec.stream];
  RampStep k;
  if (!find_ramp_step(st, e, k)) co_await fail(15, here());
  if (k.ramping()) {
    rec.b = st.tessel_ramps[0][k.ramp][k.step].count;
    if (rec.b == 0) {
      ++e.lines_asked_for;
      co_return;
    }
    for (rec.z = 1; rec.z <= rec.b; ++rec.z) {
      ++e.L2_lines_touched;
      // Ramp marks carry clone 1, steady-state marks clone 0.
      place_L2_mark(dc, st, rec, e.offset + rec.z - 1, rec.z, 1, true);
      ++st.tessel_ramps[1][k.ramp][k.step].count;
    }
    // The offset moves past all the marks placed, with no row taken back: offset 2 and 3 marks
    // give 5, where touch_L2 would give 4 after its first step.
    e.offset += rec.b;
  } else {
    // Counted before the block test, so lines that get no mark also enter L2_lines_touched and
    // lines_asked_for; the ramp tally counts placed marks only.
    ++e.L2_lines_touched;
    if (!starts_512_block(dc.L2_base_addr[rec.stream])) {
      ++e.lines_asked_for;
      co_return;
    }
    place_L2_mark(dc, st, rec, e.offset, 1, 0, true);
    ++st.tessel_ramps[1][k.ramp][k.steps].count;
    // Here each steady-state mark moves the offset up a row, so the next one lands higher unless
    // the offset is lowered elsewhere.
    ++e.offset;
  }
  ++e.lines_asked_for;
  if (prq_gate(st, 2)) {
    print_table_update();
    co_await call(methods::L1Dcache::look_at_L2_touch_table_ruvan_inst, u.dcache);
  }
}

// rec.v selects the entry of prq_iaddr_table that receives the ramp number, and must be set by the
// caller.
void calc_ramp_num(Ctx c) {
  const inst& rec = *c.data<inst>();
  L1Dcache& dc = dcache_of(*c.self<fx_unit>());
  if (!is_stream(rec.stream) || rec.v < 0 || rec.v >= kIaddrEntries) return fail_body(15, here().value);
  const std::int64_t t = dc.tessel_prq[rec.stream].L1_lines_touched;
  Prq_iaddr_table_tag& p = dc.prq_iaddr_table[rec.v];
  // The first threshold passed decides, so the tests must stay in falling order. 17 lines or more
  // give 6 only while `concurrent` is zero, otherwise 5; 13 to 16 give 5, 7 to 12 give 4, 5 or 6
  // give 3, 3 or 4 give 2, and fewer give 1. Ramp 0 is never chosen here.
  p.ramp = t > 16 && p.concurrent == 0 ? 6 : t > 12 ? 5 : t > 6 ? 4 : t > 4 ? 3 : t > 2 ? 2 : 1;
}

// The definitions run as this constant is initialised. The chain stops at the first that returns
// false, leaving the later methods undefined.
const bool defined = define_method<&touch_L2>(ids::tessel_touch_L2_inst, 10625) &&
                     define_method<&touch_L2_512_clone>(ids::tessel_touch_L2_512_clone_inst, 10626) &&
                     define_method<&shift_table<L2Shift>>(ids::shift_L2_table_inst, 10632) &&
                     define_method<&shift_table<L1Shift>>(ids::shift_L1_table_inst, 10633) &&
                     define_method<&calc_ramp_num>(ids::calc_ramp_num_inst, 10634);

}  // namespace
}  // namespace model
