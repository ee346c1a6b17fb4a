// The dumps of the architected maps of one thread and of every way of the
// architected register cache.
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/rename/dumps/dump_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace rename;

// The GPR map of the calling record's thread; after the arrow the rename
// entry at the register's position in the table of the group numbered like
// the thread's low bit (the single table of the one-thread build).
void print_gpr_arch(Ctx c) {
  const mapper& m = *c.self<mapper>();
  const std::int64_t t = c.data<inst>()->trace;
  std::fprintf(stderr, "GPR ARCH trace %d on %f\n", d(t), pass_time());
  for (int r = 0; r <= 32; ++r) {
    const Rename_entry_tag& e = m.gpr_rename[half(t)][r];
    std::fprintf(stderr, "gpr_arch[%d][%2d].index = %3d -> arch_reg %2d, wid %9d, written %9d\n", d(t), r,
                 d(map_index(m.gpr_arch, t, r)), d(e.arch_reg), d(e.wid), d(e.written));
  }
}

void print_fpr_arch(Ctx c) {
  const mapper& m = *c.self<mapper>();
  const std::int64_t t = c.data<inst>()->trace;
  std::fprintf(stderr, "FPR ARCH trace %d on %f\n", d(t), pass_time());
  for (int r = 0; r <= 64; ++r)
    std::fprintf(stderr, "fpr_arch[%d][%2d].index = %3d\n", d(t), r, d(map_index(m.fpr_arch, t, r)));
}

// Every way of the class's register cache, thread group by thread group; a
// way whose valid word is neither 0 nor 1 stops the run at model line
// ErrorLine.
template <std::int64_t Cls, std::int32_t ErrorLine>
void print_amc(Ctx c) {
  const mapper& m = *c.self<mapper>();
  const char* upper = Cls == kGprClass ? "GPR" : "FPR";
  const char* name = class_name(Cls);
  const auto& amc = Cls == kGprClass ? m.amc_gpr : m.amc_fpr;
  std::fprintf(stderr, "\n+--- %s AMC STATE at %f ---\n", upper, pass_time());
  for (int g = 0; g < static_cast<int>(std::size(amc)); ++g) {
    if (g > 0) std::fputs("+-----------------------\n", stderr);
    for (int r = 0; r < 32; ++r)
      for (int w = 0; w < 2; ++w) {
        const Amc_gpr_tag& way = amc[g][r][w];
        if (way.valid == 0) {
          std::fprintf(stderr, "| amc_%s[%d][%2d][%d] - EMPTY\n", name, g, r, w);
          continue;
        }
        if (way.valid != 1) return fail_body(15, ErrorLine);
        std::fprintf(stderr,
                     "| amc_%s[%d][%2d][%d] - reg %2d  trace %2d  trace_grup %2d  tstamp %5d  index %2d "
                     "%s_arch[%d][%d].index %d\n",
                     name, g, r, w, d(way.reg_amc), d(way.trace_amc), d(way.trace_grup_amc), d(way.tstamp),
                     d(way.index), name, d(way.trace_amc), d(way.reg_amc),
                     d(map_index(arch_map(m, Cls), way.trace_amc, way.reg_amc)));
      }
  }
  std::fprintf(stderr, "+--- %s AMC STATE at %f ---\n\n", upper, pass_time());
}

const bool defined = define_method<&print_gpr_arch>(methods::mapper::print_gpr_arch_inst) &&
                     define_method<&print_fpr_arch>(methods::mapper::print_fpr_arch_inst) &&
                     define_method<&print_amc<kGprClass, 100953>>(methods::mapper::print_gpr_amc_inst) &&
                     define_method<&print_amc<kFprClass, 101080>>(methods::mapper::print_fpr_amc_inst);

}  // namespace
}  // namespace model
