// The rename-entry dumps: every GPR or FPR rename entry of a thread group,
// every FPSCR entry, and the SAR entries of every thread, one line each.
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/rename/dumps/dump_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace rename;

// The fields of an entry line from its valid word through not_in_amc.
void print_entry_fields(const Rename_entry_tag& e) {
  // Leaves the line open, without a newline, so that each dump can add its own columns before
  // print_written ends it. The arguments must keep the order of the eight conversions, and d()
  // narrows each word to int, so a value wider than 32 bits does not print in full.
  std::fprintf(stderr,
               " valid %d "
               " trace %2d "
               " stg %d "
               " r %5d "
               " rt %10d "
               " wid %10d "
               " quad %3d "
               " not_in_amc %d ",
               d(e.valid), d(e.trace_reg), d(e.staged), d(e.arch_reg), d(e.ready_time), d(e.wid), d(e.quad),
               d(e.not_in_amc));
}

// Ends the line that print_entry_fields began, so it has to be the last call for an entry.
void print_written(const Rename_entry_tag& e) { std::fprintf(stderr, " tw %10d \n", d(e.written)); }

// The rename entries of the calling record's thread group (`trace_grup`, also
// for the FPR class).
template <std::int64_t Cls>
void print_renames(Ctx c) {
  const mapper& m = *c.self<mapper>();
  const std::int64_t g = c.data<inst>()->trace_grup;
  const int h = half(g);
  std::fprintf(stderr, "%ss trace_grup %d at %f\n", class_name(Cls), d(g), pass_time());
  // The lambda is generic so that one body serves both pools, and it takes the entry count from
  // the array itself. Entries that are not valid are printed too.
  const auto print = [&m, h](const auto& pool) {
    for (int i = 0; i < static_cast<int>(std::size(pool)); ++i) {
      const Rename_entry_tag& e = pool[i];
      std::fprintf(stderr, " %s[%d][%d]", class_name(Cls), h, i);
      print_entry_fields(e);
      // The last index is the one the architected map holds for the entry's own thread and
      // register, to set against the entry's index at the start of the line. An entry whose thread
      // or register lies outside the map prints -1 instead of reading past it.
      std::fprintf(stderr, " stop_dealloc %d  %s_arch.index %d ", d(e.stop_dealloc), class_name(Cls),
                   d(map_index(arch_map(m, Cls), e.trace_reg, e.arch_reg)));
      print_written(e);
    }
  };
  if constexpr (Cls == kGprClass)
    print(m.gpr_rename[h]);
  else
    print(m.fpr_rename[h]);
}

// Walks the whole table, since these entries are not split by thread group, and prints no map
// index.
void print_fpscr_renames(Ctx c) {
  const mapper& m = *c.self<mapper>();
  std::fprintf(stderr, "fpscr at %f\n", pass_time());
  for (int i = 0; i < static_cast<int>(std::size(m.fpscr_rename)); ++i) {
    const Rename_entry_tag& e = m.fpscr_rename[i];
    std::fprintf(stderr, " fpscr[%d]", i);
    print_entry_fields(e);
    std::fprintf(stderr, " stop_dealloc %d ", d(e.stop_dealloc));
    print_written(e);
  }
}

// The SAR entries of every dumped thread.
template <std::int64_t Cls>
void print_sar(Ctx c) {
  const mapper& m = *c.self<mapper>();
  std::fprintf(stderr, "%s_sar state at %f\n", class_name(Cls), pass_time());
  const auto print = [&m](const auto& sar) {
    // The register count comes from each thread's row, so the two classes may have SAR rows of
    // different lengths.
    for (int t = 0; t < kDumpedThreads; ++t)
      for (int r = 0; r < static_cast<int>(std::size(sar[t])); ++r) {
        const Rename_entry_tag& e = sar[t][r];
        std::fprintf(stderr, " %s_sar[%d][%d]", class_name(Cls), t, r);
        print_entry_fields(e);
        // copy_to_sar sets these three words to 0, so a nonzero value here was stored after the
        // value was copied in.
        std::fprintf(stderr,
                     " new_index %d "
                     " new_index_id %d "
                     " new_index_time %d "
                     " %s_arch.index %d ",
                     d(e.new_index), d(e.new_index_id), d(e.new_index_time), class_name(Cls),
                     d(map_index(arch_map(m, Cls), e.trace_reg, e.arch_reg)));
        print_written(e);
      }
  };
  if constexpr (Cls == kGprClass)
    print(m.gpr_sar);
  else
    print(m.fpr_sar);
}

// Each class gets its own instance of the two templates under its own method id. The castout queue
// calls the GPR and FPR rename dumps by these ids just before it stops the run on a bad `quad`.
const bool defined = define_method<&print_renames<kGprClass>>(methods::mapper::print_gpr_rename_inst) &&
                     define_method<&print_renames<kFprClass>>(methods::mapper::print_fpr_rename_inst) &&
                     define_method<&print_fpscr_renames>(methods::mapper::print_fpscr_rename_inst) &&
                     define_method<&print_sar<kGprClass>>(methods::mapper::print_gpr_sar_inst) &&
                     define_method<&print_sar<kFprClass>>(methods::mapper::print_fpr_sar_inst);

}  // namespace
}  // namespace model
