// Debug prints on standard error: a set of the L1 data directory, the lookup
// of one line, and the prefetch engine's L1 and L2 touch tables.
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l1d/l1d_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace l1d;

// Reads the instruction for its id and effective address alone and changes nothing, so it can be
// called around a victim choice without affecting it.
void print_L1D(Ctx c) {
  const L1Dcache& dc = *c.self<L1Dcache>();
  const inst& op = *c.data<inst>();
  // Address 0x1280 shifted right by 7 gives 0x25, which is then masked to the number of sets.
  const std::int64_t s = set_of(op.xaddr_a);
  std::fprintf(stderr, "\n L1D lru selection by id %d xaddr %8x set %8x time %f \n", w(op.id), hex(op.xaddr_a), hex(s),
               pass_time());
  // Invalid and pending ways are printed as well, since victim selection depends on both flags and
  // on the stamps.
  for (const Dir4_tag& way : dc.dir[s])
    std::fprintf(stderr,
                 "     dcache way %d valid %d pending %d addr %8x id %6d tag %8x tstamp %8d "
                 " raddrhi %8x raddrlo %8x threadv %8x \n",
                 w(way.number), w(way.valid), w(way.pending), hex(way.xadd), w(way.iid), hex(way.pseudo_tag),
                 w(way.tstamp), hex(way.tag2), hex(way.tag), hex(way.thread_valid));
}

// Prints the request, the result of the lookup and then the whole set. The set comes from the
// effective address, while the line is matched by its real address.
void look_at_cg(Ctx c) {
  const L1Dcache& dc = *c.self<L1Dcache>();
  const inst& op = *c.data<inst>();
  const std::int64_t s = set_of(op.xaddr_a);
  std::fprintf(stderr, " \n L1D cg id %d tr %d xaddr_a %8x pseudo %8x addr %8x addr_b %8x t %f \n", w(op.id),
               w(op.trace), hex(op.xaddr_a), hex(op.v), hex(op.addr), hex(op.addr_b), pass_time());
  // A miss gives -1 and prints as hit 0, num -1. If several ways hold the line, the lowest is
  // reported. This num is the loop index, whereas the rows below print each way's own `number`
  // field.
  const std::int64_t k = way_holding(dc, s, op.addr, op.addr_b);
  std::fprintf(stderr, " dcache id %d tr %d cg %8x tag %8x tag2 %8x hit %d num %d \n", w(op.id), w(op.trace), hex(s),
               hex(tag_of(op.addr)), hex(op.addr_b), k >= 0 ? 1 : 0, w(k));
  // The rows show why a lookup missed: a way with both tags equal still fails if its valid flag is
  // not 1 or its stamp is 0.
  for (const Dir4_tag& way : dc.dir[s])
    std::fprintf(stderr, " num %2d val %d tval %9d ps %8x tag1 %8x tag2 %8x by %9d ts %d xaddr %8x \n", w(way.number),
                 w(way.valid), w(way.thread_valid), hex(way.pseudo_tag), hex(way.tag), hex(way.tag2), w(way.iid),
                 w(way.tstamp), hex(way.xadd));
}

// A touch table: its heading lines, one row per stream of base address and
// the wanted flag of each offset, the rule line and the offsets' totals.
template <class Bases, class Offsets, class Totals>
void print_touch_table(const char* const (&heading)[4], const char* rule, const Bases& bases, const Offsets& offsets,
                       const Totals& totals) {
  for (const char* line : heading) std::fputs(line, stderr);
  // The flags are indexed by offset first and stream second, so each offset's array needs at least
  // as many streams as there are base addresses.
  for (std::size_t s = 0; s < std::size(bases); ++s) {
    std::fprintf(stderr, "%8x   ", hex(bases[s].addr));
    // The base address takes 11 characters and each flag 4, which puts the flags under the "+1",
    // "+2" headings; a flag of two digits would shift the rest of its row.
    for (std::size_t o = 0; o < std::size(offsets); ++o) std::fprintf(stderr, "%1d   ", w(offsets[o][s].want));
    std::fputs("\n", stderr);
  }
  std::fputs(rule, stderr);
  std::fputs("totals  ", stderr);
  // The totals are the stored counters, not sums of the rows above. Eight characters of label and
  // 4 per total put the last digits in the flags' columns.
  for (const auto& t : totals) std::fprintf(stderr, "  %2d", w(t.count));
  std::fputs("\n", stderr);
  std::fputs(rule, stderr);
}

void look_at_L1_touch_table(Ctx c) {
  const L1Dcache& dc = *c.self<L1Dcache>();
  static const char* const heading[4] = {
      "+-L1 Touch Table ---------------------------------+\n",
      "base_addr |---------------------------------------|\n",
      "|---------|+1  +2  +3  +4  +5  +6  +7  +8  +9  +10|\n",
      "+---------+---------------------------------------+\n",
  };
  // The heading is fixed at ten offsets while the rows follow the size of `L1_offset`, so the two
  // must be changed together.
  print_touch_table(heading, "+-------------------------------------------------+\n", dc.L1_base_addr, dc.L1_offset,
                    dc.L1_line_offsets);
}

void look_at_L2_touch_table(Ctx c) {
  const L1Dcache& dc = *c.self<L1Dcache>();
  // Adjacent literals join into one string, so the commas alone separate the four heading lines.
  static const char* const heading[4] = {
      "+---------+---------- L2 Touch Table "
      "----------------------------------------------------------------------------------------------+\n",
      "base_addr "
      "|--------------------------Offsets---------------------------------------------------------------------------"
      "------------|\n",
      "|---------|+1  +2  +3  +4  +5  +6  +7  +8  +9  +10 +11 +12 +13 +14 +15 +16 +17 +18 +19 +20 +21 +22 +23 +24 +25 "
      "+26 +27 +28 +29 +30 |\n",
      "+---------+--------------------------------------------------------------------------------------------------"
      "----------------------+\n",
  };
  print_touch_table(heading,
                    "+-----------------------------------------------------------------------------------------------"
                    "-----------------------------------+\n",
                    dc.L2_base_addr, dc.L2_offset, dc.L2_line_offsets);
}

// The two touch-table prints never read the call's data, so their argument types play no part in
// the output.
const bool defined = define_method<&print_L1D>(methods::L1Dcache::print_L1D_inst) &&
                     define_method<&look_at_cg>(methods::L1Dcache::look_at_cg_inst) &&
                     define_method<&look_at_L1_touch_table>(methods::L1Dcache::look_at_L1_touch_table_inst) &&
                     define_method<&look_at_L2_touch_table>(methods::L1Dcache::look_at_L2_touch_table_ruvan_inst);

}  // namespace
}  // namespace model
