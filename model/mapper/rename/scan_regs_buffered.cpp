// Repair of empty Selects at dispatch: for every register class an op of the
// group uses, an empty Select of its rail takes a Hold entry of another rail
// that the group leaves alone or whose own Select is already filled.
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/rename/rename_words.hpp"
#include "model/mapper/rename/staged_classes.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace rename;

constexpr int kGpr = 0, kFpr = 1, kCr = 2, kLkct = 3, kXer = 4, kVmx = 7;
constexpr int kStopped = -1;  // a state the rules exclude

// The LK/CT rail of an op; kStopped after a stop.
int lkct_rail(const Op_tag& o, const inst& op) {
  if (kFourThreads) {
    if (o.br == 0) return static_cast<int>(o.slot);
    switch (o.lkct_write) {
      case 1:
      case 2: return 2;
      case 3: return 1;
      case 4: return 3;
      case 0:
        std::fprintf(stderr, "ERROR saw a class 3 reg but lkct_write was 0\n");
        java_exit(pass_time());
      default: return kStopped;
    }
  }
  if (op.trace_grup_ifu == 1) return static_cast<int>(4 - o.lkct_write);
  if (op.trace_grup_ifu == 0) return static_cast<int>(o.lkct_write - 1);
  return kStopped;
}

// Fills the target rail's empty Select from the first candidate rail's Hold;
// candidates are (k + rot) mod `ring` for k below `ring`, those outside the
// class's rails skipped. The emptied Hold's rail joins the open-rail mark.
template <class Rail, int N>
void repair(Rail (&rails)[N], Staged cls, int g, int target, std::int64_t rot, int ring, const Reg_type_tag& used) {
  if (target < 0 || target >= N || rails[target].s_index != kEmpty) return;
  for (int k = 0; k < ring; ++k) {
    const int w = static_cast<int>((static_cast<std::uint64_t>(rot) + k) % ring);
    if (w == target || w >= N || rails[w].h_index == kEmpty) continue;
    if (used.slot[w].write != 0 && rails[w].s_index == kEmpty) continue;
    rails[target].s_index = rails[w].h_index;
    rails[w].h_index = kEmpty;
    open_rail(cls, g, w);
    return;
  }
}

void scan_regs_buffered(Ctx c) {
  mapper& m = *c.self<mapper>();
  const inst& op = *c.data<inst>();
  const Grup_tag& group = *deref<Grup_tag>(op.my_grup);
  const int g = half(op.trace_grup);
  const int v = half(op.trace_grup_vsx);
  for (std::int64_t i = 0; i < group.number; ++i) {
    const Op_tag& o = group.op[i];
    for (int cls = 0; cls < 8; ++cls) {
      if (cls == 5 || cls == 6 || o.reg[cls].use != 1) continue;
      const int target = cls == kLkct ? lkct_rail(o, op) : static_cast<int>(o.slot);
      if (target == kStopped) return fail_unhandled();
      const Reg_type_tag& used = group.reg_type[cls];
      switch (cls) {
        case kGpr: repair(m.gpr[g], Staged::Gpr, g, target, m.rot_gpr, 4, used); break;
        case kFpr: repair(m.fpr[v], Staged::Fpr, v, target, m.rot_fpr, 4, used); break;
        case kCr: repair(m.cr, Staged::Cr, 0, target, m.rot_cr, 4, used); break;
        case kLkct: repair(m.lkct, Staged::Lkct, 0, target, m.rot_lkct, 3, used); break;
        case kXer: repair(m.xer, Staged::Xer, 0, target, m.rot_xer, 4, used); break;
        case kVmx: repair(m.vmx[v], Staged::Vmx, v, target, m.rot_gpr, 4, used); break;
        default: break;
      }
    }
  }
}

const bool defined = define_method<&scan_regs_buffered>(methods::mapper::scan_regs_buffered_inst);

}  // namespace
}  // namespace model
