// Unified issue-queue positions: the issue-queue manager of a dispatched
// operation gives it a position from the pre-picked buffer of its half (the
// second part of a store shares the position of its thread's part before it)
// and counts it into its quad.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/dispatch.hpp"
#include "model/mapper/dispatch/process_callees.hpp"
#include "model/mapper/dispatch/uniq_places.hpp"
#include "model/mapper/issue/uniq_held.hpp"
#include "model/mapper/issue/uniq_release.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace dispatch;

constexpr std::int64_t kQuadSize = 16;  // a quarter of the 64-position queue

// The quad counts are a tally of the cycle that the statistics step clears
// each cycle; once it has ended with the final report they only grow, and the
// drain does not check them.
bool quad_tally_kept(const stat_& st) { return st.last_print_out == 0 || !statistics_step_ends_at_report(st); }

[[noreturn]] void empty_place_stop(const inst& op, const char* place) {
  std::fprintf(stderr, "ERROR: id %d trace %d found empty %s; myside %d at %f\n", w(op.id), w(op.trace), place,
               w(op.myside), pass_time());
  stop_run();
}

// The buffer place the operation takes: by its group slot within a triple.
Uniq_buffer_tag& buffer_place(const Dispatch& d, Uniq_buffer_tag (&places)[kPlaces], std::int64_t half) {
  const inst& op = *d.op;
  const PlaceChoice c = choose_place(*d.group(), op.groop_slot, half, places);
  switch (c.miss) {
    case PlaceChoice::none: return places[c.place];
    case PlaceChoice::first: empty_place_stop(op, "uniq_buffer[0]");
    case PlaceChoice::first_alone: empty_place_stop(op, "(x1) uniq_buffer[0]");
    case PlaceChoice::any: empty_place_stop(op, "uniq_buffer[2->up]");
    case PlaceChoice::second: break;
  }
  const Op_tag& m = d.group()->op[c.earlier];
  std::fprintf(stderr,
               "ERROR: id %d trace %d found empty uniq_buffer[1]; myside %d thinks id %d number %d "
               "my_side %d slot %d  at %f\n",
               w(op.id), w(op.trace), w(op.myside), w(m.iid), w(c.earlier), w(m.my_side), w(m.slot), pass_time());
  stop_run();
}

// Counts the operation, placed with a position of its own, into its quad and
// its half; a quad above its 16 positions stops the run (not with four
// threads, whose queue keeps no quads).
void count_placed(const Dispatch& d) {
  mapper& map = *d.map;
  const inst& op = *d.op;
  if (op.myslot < 0 || op.myslot >= static_cast<std::int64_t>(std::size(map.unified_queue_quad))) {
    kernel::fail_body(15, __LINE__);
    return;
  }
  Count_tag& quad = map.unified_queue_quad[op.myslot];
  ++quad.count;
  ++d.st->UNIT_DSP_SIDE[0][op.myslot][1].count;
  if (!kFourThreads && quad.count > kQuadSize && quad_tally_kept(*d.st)) {
    std::fprintf(stderr,
                 "ERROR: id %d trace %d myslot %d myside %d groop_slot %d unified_queue_quad[%d].count "
                 "%d > (unified_queue/4) at %f\n",
                 w(op.id), w(op.trace), w(op.myslot), w(op.myside), w(op.groop_slot), w(op.myslot), w(quad.count),
                 pass_time());
    stop_run();
  }
  ++map.unified_queue_count[op.myside / 2].count;
}

// The operation takes buffer place `place` and becomes its position's holder.
bool occupy(mapper& map, inst& op, Uniq_buffer_tag& place) {
  op.myqpos = place.index;
  place.index = kEmptyPlace;
  if (op.myqpos < 0 || op.myqpos >= static_cast<std::int64_t>(std::size(map.uniq_pos))) {
    kernel::fail_body(15, __LINE__);
    return false;
  }
  Uniq_pos_tag& pos = map.uniq_pos[op.myqpos];
  op.myslot = pos.index / kQuadSize;
  pos.iid = op.id;
  pos.ttrace = op.trace;
  pos.count = pos.staged = 0;
  issue::note_position(map, op.myqpos);
  return true;
}

