// Warm-start dumps of the L1 data directory and of thread 0's data ERAT on
// standard output, as parameter-file lines under "# structure L1D L1DCache".
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/preload_lines.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l1d/l1d_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace preload;
using namespace l1d;

// Goes through the sets in order and writes one block of assignments per valid way; an empty
// directory leaves just the heading and the closing line.
void dump_L1D_preload(Ctx c) {
  const L1Dcache& dc = *c.self<L1Dcache>();
  std::printf("# START L1D CONTENTS DUMP at %10.0f\n# structure L1D L1DCache\n", pass_time());
  for (std::int64_t s = 0; s < kSets; ++s) {
    for (std::int64_t k = 0; k < kWays; ++k) {
      const Dir4_tag& way = dc.dir[s][k];
      if (way.valid == 0) continue;
      entry_line("   assign_num dir[%d][%d].tag              %d\n", s, k, way.tag);
      entry_line("   assign_num dir[%d][%d].tag2             %d\n", s, k, way.tag2);
      entry_line("   assign_num dir[%d][%d].valid            %d\n", s, k, way.valid);
      // A warm-started line has all its sectors.
      for (std::size_t q = 0; q < std::size(way.sector); ++q)
        std::printf("   assign_num dir[%d][%d].sector[%d].valid  %d\n", low32(s), low32(k), static_cast<int>(q),
                    low32(way.valid));
      // Way selection compares these two fields, not the real tags, so a line restored without
      // them would be in the directory but no candidate for a load.
      entry_line("   assign_num dir[%d][%d].pseudo_tag       %d\n", s, k, way.pseudo_tag);
      entry_line("   assign_num dir[%d][%d].thread_valid     %d\n", s, k, way.thread_valid);
      // holds_line rejects a way whose stamp is 0, so the stamp has to go along with the tags for
      // the line to be found. The extra newline ends the way's block.
      entry_line("   assign_num dir[%d][%d].tstamp           %d\n\n", s, k, way.tstamp);
    }
  }
  std::printf("# STOP  L1D CONTENTS DUMP\n\n");
}

void dump_erat_preload(Ctx c) {
  const auto& entries = c.self<L1Dcache>()->erat_dir[0][0];
  // The heading names the L1 structure here too, because `erat_dir` is a member of L1Dcache.
  std::printf("# START ERAT CONTENTS DUMP at %10.0f\n# structure L1D L1DCache\n", pass_time());
  for (std::size_t i = 0; i < std::size(entries); ++i) {
    const Erat_dir_tag& e = entries[i];
    // A stamp of 0 marks an entry as unused; no separate valid flag is looked at.
    if (e.tstamp == 0) continue;
    const auto k = static_cast<std::int64_t>(i);
    // The first index is fixed in the format text and the second is passed as 0. Both must agree
    // with the `erat_dir[0][0]` bound above, or the lines would assign to other entries.
    entry_line("   assign_num erat_dir[0][%d][%d].tag        %d\n", 0, k, e.tag);
    entry_line("   assign_num erat_dir[0][%d][%d].segment    %d\n", 0, k, e.segment);
    entry_line("   assign_num erat_dir[0][%d][%d].segment2   %d\n", 0, k, e.segment2);
    entry_line("   assign_num erat_dir[0][%d][%d].trace_erat %d\n", 0, k, e.trace_erat);
    entry_line("   assign_num erat_dir[0][%d][%d].size       %d\n", 0, k, e.size);
    entry_line("   assign_num erat_dir[0][%d][%d].tstamp     %d\n\n", 0, k, e.tstamp);
  }
  std::printf("# STOP  ERAT CONTENTS DUMP\n\n");
}

const bool defined = define_method<&dump_L1D_preload>(methods::L1Dcache::dump_L1D_preload_ctrl) &&
                     define_method<&dump_erat_preload>(methods::L1Dcache::dump_erat_preload_ctrl);

}  // namespace
}  // namespace model
