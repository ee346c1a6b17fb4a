// The rename-state dumps: the stage places and free counts of every rail of
// the pools, for the rename agent's thread group (each pool under its own
// debug gate) or for an op's groups (every pool), and the free XER entries.
#include <cstdio>
#include <iterator>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/rename/dumps/dump_words.hpp"
#include "model/mapper/rename/staged_classes.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace rename;

// Both rail counts come from the array declarations in mapper, so the loops follow the build's
// record count.
constexpr int kUmapperRails = std::extent_v<decltype(mapper::umapper_buffer)>;
constexpr int kLkctRails = std::extent_v<decltype(mapper::lkct)>;

void print_title(std::int64_t group) {
  std::fprintf(stderr, " ----- REMANE STATES trace_grup %d at %10.0f\n\n", d(group), pass_time());
}

void print_close() { std::fputs("+----------------\n\n", stderr); }

// The title and the Select, Hold, Buffer and Free rows of the first n rails.
template <class Rail, class Entry, std::size_t N>
void print_block(const char* title, const Rail* rails, int n, const Entry (&table)[N], bool blank_after_last = true) {
  std::fputs(title, stderr);
  print_select_hold(rails, n);
  print_buffer_free(rails, n, table, blank_after_last);
}

// Taken when the third argument is the table rather than a count: R is deduced, so every rail of
// the array is shown. Callers that want fewer rails pass a count and reach the overload above.
template <class Rail, std::size_t R, class Entry, std::size_t N>
void print_block(const char* title, const Rail (&rails)[R], const Entry (&table)[N], bool blank_after_last = true) {
  print_block(title, rails, static_cast<int>(R), table, blank_after_last);
}

// The Buffer a unified-mapper Hold draws from this cycle, as the Mux row shows
// it.
std::int64_t mux_position(const mapper& m, int r) {
  // The four-thread build shows the rotated rail as it stands; in the others the wrap can still
  // change it.
  if (kFourThreads) return mux_rail(m, r, m.rot_umap);
  return wrapped_rail(m.wrap_umap, mux_rail(m, r, m.rot_umap), 6);
}

// The rename pass calls this twice per dump, with trace_grup 0 and then 1. Pools without a group
// dimension (unified mapper, LK/CT, CR) are held to g == 0 so that the pair shows them once. In
// the one-thread build half() gives 0 for both groups, so the GPR and FPR blocks repeat under the
// second title.
void print_rename_states(Ctx c) {
  const mapper& m = *c.self<mapper>();
  const stat_& st = stat_of(m);
  const std::int64_t g = c.data<bb>()->trace_grup;
  const int h = half(g);
  print_title(g);
  // This gate is a level, apart from the rename_debug bits. The block is spelled out instead of
  // using print_block because the Mux row goes between the Hold and Buffer rows.
  if (st.umapper_debug > 3 && g == 0) {
    std::fputs("+----- UMAPPER ------\n", stderr);
    print_select_hold(m.umapper_buffer, kUmapperRails);
    print_row(
        "| Mux----", kUmapperRails, [&m](int r) { return mux_position(m, r); }, "%6d-");
    print_buffer_free(m.umapper_buffer, kUmapperRails, m.umapper);
    std::fprintf(stderr, "+---------------- UMAP_FREE %d rot %d wrap %d\n\n",
                 first_three_free(m.umapper_buffer, m.umapper), d(m.rot_umap), d(m.wrap_umap));
  }
  // rename_debug is a bit mask: 1 GPR, 2 FPR, 4 XER, 8 CR, 16 LK/CT. A value of 5 prints the GPR
  // and XER blocks.
  if (st.rename_debug & 1) {
    print_block("+----- GPR ------\n", m.gpr[h], m.gpr_rename[h]);
    std::fprintf(stderr, "+---------------- GPR_FREE %d swap_ratg %d \n\n", first_three_free(m.gpr[h], m.gpr_rename[h]),
                 d(m.gpr_swap_rtag[h].index));
  }
  if ((st.rename_debug & 16) && g == 0) {
    print_block("+----- LKCT ------\n", m.lkct, m.lkct_rename, false);
    print_close();
  }
  if ((st.rename_debug & 8) && g == 0) {
    print_block("+----- cr ------\n", m.cr, m.cr_rename);
    std::fprintf(stderr, "+---------------- CR_FREE %d\n\n", first_three_free(m.cr, m.cr_rename));
  }
  if (st.rename_debug & 2) {
    print_block("+----- FPR ------\n", m.fpr[h], m.fpr_rename[h]);
    std::fprintf(stderr, "+---------------- FPR_FREE %d swap_rtag %d\n\n", first_three_free(m.fpr[h], m.fpr_rename[h]),
                 d(m.fpr_swap_rtag[h].index));
  }
  if (st.rename_debug & 4) {
    print_block("+----- XER ------\n", m.xer, m.xer_rename);
    std::fprintf(stderr, "+---------------- XER_FREE %d\n\n", first_three_free(m.xer, m.xer_rename));
  }
}

