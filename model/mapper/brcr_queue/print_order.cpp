// A dump of both queues on standard error, for debugging: the CR entries two
// a line, then the branch entries one a line.
#include <cstdio>

#include "kernel/agents.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/brcr_queue/brcr.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace brcr;

void print_order_cr(Ctx c) {
  const auto& map = *c.self<mapper>();
  std::fprintf(stderr, " cr issue q %d time %f \n", static_cast<int>(map.cr_issue_q), pass_time());
  for (int v = 0; v < kCrEntries; ++v) {
    const Cr_slot_tag& e = map.cr_slot[v];
    if (e.iid != 0)
      std::fprintf(stderr, " slot %3d id %5d type %8x ", v, static_cast<int>(e.iid), static_cast<unsigned>(e.exec));
    else
      std::fprintf(stderr, "%33s", "");
    if (v % 2 == 1) std::fputc('\n', stderr);
  }
  std::fprintf(stderr, " br issue %d time %f \n", static_cast<int>(map.br_issue_q_used), pass_time());
  for (int v = 0; v < kBrEntries; ++v) {
    const Br_slot_tag& e = map.br_slot[v];
    if (e.iid != 0)
      std::fprintf(stderr, " slot %3d id %5d \n", v, static_cast<int>(e.iid));
    else
      std::fprintf(stderr, " slot %3d        \n", v);
  }
}

const bool defined = define_method<&print_order_cr>(methods::mapper::print_order_cr_inst);

}  // namespace
}  // namespace model
