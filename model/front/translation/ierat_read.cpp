// Lookups and installs of the instruction ERAT: the access agent's read,
// which counts its outcome and marks a missing group untranslated, a probe
// without side effects, the warm install into an empty entry and the row
// hashes of the primary and secondary ERATs.
#include "kernel/method.hpp"
#include "kernel/parm_replace.hpp"
#include "model/common/operation.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/front/translation/ierat.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace fetch;

constexpr std::int32_t kReadSerial = 11912;
// Random parameter codes of the hit decision (a guarded probe uses the
// second); neither names a random stream, so the search result stands.
constexpr std::int64_t kHitHook = 34, kGuardedHitHook = 37;
// IC_TRANS columns: a first read's hit and miss, a read after a translation's
// hit and miss; a guarded access counts 7 columns on.
constexpr std::int64_t kFirstHit = 0, kFirstMiss = 1, kRetriedHit = 10, kRetriedMiss = 11, kGuardedShift = 7;

bool page_class_known(std::int64_t size) { return size >= 0 && size <= 2; }

void count_lookup(stat_& st, ref& r, int t, bool hit) {
  r.v = all_threads_row();
  r.u = r.guarded != 0 ? kGuardedShift : 0;
  const std::int64_t k = r.u + (r.rejected_trans != 0 ? (hit ? kRetriedHit : kRetriedMiss) : (hit ? kFirstHit : kFirstMiss));
  for (const std::int64_t row : {static_cast<std::int64_t>(t), r.v}) {
    ++st.IC_TRANS[row][r.wg][k].count;
    ++st.IC_TRANS_TLB[row][r.wg][r.ipage_size][k].count;
  }
}

void read_ierat(Ctx c) {
  Unit u(c.object);
  ref& r = *c.data<ref>();
  if (r.wg != 0 && r.wg != 1) return kernel::fail_body(15, __LINE__);
  if (!page_class_known(r.ipage_size)) return kernel::fail_body(15, __LINE__);
  r.rejected_trans = r.missed_ierat != 0 ? 1 : 0;
  r.y = ierat::row_of(r.z, u.t);
  r.missed_ierat = 0;
  u.ifu->hit_ierat = 0;
  r.v = 0;
  r.u = u.t;
  r.b = 0;
  ierat::Entry* row = ierat::row(*u.ifu, *u.ic, r.y);
  const std::int64_t found = ierat::find(*u.ifu, *u.ic, r.y, ierat::key_of(r, r.u), r.b);
  if (found != ierat::kNone) r.repl_slot = found;
  std::int64_t hook = kHitHook;
  T_parm_replace(&hook);
  if (found != ierat::kNone) {
    u.ifu->hit_ierat = 1;
    row[found].tstamp = now();
  }
  count_lookup(*u.st, r, u.t, found != ierat::kNone);
  if (found == ierat::kNone) {
    r.missed_ierat = 1;
    Decode_buf_save0_tag& g = u.ifu->decode_buf[r.buf_index];
    g.used = 0;
    g.trans_valid_time = 0;
  }
}

bool check_read_ierat(Ctx c) {
  Unit u(c.object);
  const ref& r = *c.data<ref>();
  std::int64_t hook = r.guarded != 0 ? kGuardedHitHook : kHitHook;
  T_parm_replace(&hook);
  return ierat::find(*u.ifu, *u.ic, ierat::row_of(r.z, u.t), ierat::key_of(r, u.t), 0) != ierat::kNone;
}

bool install_warm_ierat(Ctx c) {
  Unit u(c.object);
  ref& r = *c.data<ref>();
  if (r.y < 0 || r.y >= ierat::kRows || r.b < 0 || r.b >= ierat::kValidWords) {
    kernel::fail_body(15, __LINE__);
    return false;
  }
  ierat::Entry* row = ierat::row(*u.ifu, *u.ic, r.y);
  const std::int64_t empty = ierat::first_empty(row);
  if (empty == ierat::kNone) return false;
  r.repl_slot = empty;
  ierat::fill(*u.ifu, *u.ic, r.y, empty, ierat::key_of(r, r.u), r.b, now());
  return true;
}

void ierat_hash(Ctx c) {
  ref& r = *c.data<ref>();
  r.y = ierat::kRows == 1 ? 0 : r.z & (ierat::kRows - 1);
}

// The secondary ERAT's row: two 3-bit fields of the effective address above
// the page offset of the page-size class, XORed.
void get_secondary_index(Ctx c) {
  ref& r = *c.data<ref>();
  constexpr int kShift[] = {12, 16, 24};
  if (!page_class_known(r.a)) return kernel::fail_body(15, __LINE__);
  const int shift = kShift[r.a];
  r.v = (r.addr >> (shift + 3)) & 7;
  r.u = (r.addr >> shift) & 7;
  r.y = (r.v ^ r.u) & 7;
}

const bool defined = define_method<&read_ierat>(methods::ifetch_unit::read_ierat_ref, kReadSerial) &&
                     define_method<&check_read_ierat>(methods::ifetch_unit::check_read_ierat_ref) &&
                     define_method<&install_warm_ierat>(methods::ifetch_unit::install_warm_ierat_ref) &&
                     define_method<&ierat_hash>(methods::ifetch_unit::ierat_hash_ref) &&
                     define_method<&get_secondary_index>(methods::ifetch_unit::get_secondary_index_ref);

}  // namespace
}  // namespace model