// A store's second half whose first half has issued and given their position
// back (its dispatch group waited): its queue entry still takes a place in
// its quad, so it takes a position of its own where its buffer place holds
// one, counted as dispatch counts the others. Where none is left it holds no
// share and its queue entry counts in the quad of the first half's position.
bool place_late_half(const Dispatch& d, std::int64_t half) {
  mapper& map = *d.map;
  inst& op = *d.op;
  const PlaceChoice c = choose_place(*d.group(), op.groop_slot, half, map.uniq_buffer[half]);
  if (c.miss != PlaceChoice::none) {
    op.myslot = map.last_slot[op.trace];
    op.myqpos = issue::kNoShare;
    return true;
  }
  if (!occupy(map, op, map.uniq_buffer[half][c.place])) return false;
  count_placed(d);
  return true;
}

}  // namespace

void assign_slot(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  if (!has_group_record(d)) return;
  mapper& map = *d.map;
  inst& op = *d.op;
  // The position a paired operation shares is its own thread's last: the
  // halves of a store split over two dispatch groups are placed in different
  // cycles, and another thread's group may be placed between them; the first
  // half may even have given the position back (place_late_half).
  std::int64_t& last_slot = map.last_slot[op.trace];
  std::int64_t& last_qpos = map.last_qpos[op.trace];
  const bool pair = paired(op);
  if (pair && (kFourThreads || issue::holds_share(map.uniq_pos[last_qpos], op))) {
    op.myslot = last_slot;
    op.myqpos = last_qpos;
  } else if (kFourThreads) {
    last_slot = op.myslot;
    last_qpos = op.myqpos;
  } else {
    const std::int64_t half = op.myside / 2;
    if (half < 0 || half > 1) {
      kernel::fail_body(15, __LINE__);
      return;
    }
    if (pair) {
      if (!place_late_half(d, half)) return;
    } else {
      if (!occupy(map, op, buffer_place(d, map.uniq_buffer[half], half))) return;
      last_slot = op.myslot;
      last_qpos = op.myqpos;
    }
  }
  if (!kFourThreads && op.myqpos != issue::kNoShare) ++map.uniq_pos[op.myqpos].count;
  if (debug(*d.st, d.st->issue_debug != 0))
    std::fprintf(stderr,
                 "assign_slot return - Inst id %d trace %d trace_grup %d myside %d myslot %d myqpos %d "
                 "groop_slot %d at %f\n",
                 w(op.id), w(op.trace), w(op.trace_grup), w(op.myside), w(op.myslot), w(op.myqpos), w(op.groop_slot),
                 pass_time());
}

// A paired operation is counted where it is placed: with its first half's
// position, not again; late, with a position of its own, by assign_slot.
void log_slot(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  inst& op = *d.op;
  if (!(kFourThreads ? paired_store(op) : paired(op))) count_placed(d);
  const mapper& map = *d.map;
  if (debug(*d.st, d.st->issue_debug != 0)) {
    std::fprintf(stderr,
                 "log_slot return - Inst id %d trace %d trace_grup %d access %d myside %d myfxside %d "
                 "myslot %d at %f\n",
                 w(op.id), w(op.trace), w(op.trace_grup), w(op.access), w(op.myside), w(op.myfxside), w(op.myslot),
                 pass_time());
    if (d.st->issue_debug > 1) {
      std::fprintf(stderr, "id %d trace %d counts 0/%d", w(op.id), w(op.trace),
                   w(map.unified_queue_quad[0].count));
      for (int q = 1; q < 7; ++q) std::fprintf(stderr, " %d/%d", q, w(map.unified_queue_quad[q].count));
      std::fprintf(stderr, " 7/%d at %f\n", w(map.unified_queue_quad[7].count), pass_time());
    }
  }
}

namespace {

const bool defined = define_method<&assign_slot>(methods::mapper::assign_slot_inst) &&
                     define_method<&log_slot>(methods::mapper::log_slot_inst);

}  // namespace
}  // namespace model
