// The global history step of a fetch group. The history gets one bit per
// group, but the 0 of a group without a taken guess is deferred (padded)
// until a taken guess or the end of a 128-byte line shifts the deferred bits
// in; a taken guess always appends a 1.
#include "kernel/method.hpp"
#include "model/front/branch/groups.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace branch;

std::int64_t shifted(std::int64_t h, std::int64_t bit) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(h) << 1) | static_cast<std::uint64_t>(bit));
}

void increment_ghv(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  std::int64_t& slot = ifu.ghist[ifu.ghv_index % 4].pat;
  if constexpr (CORVANE_THREADS == 4) {
    // No deferred bits with four threads: every group shifts its bit in.
    if (ifu.ghist_flag < 0 || ifu.ghist_flag > 2) return fail_unhandled();
    slot = shifted(ifu.ghist[now() % 4].pat, ifu.ghist_flag == 1 ? 1 : 0);
    ifu.global_pattern += 1;
    ifu.compress_flag = 1 - ifu.compress_flag;
    return;
  }
  const bool line_end = ((current_group(ifu).inst[ifu.br_decode_ptr].iaddr >> 2) & 0x1f) == 31;
  const bool taken = ifu.ghist_flag == 1;
  if (!taken) {
    ifu.pad_ghv_cosk += 1;
    ifu.pad_ghv_cosk_val = shifted(ifu.pad_ghv_cosk_val, 0);
    if (!line_end) return;
  }
  for (; ifu.pad_ghv_cosk != 0; ifu.pad_ghv_cosk -= 1) {
    slot = shifted(slot, 0);
    run_now<methods::ifetch_unit::big_ghv_shift_u_ctrl_ctrl>(c.object);
    if (kernel::failed()) return;
  }
  if (taken) {
    run_now<methods::ifetch_unit::big_ghv_shift_u_ctrl_ctrl>(c.object);
    if (kernel::failed()) return;
    ifu.big_ghv[0].pat |= 1;
    slot = shifted(slot, 1);
  }
}

// The long TAGE history is not shifted by the model.
void big_ghv_shift_u_ctrl(Ctx) {}

const bool defined = define_method<&increment_ghv>(methods::ifetch_unit::increment_ghv_ctrl) &&
                     define_method<&big_ghv_shift_u_ctrl>(methods::ifetch_unit::big_ghv_shift_u_ctrl_ctrl);

}  // namespace
}  // namespace model