// A dispatch-slot row of the GPR block: per slot its rail and that rail's
// place; a rail outside the group's rails shows the empty mark.
template <std::size_t R>
void print_slot_row(const mapper& m, const char* label, const char* field, const Gpr_tag (&rails)[R],
                    std::int64_t Gpr_tag::*place) {
  std::fputs(label, stderr);
  for (int i = 0; i < (kFourThreads ? 4 : 6); ++i) {
    const std::int64_t r = m.slot_grup[i].index;
    // The unsigned cast lets one comparison reject negative rails too: -1 becomes 2^64 - 1, which
    // is not below R. The record is read only after that test, and a rejected rail still prints
    // its own number, followed by 1000. The format must take exactly two ints, rail first.
    std::fprintf(stderr, field, d(r), d(static_cast<std::uint64_t>(r) < R ? rails[r].*place : kEmpty));
  }
  std::fputc('\n', stderr);
}

// No debug gate is tested here, so whoever calls this decides when it prints. The GPR block
// follows the op's trace_grup and the FPR block its trace_grup_vsx, so the two may come from
// different halves; the title names only the former.
void print_rename_states_of_op(Ctx c) {
  const mapper& m = *c.self<mapper>();
  const inst& op = *c.data<inst>();
  print_title(op.trace_grup);
  print_block("+----- cr ------\n", m.cr, 4, m.cr_rename);
  print_close();

  print_block("+----- UMAPPER ------\n", m.umapper_buffer, m.umapper);
  std::fputs("| Begin/End   ", stderr);
  // Both bounds are inclusive, so a rail cut to no entries shows 0/-1. The last rail's format ends
  // the line.
  for (int r = 0; r < kUmapperRails; ++r)
    std::fprintf(stderr, r == kUmapperRails - 1 ? "%3d/%3d\n" : "%3d/%3d ", d(m.umapper_buffer[r].begin_index),
                 d(m.umapper_buffer[r].end_index));
  print_close();

  const auto& gpr = m.gpr[half(op.trace_grup)];
  print_block("+----- GPR ------\n", gpr, m.gpr_rename[half(op.trace_grup)]);
  print_slot_row(m, "|-Select ", "%d/%6d ", gpr, &Gpr_tag::s_index);
  print_slot_row(m, "| Hold   ", "%d/%3d ", gpr, &Gpr_tag::h_index);
  print_slot_row(m, "| Buffer ", "%d/%6d ", gpr, &Gpr_tag::b_index);
  print_close();

  const auto& fpr = m.fpr[half(op.trace_grup_vsx)];
  // At most four FPR rails are shown; the clamp keeps a build with three from being read past its
  // last record.
  print_block("+----- FPR ------\n", fpr, std::size(fpr) < 4 ? static_cast<int>(std::size(fpr)) : 4,
              m.fpr_rename[half(op.trace_grup_vsx)]);
  print_close();
  print_block("+----- XER ------\n", m.xer, 4, m.xer_rename);
  print_close();
  print_block("+----- LKCT ------\n", m.lkct, kLkctRails, m.lkct_rename, false);
  print_close();
}

// Walks the whole XER pool, not the rails' ranges, and k is the entry's position in it. With no
// free entry only the heading appears.
void print_xer_renames_free(Ctx c) {
  const mapper& m = *c.self<mapper>();
  std::fprintf(stderr, "XER RENAMES FREE at %f\n", pass_time());
  for (int k = 0; k < static_cast<int>(std::size(m.xer_rename)); ++k) {
    const Rename_entry_tag& e = m.xer_rename[k];
    if (free_now(e))
      std::fprintf(stderr, "xer[%d] valid %d wid %d arch_reg %d ready %d\n", k, d(e.valid), d(e.wid), d(e.arch_reg),
                   d(e.ready_time));
  }
}

// The && chain registers in order: a registration that returns false keeps the later ones from
// running.
const bool defined = define_method<&print_rename_states>(methods::mapper::print_rename_states_bb) &&
                     define_method<&print_rename_states_of_op>(methods::mapper::print_rename_states_i_inst) &&
                     define_method<&print_xer_renames_free>(methods::mapper::print_xer_rename_free_bb);

}  // namespace
}  // namespace model
