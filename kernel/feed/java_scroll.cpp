// The pipe-viewer records that introduce a ring record.
#include <cstdint>
#include <initializer_list>

#include "kernel/driver/run_state.hpp"
#include "kernel/feed/trace_feed.hpp"
#include "kernel/pipeview/pipeview.hpp"

namespace {

// In the rearrange mode the decode side may announce a record again: one mark
// per thread and id (ids 16384 apart share a mark), set once, never cleared.
inline constexpr int kMarks = 16384;
bool announced[8][kMarks];

bool announce_once(const model::Inst_tag& r) {
  const std::int64_t end = driver::stat_object->kill_on[r.trace].count;
  if (end != 0 && end < r.arch_id) return false;  // beyond the end of the trace
  bool& mark = announced[r.trace][r.id & (kMarks - 1)];
  if (mark) return false;
  mark = true;
  return true;
}

inline constexpr std::int64_t kViewerRegisterLimit = 9999;

enum ViewerTag : std::int64_t {
  kTagId = 0,
  kTagArchId = 1,
  kTagImage = 2,
  kTagAddress = 3,
  kTagDataAddress = 4,
  kTagSource = 10,
  kTagTarget = 11,
  kTagThread = 17,
  kTagAddressHigh = 21,
  kTagDataAddressHigh = 22,
};

}  // namespace

int create_java_scroll(model::Inst_tag* rec) {
  const model::Inst_tag& r = *rec;
  if (driver::rearrange_mode && !announce_once(r)) return 0;
  const std::int64_t ctx = r.trace + 100;
  begin_create_24_32(ctx, r.id);
  auto note = [&](std::int64_t tag, std::int64_t value) { annotate_16_32(tag, value, ctx, r.id); };
  note(kTagId, r.id);
  note(kTagThread, r.trace);
  note(kTagArchId, r.arch_id);
  note(kTagImage, r.image);
  note(kTagAddress, r.iaddr);
  note(kTagAddressHigh, r.iaddr_d);
  if (r.access != 0 || r.dcbz != 0) {
    note(kTagDataAddress, r.addr);
    note(kTagDataAddressHigh, r.addr_b);
  }
  for (std::int64_t reg : {r.reg_read_A, r.reg_read_B, r.reg_read_C})
    if (reg <= kViewerRegisterLimit) note(kTagSource, reg);
  for (std::int64_t reg : {r.reg_write_A, r.reg_write_B})
    if (reg <= kViewerRegisterLimit) note(kTagTarget, reg);
  return 0;
}
