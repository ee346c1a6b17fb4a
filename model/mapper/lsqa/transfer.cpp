// The move of a load or store from the FX/LS issue queue into the LSQA side
// its doubleword chooses, with the later pieces of a paired access: each side
// holds lsqa_size operations, its last place and any beyond it only for the
// thread's next-to-complete group, which is never refused (younger operations
// may hold every place of a side until their groups complete).
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/fx_taken.hpp"
#include "model/mapper/lsqa/lsqa.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::lsqa {
namespace {

using namespace kernel;

// Whether a side holding `used` operations has a place for any operation:
// below its last place. From the last place on, only the next-to-complete
// group enters.
bool place_for_any(const mapper& map, std::int64_t used) {
  return static_cast<std::uint64_t>(used) + 1 < static_cast<std::uint64_t>(map.lsqa_size);
}

// The lines of a refusal or of the last place taken: access, id, thread, the
// operation's side, the new side, the address, the places used.
void place_line(const char* text, const inst& op, std::int64_t id, std::int64_t side, std::int64_t xaddr,
                std::int64_t used) {
  std::fprintf(stderr, text, d(op.access), d(id), d(op.trace), d(op.myside), d(side), d(xaddr),
               d(used), now());
}

// The line of a move, with the slot it names as well.
void move_line(const char* text, const inst& op, std::int64_t id, std::int64_t side, std::int64_t xaddr,
               std::int64_t used, int slot) {
  std::fprintf(stderr, text, d(op.access), d(id), d(op.trace), d(op.myside), d(side), d(xaddr), d(used), slot, now());
}

void dw_line(const inst& first, std::int64_t piece, std::int64_t side, const Inst_tag& previous,
             const Inst_tag& moved, std::int64_t moved_side) {
  std::fprintf(stderr, " DW fail/fix id %d tr %d xaddr_x(1) %8x side %d xaddr_x(2) %8x side %d opcode %d %d  t %f \n",
               d(piece - 1), d(first.trace), d(previous.xaddr_a), d(side), d(moved.xaddr_a), d(moved_side),
               d(first.opcode), d(first.opcode_ext), now());
}

[[noreturn]] void slot_missing(const char* text, std::int64_t id, std::int64_t trace) {
  std::fprintf(stderr, text, d(id), d(trace), now());
  java_exit(now());
}

bool first_of_pair(const inst& op) { return op.expand_seq == 1 && op.expand_max > 1 && paired_piece(op); }

constexpr std::int64_t kDoubleword = 8;
constexpr std::int64_t doubleword_after(std::int64_t a) { return (a & ~(kDoubleword - 1)) + kDoubleword; }

// The first piece of a paired access brings its later pieces in: each needs
// room on its own side, and one that falls on the first piece's side moves
// to the next doubleword. Nothing moves unless every piece has room. The
// walk leaves the operation's id and address at the last piece tested.
bool check_paired_transfer(Ctx c) {
  mapper& map = *c.self<mapper>();
  inst& op = *c.data<inst>();
  stat_& st = stat_of(map);
  if (!first_of_pair(op)) return true;
  st.tempa = next_to_complete(map, op) ? 1 : 0;
  const std::int64_t first = op.id, trace = op.trace;
  const std::int64_t first_side = side_of(map, trace, op.xaddr_a);
  // The later pieces run up to the ring record of the last piece, which is
  // at most expand_max - 1 records on.
  std::int64_t last = first, used = 0;
  for (std::int64_t m = first + 1; m < first + op.expand_max; ++m) {
    Inst_tag& r = ring_record(map, trace, m);
    op.id = m;
    op.xaddr_a = r.xaddr_a;
    std::int64_t side = side_of(map, trace, r.xaddr_a);
    if (side == first_side) {
      const Inst_tag& previous = ring_record(map, trace, m - 1);
      dw_line(op, m, first_side, previous, r, side);
      r.xaddr_a = doubleword_after(r.xaddr_a);
      r.addr = doubleword_after(op.addr);
      side = side_of(map, trace, r.xaddr_a);
      dw_line(op, m, first_side, previous, r, side);
      op.xaddr_a = r.xaddr_a;
    }
    used = occupancy(map, side);
    const bool any = place_for_any(map, used);
    if (!any && st.tempa == 0) {
      if (shows(map, kStateLines))
        place_line(" no paired room at lsqa access %d id %d tr %d from side %d new side %d xaddr_x used %d t "
                   "index %d %f \n",
                   op, m, side, r.xaddr_a, used);
      return false;
    }
    if (!any && shows(map, kStateLines))
      place_line(" ntc paired at lsqa access %d id %d tr %d from side %d new side %d xaddr_x used %d t index %d %f \n",
                 op, m, side, r.xaddr_a, used);
    last = m;
    if (r.expand_seq == r.expand_max) break;
  }
  for (std::int64_t m = first + 1; m <= last; ++m) {
    Inst_tag& r = ring_record(map, trace, m);
    const std::int64_t side = side_of(map, trace, r.xaddr_a);
    const int n = slot_of(map, trace, m, 0, false);
    if (n < 0) slot_missing(" 1 lsqa paired issue slot dispeared id %d tr %d t %f \n", m, trace);
    if (shows(map, kMoveLines))
      move_line(" transfer to paired lsqa access %d id %d tr %d from side %d new side %d xaddr_x %8x lsqaq %d "
                "index %d t %f \n",
                op, m, side, r.xaddr_a, used, n);
    Fx_slot_tag& s = fx_entry(map, 0, n);
    s.side = side;
    if (auto* mail = static_cast<Mail_tag*>(s.exec.addr)) mail->go = kInLsqa;
    issue::set_fx_ignore_count(map, 0, n, 1);
    r.shadow_issue = side + 1;
  }
  return true;
}

Task<bool> transfer_to_lsqa(Ctx c) {
  mapper& map = *c.self<mapper>();
  inst& op = *c.data<inst>();
  stat_& st = stat_of(map);
  const std::int64_t side = side_of(map, op.trace, op.xaddr_a);
  const std::int64_t used = occupancy(map, side);
  const bool any = place_for_any(map, used);
  const bool ntc = !any && next_to_complete(map, op);
  if (!any && !ntc) {
    if (shows(map, kStateLines))
      place_line(" no room at lsqa access %d id %d tr %d from side %d new side %d xaddr_x used %d t index %d %f \n", op,
                 op.id, side, op.xaddr_a, used);
    ++st.LSQA[side][kPlacesRow][kRefused].count;
    co_return false;
  }
  if (ntc && shows(map, kStateLines))
    place_line(" ntc at lsqa access %d id %d tr %d from side %d new side %d xaddr_x used %d t index %d %f \n", op,
               op.id, side, op.xaddr_a, used);
  st.tempx = op.id;
  st.tempy = op.xaddr_a;
  const bool pieces_in = co_await test(methods::mapper::check_paired_transfer_inst, c.object);
  op.id = st.tempx;
  op.xaddr_a = st.tempy;
  if (!pieces_in) {
    ++st.LSQA[side][kPlacesRow][kPairRefused].count;
    co_return false;
  }
  const int n = slot_of(map, op.trace, op.id, op.sub_id, true);
  if (n < 0) slot_missing(" 1 lsqa issue slot dispeared id %d tr %d t %f \n", op.id, op.trace);
  if (shows(map, kMoveLines))
    move_line(" transfer to lsqa access %d id %d tr %d from side %d new side %d xaddr_x %8x lsqaq %d index %d t %f \n",
              op, op.id, side, op.xaddr_a, used, n);
  Fx_slot_tag& s = fx_entry(map, 0, n);
  s.side = side;
  op.myside = side;
  if (Mail_tag* mail = mailbox_of(op)) mail->go = kInLsqa;
  op.lsqa_ls_tag = kNoEntry;
  issue::set_fx_ignore_count(map, 0, n, 1);
  ++map.lsqa_transfered;
  co_return true;
}

const bool defined = define_method<&transfer_to_lsqa>(methods::mapper::transfer_to_lsqa_inst) &&
                     define_method<&check_paired_transfer>(methods::mapper::check_paired_transfer_inst);

}  // namespace
}  // namespace model::lsqa
