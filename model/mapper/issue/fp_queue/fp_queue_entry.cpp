// The entry of a dispatched floating-point or VSX op into the FP/VSX issue
// queue: its place (entries above move up to free it when it is taken), its
// unified-queue position, the place's record, and its sources; the data half
// of a split store reads through its address half's sources in the FX/LS
// queue.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/mapper/fp_wait/place_hint.hpp"
#include "model/mapper/issue/fp_queue/fp_lookup.hpp"
#include "model/mapper/issue/fp_queue/fp_queue.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/issue_words.hpp"
#include "model/mapper/issue/unified_queue.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::issue {
namespace {

using namespace kernel;

constexpr int kShift = 4;  // the distance the entries above an occupied place move

int w(std::int64_t v) { return static_cast<int>(v); }

// Place z is taken: from the top down, every fourth place above it moves up
// by four into a free place. True when z is then free.
bool make_room(mapper& m, Header* owner, const inst& op, int z) {
  std::fprintf(stderr, " dispatched id %d groop_slot %d 1st entry occ.!! time %f\n", w(op.id), w(op.groop_slot),
               pass_time());
  bool moved = false;
  for (int x = z + 104; x >= z; x -= kShift) {
    if (x + kShift >= kFpPlaces) continue;
    if (m.fp_slot[x].iid == 0 || m.fp_slot[x + kShift].iid != 0) continue;
    move_fp_place(m, owner, x, x + kShift);
    moved = true;
  }
  if (moved) garbage_collection();
  return m.fp_slot[z].iid == 0;
}

void fill_place(Fp_slot_tag& f, const inst& op) {
  f.exec = 0;
  f.side = op.myside;
  f.slot = op.myslot;
  f.half = op.myhalf;
  f.iid = f.iid_orig = op.id;
  f.gtag = op.gtag;
  f.trace_iss = op.trace;
  f.cmpl_index = op.cmpl_index;
  f.number_in_group = op.number_in_group;
  f.serialize = op.serialize;
  f.etype = op.etype;
  f.access = op.access;
  f.complex = op.complex;
  f.read_from_unit = op.read_from_unit;
  f.tstamp = op.cycle_dispatched;
  f.tstamp_retry = 0;
  f.vmx_type2 = op.vmx_type;
  f.dtag_fp = op.dtag;
  f.issue_flag = op.issue_flag;
  f.issued = 0;
  f.last_issue_time = 0;
  f.iiaddr = op.iaddr;
  f.oopcode = op.opcode;
  f.oopcode_ext = op.opcode_ext;
}

// The five source records of the op or of its address half.
template <class Source>
void copy_sources(Header* owner, Fp_slot_tag& f, const Source (&sources)[5]) {
  for (int k = 0; k < 5; ++k) {
    move_pointer(f.read[k].rename, owner, sources[k].rename);
    f.read[k].inst_wid = sources[k].inst_wid;
  }
}

// The address half of a split store's data half: the FX/LS load-store entry
// of the op just before it. A wrong-path op without one reads entry 0; a
// correct-path op without one ends the run.
const Fx_slot_tag& address_half(mapper& m, const inst& op) {
  if (const Fx_slot_tag* e = load_store_entry_of(m, op.id - 1, op.trace)) return *e;
  if (op.id < kWrongPathId) {
    std::fprintf(stderr, "fp store data id %d trace %d can't find its agen in the FXQ at %f\n", w(op.id),
                 w(op.trace), pass_time());
    java_exit(pass_time());
  }
  return fx_entry(m, 0, 0);
}

}  // namespace

Task<> place_fp_op(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& op = *c.data<inst>();
  op.cycle_dispatch = issue::now();
  const std::int64_t natural_pair = op.trace_grup == 0 ? 0 : 1;
  if (op.myside / 2 != natural_pair && issue_gate(stat_of(m)))
    std::fprintf(stderr, "id %d trace %d is fp op not going to it natural side at %f\n", w(op.id), w(op.trace),
                 pass_time());
  op.z = m.grup_fp_issue_q_start--;
  if (op.z < 0 || op.z >= kFpPlaces) co_await unhandled_value();
  const int z = static_cast<int>(op.z);
  if (m.fp_slot[z].iid != 0 && !make_room(m, c.object, op, z)) {
    std::fprintf(stderr, "0 fpu !!!!!!!! id %d sees groop_slot %d id %d time %f \n", w(op.id), w(op.groop_slot),
                 w(m.fp_slot[z].iid), pass_time());
    java_exit(pass_time());
  }
  co_await kernel::call<&take_unified_position>(c.object);
  Fp_slot_tag& f = m.fp_slot[z];
  fp_wait::PlaceHint::note_placement(m, op.id, op.trace);
  fill_place(f, op);
  note_fp_place(m, z);
  const bool split_store_data = op.access == 2 && (op.issue_flag & 0x40) == 0 && !kFourThreads;
  if (split_store_data) {
    copy_sources(c.object, f, address_half(m, op).read);
    f.read_from_unit = 0;
  } else {
    copy_sources(c.object, f, op.read);
  }
  if (op.serialize != 0) ++m.serializer_count;
  garbage_collection();
}

}  // namespace model::issue
