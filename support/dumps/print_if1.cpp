// The fetch-stage table: one row per cycle from the stage states that the fetch
// unit records in IF1 to IF6 of the statistics object. The first stage shows in
// the IF-1, IF0 and IF1 columns as it ages; the other stages two calls late.
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "support/dumps/dumps.hpp"
#include "support/dumps/text_buffer.hpp"

namespace {

// Three slots hold the current call and the two before it, just what one printed line needs.
constexpr int kRing = 3;
constexpr int kRuleLength = 182;

using Text = dumps::TextBuffer;

// State kept between calls. The slot for a call is calls modulo kRing; stage holds the first-stage
// text alone, and row holds that text followed by the cells of the later stages.
struct Recording {
  long calls = 0;
  Text stage[kRing];
  Text row[kRing];
};
Recording recording;

int value(const model::Count_tag (&stage)[10], int k) { return static_cast<int>(stage[k].count); }

void rule() {
  std::fputc(' ', stderr);
  for (int k = 0; k < kRuleLength; ++k) std::fputc('-', stderr);
  std::fputc('\n', stderr);
}

// Entry 0 is printed as a number, entry 1 picks the main state, entry 2 refines state 0, and
// entries 3 and 4 give the stall reason and an extra number. The buffer must be empty on entry,
// since text is appended.
void first_stage(const model::Count_tag (&s)[10], Text& t) {
  t.add(" %2d ", value(s, 0));
  switch (value(s, 1)) {
    case 0:
      switch (value(s, 2)) {
        case 0: {
          constexpr const char* kStalls[] = {" Stall x |", " Stall f |", " Stall t |", " Stall e |",
                                             " Stall n |", " Stall b |", " Stall p |", " Stall i |"};
          const int why = value(s, 3);
          // Reasons outside 1 to 7 fall back to index 0, so the array is not read out of bounds;
          // reason 3 gives "Stall e".
          t.add("%s", kStalls[why >= 1 && why <= 7 ? why : 0]);
          break;
        }
        case 1: t.add(" T0      |"); break;
        case 2:
          if (value(s, 4) != 0) {
            // The number was already added above, so the cell is cleared and rebuilt in a tighter
            // layout. Both S0 layouts take 14 characters with two-digit numbers, which keeps the
            // columns in line.
            t.clear();
            t.add(" %2d  S0 %s%2d%s |", value(s, 0), "(", value(s, 4), ")");
          } else {
            t.add(" S0      |");
          }
          break;
        case 3:
          if (value(s, 4) != 0) {
            t.clear();
            t.add(" %2d S0f %2d   |", value(s, 0), value(s, 4));
          } else {
            t.add(" S0f      |");
          }
          break;
        case 4: t.add(" T0b     |"); break;
        case 5: t.add(" S0b     |"); break;
        default: break;
      }
      break;
    case 7:
    case 12: t.add(" Stall c |"); break;
    case 8: t.add(" Stall r |"); break;
    default: t.add(" Stall   |"); break;
  }
}

// State 2 is an empty stage and skips the redirect cell as well, because its blank text already
// spans both. States 0 and 1 differ only in the star before the address.
void second_stage(const model::Count_tag (&s)[10], Text& t) {
  switch (value(s, 0)) {
    case 2: t.add("%20s|", ""); return;
    case 0: t.add("%s %8x ", " ", static_cast<unsigned>(value(s, 1))); break;
    case 1: t.add("%s %8x ", "*", static_cast<unsigned>(value(s, 1))); break;
    default: break;
  }
  constexpr const char* kRedirects[] = {"         |", " BTACh   |", " BHTtb   |", " BTACf   |", " Bflush  |",
                                        " Lflush  |"};
  const int redirect = value(s, 2);
  // Redirect 0 is a blank cell, 1 to 5 are named, larger values show question marks, and a
  // negative value adds nothing.
  if (redirect >= 0) t.add("%s", redirect <= 5 ? kRedirects[redirect] : " ??????  |");
}

// IF3 to IF5; `marker` is what state 1 shows (null: the blank form for every state but 2).
void later_stage(const model::Count_tag (&s)[10], const char* marker, Text& t) {
  const int state = value(s, 0);
  if (state == 2) {
    t.add("%s ", "                     |");
    return;
  }
  // The null test comes first, so a null marker does not reach the %s below.
  if (marker == nullptr || state == 0)
    t.add("%s %8x %s ", "  ", static_cast<unsigned>(value(s, 1)), "         |");
  else if (state == 1)
    t.add("%s %8x %s ", marker, static_cast<unsigned>(value(s, 1)), "         |");
}

// Each flag adds its mark for 1 and blanks of the same width for 0; other values add nothing.
void misc(const model::Count_tag (&s)[10], Text& t) {
  if (value(s, 0) == 1) t.add("Q  ");
  if (value(s, 0) == 0) t.add("   ");
  constexpr const char* kMarks[] = {" 1", " 2", " 3", " H"};
  for (int k = 1; k <= 4; ++k) {
    if (value(s, k) == 1) t.add("%s", kMarks[k - 1]);
    if (value(s, k) == 0) t.add("  ");
  }
  t.add(" |");
}

}  // namespace

void print_IF1(double time) {
  const model::stat_& stat = *driver::stat_object;
  const long t = static_cast<long>(time - 1);
  Recording& r = recording;
  // The headings are printed on the first call, whatever the time, and again whenever t is a
  // multiple of 100.
  if (r.calls == 0 || t % 100 == 0) {
    std::fprintf(stderr,
                 "  cycle        IF-1    |     IF0      |      IF1     |        IF2         |       IF3           |"
                 "          IF4         |        IF5           |    misc     |  \n");
    rule();
  }
  if (t % 5 == 0) rule();
  // This slot holds the text from three calls ago, which is no longer needed and is cleared below.
  const long slot = r.calls % kRing;
  Text& stage = r.stage[slot];
  Text& row = r.row[slot];
  stage.clear();
  row.clear();
  first_stage(stat.IF1, stage);
  row.add("%s", stage.s);
  second_stage(stat.IF2, row);
  later_stage(stat.IF3, "TB", row);
  later_stage(stat.IF4, "% ", row);
  later_stage(stat.IF5, nullptr, row);
  misc(stat.IF6, row);
  ++r.calls;
  // Nothing is printed until the third call, when all slots are filled. A line joins this call's
  // first stage, the one from the call before and the full row from two calls ago: with slot 0
  // these are slots 0, 2 and 1. With one call per cycle, that row belongs to time - 3, the cycle
  // shown.
  if (r.calls >= kRing)
    std::fprintf(stderr, " %8.0f %s %s %s \n", time - 3, stage.s, r.stage[(slot + kRing - 1) % kRing].s,
                 r.row[(slot + kRing - 2) % kRing].s);
}
