/*
 * Prints how many cycles the decoder spent in each state, for one slot t or for the threads added
 * together. Both public functions hand print_states a callable that reads a count by path and
 * state index, so the row layout and the filter on logjam rows are shared whether the numbers come
 * from the counters or from a local sum. Path 0 prints as CG, the right path, and path 1 as WG,
 * the wrong path.
 */
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "stats/dispatch_report.hpp"

namespace stats {
namespace {

// Ties a printed name to its counter. The indexes have a gap, 0 to 3 lying before the logjam block
// and 521 to 528 after it, so a row's position cannot stand in for its index.
struct DecoderState {
  const char* name;
  int index;  // into DS[t][path]
};

// In print order; the combined rows stop before smt_mult_decode.
constexpr DecoderState kStates[] = {
    {"starved", 0},           {"fmt_grp", 1},          {"milli_stall", 2},      {"fmt_milli", 3},
    {"smt_wait_milli", 521},  {"smt_wait_cycle", 522}, {"smt_wait_clbs", 523},  {"smt_wait_prior", 524},
    {"smt_wait_dsphld", 525}, {"smt_swap_thread", 526}, {"smt_mult_decode", 527}, {"smt_select", 528},
};
// Counts rows of kStates from the top, not DS indexes: 10 rows run from starved to
// smt_swap_thread. Inserting a state above that point moves the cut.
constexpr int kCombinedStates = 10;

// Condition j sits at 4 + j, so the 516 conditions fill indexes 4 to 519, below the smt states
// that begin at 521.
constexpr int kLogjamFirst = 4;  // DS index of logjam condition 0
constexpr int kLogjams = 516;
// Must be larger than any index read through the sums and no larger than the last dimension of DS.
constexpr int kStateSlots = 530;

constexpr const char* kStateGlossary[] = {
    "\nWhere: DECODE STATE: trace X = counts what state the decoder is in for each cycle for trace X",
    "                          CG = on Right Path",
    "                          WG = on Wrong Path\n",
    "and: starved         = decoder has no fetch groups to process",
    "     fmt_grp         = decoder formats a normal group",
    "     milli_stall     = decoder waits one more cycle before a microcoded group",
    "     fmt_milli       = decoder formats a microcoded group",
    "     smt_wait_milli  = the other thread's microcoded group is being formatted",
    "     smt_wait_cycle  = decoder leaves the cycle to the other thread",
    "     smt_wait_clbs   = the thread's fetch buffer is empty",
    "     smt_wait_prior  = the thread lost the priority test",
    "     smt_wait_dsphld = dispatch of the thread is held\n",
};

// Codes add up when several reasons hold dispatch at once: lj(018) is 16 + 2, a lack of SRQ
// entries together with a full BIQ.
constexpr const char* kLogjamGlossary[] = {
    "\nWhere   For lj stats:  When the dispatcher cannot dispatch a group it must send a signal back to the decode pipe to",
    "                       stop it. The number of a row is the sum of the codes below of every reason that",
    "                       held dispatch, and its counts are the cycles in which the decode pipe",
    "                       is held.\n",
    "and: lj(001)         = can't dispatch due to isyncs and syncs waiting for all loads to finish",
    "                       and SPR readers waiting for SPR writers",
    "     lj(002)         = can't dispatch due to BIQ full",
    "     lj(003)         = can't dispatch due to BIQ full w/ a serialized op in the system",
    "     lj(012)         = can't dispatch due to FX issue queue full",
    "     lj(013)         = can't dispatch due to FX issue queue full w/ a serialized op in the system",
    "     lj(016)         = can't dispatch due to lack of SRQ (4 free needed)",
    "     lj(017)         = can't dispatch due to lack of SRQ (4 free needed) w/ a serialized op in the system",
    "     lj(032)         = can't dispatch due to lack of LRQ (4 free needed)",
    "     lj(033)         = can't dispatch due to lack of LRQ (4 free needed) w/ a serialized op in the system",
    "     lj(064)         = can't dispatch due to GCT full",
    "     lj(065)         = can't dispatch due to GCT full w/ a serialized op in the system",
    "     lj(128)         = can't dispatch due to the mapper running out of renames",
    "     lj(129)         = can't dispatch due to the mapper running out of renames w/ a serialized op in the system",
    "     lj(256)         = can't dispatch due to FP issue queue full",
    "     lj(257)         = can't dispatch due to FP issue queue full w/ a serialized op in the system",
    "     lj(512)         = can't dispatch due to VMX issue queue full",
    "     lj(513)         = can't dispatch due to VMX issue queue full w/ a serialized op in the system\n\n",
};

// The state rows (the first `rows` of the table) and the logjam rows with a
// count on either path, then a newline; count(path, k) reads state k.
template <typename Count>
void print_states(int rows, bool explain, Count count) {
  for (int r = 0; r < rows; ++r)
    std::printf("DECODE STATE: %-15s(CG:%8d) (WG:%8d)\n", kStates[r].name, low32(count(0, kStates[r].index)),
                low32(count(1, kStates[r].index)));
  if (explain) put_lines(kStateGlossary);
  // j is both the offset into the block and the code printed, so lj(018) reads index 22.
  for (int j = 0; j < kLogjams; ++j) {
    // The test uses the 64-bit counts, before low32 narrows them, so a count whose low 32 bits are
    // all zero still gets its row.
    const std::int64_t cg = count(0, kLogjamFirst + j);
    const std::int64_t wg = count(1, kLogjamFirst + j);
    if (cg != 0 || wg != 0) std::printf("DECODE STATE: lj(%03d)        (CG:%8d) (WG:%8d)\n", j, low32(cg), low32(wg));
  }
  std::fputs("\n", stdout);
}

}  // namespace

// The logjam glossary prints whatever explain says; only the state glossary depends on it.
void print_decode_states(const model::stat_& st, int t, bool explain) {
  print_states(static_cast<int>(std::size(kStates)), explain, [&](int path, int k) { return st.DS[t][path][k].count; });
  std::puts("header_dispatch");
  put_lines(kLogjamGlossary);
}

// The threads' states summed in 32 bits; the glossaries print as in a pass.
void print_combined_decode_states(const model::stat_& st, int traces, bool explain) {
  // Left uninitialized because the loops below fill each slot of both paths before print_states
  // reads any.
  std::int64_t sums[2][kStateSlots];
  for (int path = 0; path < 2; ++path)
    for (int k = 0; k < kStateSlots; ++k) {
      Sum32 sum;
      // Stops before DS[traces], the slot that the per-pass output prints as cumulative; including
      // it would mix that slot into the threads' own sum.
      for (int t = 0; t < traces; ++t) sum += st.DS[t][path][k].count;
      sums[path][k] = sum.value();
    }
  std::puts("DECODE STATE: Combined traces");
  print_states(kCombinedStates, explain, [&](int path, int k) { return sums[path][k]; });
  put_lines(kLogjamGlossary);
}

}  // namespace stats
