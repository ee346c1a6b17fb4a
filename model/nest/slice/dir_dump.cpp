// The slice model's directory dump: an agent on the L2 that, when it is
// active in cycle 0, starts one dump per slice; each lists the valid entries
// of half 0 of its slice's L2 directory and ends.
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/slice/slice_model.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace slice_model;

constexpr std::int64_t kStateBits = 15;  // the status bits that make an entry valid

Task<> ref_trace_update(Ctx c) {
  const L2& l2 = *c.self<L2>();
  for (;;) {
    if (now() == 0)
      for (const Interface_tag& s : l2.slice) spawn(methods::slice::ref_trace_L2_dump_L2ctrl, s.interface);
    co_await wait_for(1);
  }
}

void ref_trace_L2_dump(Ctx c) {
  const slice& s = *c.self<slice>();
  for (const auto& set : s.dir[0])
    for (const Dir_tag& e : set) {
      if ((e.status & kStateBits) == 0) continue;
      std::printf("@T%10.1f P%02d T%08d ", pass_time(), static_cast<int>(e.status & kStateBits),
                  static_cast<std::int32_t>(e.tstamp));
      std::printf("A%08X%08X\n", static_cast<std::uint32_t>(e.tag_Haddr), static_cast<std::uint32_t>(e.tag_addr));
    }
}

const bool defined = define_method<&ref_trace_update>(methods::L2::ref_trace_update_L2ctrl) &&
                     define_method<&ref_trace_L2_dump>(methods::slice::ref_trace_L2_dump_L2ctrl);

}  // namespace
}  // namespace model
