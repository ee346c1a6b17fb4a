/*
 * Prints the legends for the fetcher's state rows and for its redirect and hold rows. Meanings and
 * rows live in parallel tables matched by position alone, so an entry must sit at the same place
 * as its row. The static asserts catch a differing length at compile time but not two entries
 * swapped. The state legend walks both tables with one index; the redirect legend moves a single
 * pointer through its meanings while it crosses three row groups.
 */
#include <cstdio>
#include <iterator>
#include <span>

#include "stats/fetch_state_rows.hpp"

namespace stats {
namespace {

// A glossary entry's meaning, with a continuation line for long ones.
struct Meaning {
  const char* text;
  const char* more = nullptr;
};

// The meanings of kFetchStates in order; the last row has no entry.
constexpr Meaning kStateMeanings[] = {
    {"waiting for an icache miss"},
    {"waiting for an instruction translation miss"},
    {"held: no room in the CLBs or the branch queue", "for the next fetch group"},
    {"cycle given to the other thread's fetcher", "(this thread defers)"},
    {"this thread's fetcher had priority over", "the other thread's fetcher"},
    {"held by an icache write with priority,", "or by three fetches in flight"},
    {"normal fetch"},
    {"flushed by a load hitting an older store of its group", "with a partial overlap or no store data queue room"},
    {"flushed by an mtmsr, rfid or sc"},
    {"flushed by a store hitting a younger load of its group"},
    {"flushed by a store hitting a younger load of another group"},
    {"flushed by a lwarx hitting a younger load", "to the same cache line"},
    {"flushed by a lwarx hitting a younger lwarx"},
    {"flushed by an isync at a context switch"},
    {"flushed by a misaligned load"},
    {"flushed by a load after a dcbz"},
    {"dispatch flush: completion table full", "(also erat rejects on the right path)"},
    {"balance flush: completion table full"},
    {"dispatch flush: load reorder queue full"},
    {"balance flush: load reorder queue full"},
    {"dispatch flush: store reorder queue full"},
    {"balance flush: store reorder queue full"},
    {"dispatch flush: fixed-point issue queue full"},
    {"balance flush: fixed-point issue queue full"},
    {"dispatch flush: held on an L2 miss"},
    {"balance flush: L2 miss"},
    {"dispatch flush: held on a page-table group miss"},
    {"balance flush: page-table group miss"},
    {"dispatch flush: held for completion time"},
    {"balance flush: completion time"},
    {"dispatch flush: branch issue queue full"},
    {"flushed: the CLBs overflowed between", "the fetcher and the decoder"},
    {"dispatch flush: held for an SPR access"},
    {"dispatch flush: held behind an isync"},
    {"dispatch flush: held behind a sync"},
};
// 35 meanings stand against 36 rows: the row left over is state 76, which must stay last or the
// texts shift against their names.
static_assert(std::size(kStateMeanings) + 1 == std::size(kFetchStates));

// The meanings of the redirect and hold rows after spin_flush, in order.
constexpr const char* kRedirectMeanings[][3] = {
    {"redirected by a mispredicted branch of no kind (should always be 1)"},
    {"redirected by a mispredicted branch of unknown kind (should always be 0)"},
    {"redirected by a mispredicted unconditional immediate branch"},
    {"redirected by a mispredicted conditional immediate branch"},
    {"redirected by a mispredicted unconditional branch to the link register"},
    {"redirected by a mispredicted conditional branch to the link register"},
    {"redirected by a mispredicted unconditional branch to the count register"},
    {"redirected by a mispredicted conditional branch to the count register"},
    {"more than 2 branches in a group"},
    {"held by the branch queue's limits", "(no room for the group's branches)"},
    {"redirected by predicting an unconditional immediate branch"},
    {"redirected by predicting a conditional immediate branch"},
    {"redirected by predicting an unconditional branch to the link register"},
    {"redirected by predicting a conditional branch to the link register"},
    {"redirected by predicting an unconditional branch to the count register"},
    {"redirected by predicting a conditional branch to the count register"},
    {"fetch held: no free CLB"},
    {"fetch held: the branch target is being calculated", "(the fetch address waits for the target of",
     "a predicted taken branch)"},
    {"fetch held: no free CLB and a branch target calculation"},
    {"fetch held: the CLBs overflowed"},
    {"fetch overflow"},
};
// 8 rows after spin_flush, 8 branch table rows and 5 holds make 21 meanings; the BTAC rows are not
// part of this legend.
static_assert(std::size(kRedirectMeanings) ==
              std::size(kSpinAndBruRedirects) - 1 + std::size(kBhtRedirects) + std::size(kCombinedFetchHolds));

}  // namespace

void print_state_glossary() {
  std::puts("\nWhere: IFETCH STATE: Trace X = is an accounting of i-fetcher state for each cycle for thread X");
  std::puts("                         CG: = fetcher on the Right Path");
  std::puts("                         WG: = fetcher on the Wrong Path");
  for (std::size_t i = 0; i < std::size(kStateMeanings); ++i) {
    const StateRow& row = kFetchStates[i];
    // The notes are tied to state numbers, not positions: 46 opens the dispatch flush rows and 55
    // is the first balance flush row, so each note lands just above the first entry it speaks of.
    if (row.state == 46)
      std::puts("     *** NOTE ***  a dispatch flush can only occur in SMT is when a thread flushes himself at dispatch");
    if (row.state == 55)
      std::puts(
          "     *** NOTE ***  a balance flush can only occur in SMT is when one thread flushes the other thread at "
          "dispatch");
    // A state with two names is listed under its combined one, so state 6 appears as
    // flush_mtmsr_dd2.
    const char* name = row.combined_name ? row.combined_name : row.name;
    const Meaning& m = kStateMeanings[i];
    // Only the last entry ends in blank lines, and they must follow its final line, whether that
    // is text or more.
    const char* end = i + 1 == std::size(kStateMeanings) ? "\n\n" : "";
    std::printf("%s%-49s= %s%s\n", i == 0 ? "\nand: " : "     ", name, m.text, m.more ? "" : end);
    // The 56 spaces put the continuation under the meaning: 5 of lead, 49 of name and 2 for the
    // equals sign and its space.
    if (m.more) std::printf("%56s%s%s\n", "", m.more, end);
  }
}

void print_redirect_glossary() {
  std::puts("\nWhere: spin_flush    = ifetcher waiting after receiving a flush to begin the next fetch");
  // spin_flush is skipped because the line above has already explained it and kRedirectMeanings
  // holds no entry for it.
  const std::span<const LabelRow> groups[] = {std::span(kSpinAndBruRedirects).subspan(1), kBhtRedirects,
                                               kCombinedFetchHolds};
  const auto* meaning = std::begin(kRedirectMeanings);
  for (std::span<const LabelRow> group : groups)
    for (const LabelRow& row : group) {
      // The pointer is not reset between groups, so their order above must be the order of the
      // meanings.
      const char* const* lines = *meaning++;
      std::printf("       %-14s= %s\n", row.label, lines[0]);
      // Unfilled places are null and end the loop; the bound of 3 stops it for HOLD_BTC, which
      // fills all three. The indent of 23 is 7 spaces, a 14-wide label and the equals sign with
      // its space.
      for (int line = 1; line < 3 && lines[line]; ++line) std::printf("%23s%s\n", "", lines[line]);
    }
  std::puts("       OVERFLOW_1    = ???");
  for (int n = 2; n <= 4; ++n) std::printf("       OVERFLOW_%d    = Unused\n", n);
  std::puts("       OVERFLOW_5    = Unused\n\n");
}

}  // namespace stats
