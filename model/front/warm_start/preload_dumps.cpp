// Warm-start dumps at the end of a run: the L1I directory and the
// instruction ERAT written to standard output as parameter-file lines, and the
// check that runs the six cache and translation dumps the statistics switches
// select.
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/preload_lines.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace preload;

// Walks the directory row by row, reached through the fetch unit's icache link. The loop counters
// are fields of the agent's ctrl record (dummy to dummy3), not locals, so a run overwrites
// whatever those fields held.
void dump_L1I_preload(Ctx c) {
  const L1Icache& ic = *deref<L1Icache>(c.self<ifetch_unit>()->icache);
  ctrl& d = *c.data<ctrl>();
  using Dir = decltype(ic.dir);
  std::printf("# START L1I CONTENTS DUMP at %10.0f\n# structure L1I L1ICache\n", pass_time());
  for (d.dummy = 0; d.dummy < rows_of<Dir>; ++d.dummy) {
    for (d.dummy1 = 0; d.dummy1 < columns_of<Dir>; ++d.dummy1) {
      const Dir3_tag& e = ic.dir[d.dummy][d.dummy1];
      // An entry whose tstamp is zero gets no lines at all, so its indices are simply absent from
      // the output.
      if (e.tstamp == 0) continue;
      const std::int64_t s = d.dummy, w = d.dummy1;
      entry_line("   assign_num dir[%d][%d].ea_tag               %d\n", s, w, e.ea_tag);
      entry_line("   assign_num dir[%d][%d].tag1                 %d\n", s, w, e.tag1);
      entry_line("   assign_num dir[%d][%d].tag2                 %d\n", s, w, e.tag2);
      // Each of the four lines holds trace_field masked by one thread's bits, printed as the
      // masked number and not reduced to 0 or 1: a field of 6 with thread bits of 4 prints 4. Four
      // lines appear whatever CORVANE_THREADS is.
      for (d.dummy2 = 0; d.dummy2 < 4; ++d.dummy2)
        std::printf("   assign_num dir[%d][%d].trace_field[%d].valid %d\n", low32(s), low32(w), low32(d.dummy2),
                    low32(e.trace_field & ic.thread[d.dummy2].bits));
      // The bound comes from the sector array itself, so the dump follows a change in its length.
      for (d.dummy3 = 0; d.dummy3 < static_cast<std::int64_t>(std::size(e.sector)); ++d.dummy3)
        std::printf("   assign_num dir[%d][%d].sector[%d].valid               %d\n", low32(s), low32(w),
                    low32(d.dummy3), low32(e.sector[d.dummy3].valid));
      entry_line("   assign_num dir[%d][%d].tstamp               %d\n\n", s, w, e.tstamp);
    }
  }
  std::printf("# STOP  L1I CONTENTS DUMP\n\n");
}

// The ERAT of the build: the fetch unit's own with one thread, else the
// L1I's, whose entries keep one valid word per thread of the shared row.
template <class Erat>
void dump_erat(const Erat& erat, const char* structure, int valid_lines, ctrl& d) {
  using Table = std::remove_cvref_t<decltype(erat)>;
  std::printf("# START IERAT CONTENTS DUMP at %10.0f\n%s\n", pass_time(), structure);
  // Uses the same ctrl counters as the L1I dump. The bounds come from the table's type, so one
  // body serves both places the ERAT can live.
  for (d.dummy = 0; d.dummy < rows_of<Table>; ++d.dummy) {
    for (d.dummy1 = 0; d.dummy1 < columns_of<Table>; ++d.dummy1) {
      const auto& e = erat[d.dummy][d.dummy1];
      if (e.tstamp == 0) continue;
      const std::int64_t r = d.dummy, i = d.dummy1;
      entry_line("   assign_num ierat_dir[%d][%d].tag                 %d\n", r, i, e.tag);
      entry_line("   assign_num ierat_dir[%d][%d].segment             %d\n", r, i, e.segment);
      entry_line("   assign_num ierat_dir[%d][%d].segment2            %d\n", r, i, e.segment2);
      // Decided at compile time: an entry type without a valid member still compiles and prints no
      // such lines. Where the member exists, valid_lines must stay within its array.
      if constexpr (requires { e.valid; })
        for (d.dummy2 = 0; d.dummy2 < valid_lines; ++d.dummy2)
          std::printf("   assign_num ierat_dir[%d][%d].valid[%d].init        %d\n", low32(r), low32(i),
                      low32(d.dummy2), low32(e.valid[d.dummy2].init));
      entry_line("   assign_num ierat_dir[%d][%d].size                %d\n", r, i, e.size);
      entry_line("   assign_num ierat_dir[%d][%d].tstamp              %d\n\n", r, i, e.tstamp);
    }
  }
  std::printf("# STOP  IERAT CONTENTS DUMP\n\n");
}

void dump_ierat_preload(Ctx c) {
  const ifetch_unit& ifu = *c.self<ifetch_unit>();
  ctrl& d = *c.data<ctrl>();
  // This is not a template, so both branches must compile for every thread count even though one
  // is discarded. With one thread valid_lines is 0, with two it is 2, and with any other count it
  // is 4.
  if constexpr (CORVANE_THREADS == 1)
    dump_erat(ifu.ierat_dir, "# structure IFU Ifetch_unit", 0, d);
  else
    dump_erat(deref<L1Icache>(ifu.icache)->ierat_dir, "# structure L1I L1ICache", CORVANE_THREADS == 2 ? 2 : 4, d);
}

// Each switch is tested on its own, so several dumps can run in one check, one awaited after
// another in this fixed order. The first three go to newgps and the next two to dcache;
// dump_ierat_preload is not called from here.
Task<> check_preload_dump(Ctx c) {
  const ifetch_unit& ifu = *c.self<ifetch_unit>();
  const stat_& st = *deref<stat_>(ifu.stat_);
  if (st.dump_L1_5_preload2 != 0) co_await call(methods::gps::dump_L1_5_preload_ctrl, ifu.newgps);
  if (st.dump_L2_preload2 != 0) co_await call(methods::gps::dump_L2_preload_ctrl, ifu.newgps);
  if (st.dump_L3_preload2 != 0) co_await call(methods::gps::dump_L3_preload_ctrl, ifu.newgps);
  if (st.dump_erat_preload2 != 0) co_await call(methods::L1Dcache::dump_erat_preload_ctrl, ifu.dcache);
  if (st.dump_L1D_preload2 != 0) co_await call(methods::L1Dcache::dump_L1D_preload_ctrl, ifu.dcache);
  if (st.dump_L1I_preload2 != 0) co_await call(methods::ifetch_unit::dump_L1I_preload_ctrl, c.object);
}

// define_method returns true, so the && chain reaches all three registrations while the program's
// static objects are initialised.
const bool defined = define_method<&dump_L1I_preload>(methods::ifetch_unit::dump_L1I_preload_ctrl) &&
                     define_method<&dump_ierat_preload>(methods::ifetch_unit::dump_ierat_preload_ctrl) &&
                     define_method<&check_preload_dump>(methods::ifetch_unit::check_preload_dump_ctrl);

}  // namespace
}  // namespace model
