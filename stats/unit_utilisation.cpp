/*
 * Prints how busy each execution unit was, as counts with their fractions of the report's cycles.
 * There are two tables: the ops assigned to each unit at dispatch, then the ops issued, finished
 * and completed, with a fourth column for the load-store units. Both are built from Row, which
 * prints its label when constructed, a count pair at each << and the line end at end(), so the
 * order of calls is the order on the page. The counters are read from the shared statistics object
 * and are not changed. A glossary follows when the run asks for explanations.
 */
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/dispatch_report.hpp"

namespace stats {
namespace {

// The loops over fx, ls and fp units use this one bound, for the dispatch counters as well as the
// execution counters.
constexpr int kUnits = 8;
// Unit classes of ISSUE, FINISH and COMPLETE, and of UNIT_DSP_SIDE.
constexpr int kBranch = 0, kConditionRegister = 1, kLoadStore = 2, kFixedPoint = 3, kFloatingPoint = 4, kLsaq = 5;
// Dispatch numbers its classes differently: load-store is 1 here and 2 above, floating point 2
// here and 4 above. kDspAny shares the value 3 with fixed point but is no class: it is the last
// index, the one that picks the counter shown on the unit's own row.
constexpr int kDspLoadStore = 1, kDspFloatingPoint = 2, kDspFixedPoint = 3, kDspAny = 3;
constexpr const char* kGap = "                ";  // between the pairs of a row

struct KindRow {
  const char* label;  // 30 columns with its indent
  int kind;
};

// Every row label is 30 columns wide: an indent and the name.
constexpr KindRow kDspFixedKinds[] = {{"      simple fx", 2}, {"      single cycle", 0}, {"      multi  cycle", 1}};
constexpr KindRow kDspLoadStoreKinds[] = {{"      store agen", 0}, {"      load", 1}};
constexpr KindRow kDspFloatKinds[] = {{"      single cycle", 0}, {"      multi  cycle", 1}};
// Kind numbers differ from the dispatch table's: simple fx is 2 there and 1 here, multi cycle 1
// there and 2 here, so the two tables cannot stand in for each other.
constexpr KindRow kFixedKinds[] = {{"      simple fx", 1}, {"      single cycle", 0}, {"      multi  cycle", 2}};
constexpr KindRow kLoadStoreKinds[] = {{"      store agen", 0}, {"      load", 1}, {"      fxu op", 2}};
constexpr KindRow kFloatKinds[] = {{"      store  data", 1}, {"      single cycle", 0}, {"      multi  cycle", 2}};
// These kinds belong to the same unit class as kFloatKinds; the list is separate so that a rule
// can be printed between the two.
constexpr KindRow kVectorKinds[] = {{"        binary fp", 3}, {"        permute", 4},   {"        simple", 5},
                                    {"        complex", 6},   {"        vector fp", 7}, {"        crypto", 8},
                                    {"        fp store", 9},  {"        vsx store", 10}};

constexpr const char* kDash1 = "   ------------------         -----------------";
constexpr const char* kDash3 =
    "   ------------------         -----------------                -----------------                -----------------";
// The rule for rows with four count pairs, which only the load-store units have.
constexpr const char* kDash4 =
    "   ------------------         -----------------                -----------------                -----------------"
    "                -----------------";

// The parentheses show that the two adjacent literals form one entry and not two with a comma left
// out.
constexpr const char* kGlossary[] = {
    ("\nWhere:  UNIT   XXX YYY = These stats show how many cycles, XXX,  a op is issued to each UNIT and that fraction, "
     "YYY, of the total cycles"),
    "   fx0  = fixed point unit 0",
    "   fx1  = fixed point unit 1",
    "   ls0  = load store unit 0",
    "   ls1  = load store unit 1",
    "   fp0  = floating point unit 0",
    "   fp1  = floating point unit 1",
    "   br   = branch unit",
    "   cr   = conditional register logical unit",
    "vmx per = VMX permute unit",
    "vmx sim = VMX simple unit",
    "vmx cpl = VMX complex unit",
    "vmx flt = VMX floating point unit",
    "vmx std = VMX store unit",
};

// A row: the label in 30 columns, then each count with its fraction of the
// report's cycles.
class Row {
 public:
  // The label is printed here and its pointer is not kept, so the text need only live until the
  // constructor returns.
  Row(double cycles, const char* label) : cycles_(cycles) { std::printf("%-30s", label); }
  // The gap goes before each pair but the first, so a row can take three pairs or four without
  // being told how many. Zero cycles make the fraction inf or nan.
  Row& operator<<(std::int64_t counter) {
    std::printf("%s%8d %8.6f", first_ ? "" : kGap, low32(counter), static_cast<double>(as_float(counter)) / cycles_);
    first_ = false;
    return *this;
  }
  // A row has to be closed with this, or the next label continues on the same line; the destructor
  // prints nothing.
  void end(const char* text = " \n") const { std::fputs(text, stdout); }

 private:
  double cycles_;
  bool first_ = true;
};

// "   fx3" and the like, as a row label.
struct UnitLabel {
  // The text lives inside the object. A temporary UnitLabel lasts to the end of the full
  // expression, long enough for Row to print it.
  UnitLabel(const char* name, int unit) { std::snprintf(text, sizeof text, "   %s%d", name, unit); }
  char text[16];
};

// N is deduced from the table, so adding a kind to it needs no change here.
template <std::size_t N>
void dispatch_side(const model::stat_& st, double e, const char* name, int side_class, const KindRow (&kinds)[N]) {
  for (int u = 0; u < kUnits; ++u) {
    // Each unit has four counters: indexes 0 to 2 are kinds and 3 is the figure for the unit row.
    // For fx7 this is side class 3, unit 7.
    const model::Count_tag(&side)[4] = st.UNIT_DSP_SIDE[side_class][u];
    (Row(e, UnitLabel(name, u).text) << side[kDspAny].count).end();
    std::puts(kDash1);
    for (const KindRow& k : kinds) (Row(e, k.label) << side[k.kind].count).end();
    std::fputs("\n", stdout);
  }
}

// Issue, finish and complete of one unit, or of one kind in it.
Row& unit_counts(Row&& row, const model::stat_& st, int c, int u) {
  // The returned reference is to the caller's temporary Row, which dies at the end of the full
  // expression; further << and end() must therefore follow in the same statement, and the
  // reference must not be stored.
  return row << st.ISSUE[c][u].count << st.FINISH[c][u].count << st.COMPLETE[c][u].count;
}
Row& kind_counts(Row&& row, const model::stat_& st, int c, int u, int k) {
  return row << st.ISSUE_SUB[c][u][k].count << st.FINISH_SUB[c][u][k].count << st.COMPLETE_SUB[c][u][k].count;
}

// Each pass constructs a new Row, so the gap logic starts afresh for every kind.
template <std::size_t N>
void kind_rows(const model::stat_& st, double e, int c, int u, const KindRow (&kinds)[N]) {
  for (const KindRow& k : kinds) kind_counts(Row(e, k.label), st, c, u, k.kind).end();
}

// Prints fx, ls and fp units in turn, then the branch and cr units, which get no kind rows.
void execution_side(const model::stat_& st, double e) {
  for (int u = 0; u < kUnits; ++u) {
    unit_counts(Row(e, UnitLabel("fx", u).text), st, kFixedPoint, u).end();
    std::puts(kDash3);
    kind_rows(st, e, kFixedPoint, u, kFixedKinds);
    std::fputs("\n", stdout);
  }
  // The fourth pair comes from ISSUE class 5 at the same unit number, and in the kind rows from
  // ISSUE_SUB class 5 at the same kind.
  for (int u = 0; u < kUnits; ++u) {
    (unit_counts(Row(e, UnitLabel("ls", u).text), st, kLoadStore, u) << st.ISSUE[kLsaq][u].count).end();
    std::puts(kDash4);
    // The row of kind 0 ends with two blanks and the others with one, so the line end is chosen by
    // kind number and not by position in the table.
    for (const KindRow& k : kLoadStoreKinds)
      (kind_counts(Row(e, k.label), st, kLoadStore, u, k.kind) << st.ISSUE_SUB[kLsaq][u][k.kind].count)
          .end(k.kind == 0 ? "  \n" : " \n");
    std::fputs("\n", stdout);
  }
  for (int u = 0; u < kUnits; ++u) {
    unit_counts(Row(e, UnitLabel("fp", u).text), st, kFloatingPoint, u).end();
    std::puts(kDash3);
    kind_rows(st, e, kFloatingPoint, u, kFloatKinds);
    std::puts("        -------------         ----------                       ----------                       ----------");
    kind_rows(st, e, kFloatingPoint, u, kVectorKinds);
    std::fputs("\n", stdout);
  }
  // Just units 0 and 1 of the branch class and unit 0 of the condition-register class are read, so
  // the loop bound of eight does not apply.
  unit_counts(Row(e, "   br0"), st, kBranch, 0).end();
  unit_counts(Row(e, "   br1"), st, kBranch, 1).end();
  std::fputs("\n", stdout);
  unit_counts(Row(e, "   cr"), st, kConditionRegister, 0).end();
  std::fputs("\n", stdout);
}

}  // namespace

// driver::stat_object must be set before the call. The column headings are fixed text, so a change
// to the pairs in Row or in the side printers has to be matched here.
void print_header_unit_util(Report& report) {
  const model::stat_& st = *driver::stat_object;
  const double e = report.cycles;
  std::puts("header_unit_util");
  std::puts("\n\nDispatch_unit_side_assignment: ");
  std::fputs("\n", stdout);
  std::puts("                            number / fraction of cycles");
  std::puts("    Unit                      an op was assigned to unit ");
  std::puts("   ------                  ----------------------------");
  std::fputs("\n", stdout);
  // The name and the class constant are passed separately and must agree: the order on the page is
  // fx, ls, fp, while the class numbers run 3, 1, 2.
  dispatch_side(st, e, "fx", kDspFixedPoint, kDspFixedKinds);
  dispatch_side(st, e, "ls", kDspLoadStore, kDspLoadStoreKinds);
  dispatch_side(st, e, "fp", kDspFloatingPoint, kDspFloatKinds);

  std::puts("\n\nExecution_unit_issue_cycles_busy: ");
  std::fputs("\n", stdout);
  std::puts("                            number / fraction of cycles     number / fraction of cycles     number / fraction "
            "of cycles     number / fraction of cycles");
  std::puts("    Unit                      an op was issued to unit       an op was finished in unit     an op was "
            "completed in unit     an iop was issued from LSAQ");
  std::puts("   ------                  ----------------------------    ----------------------------    "
            "----------------------------    ----------------------------");
  std::fputs("\n", stdout);
  execution_side(st, e);
  if (kernel::run_parameters.explain_stats > 0) put_lines(kGlossary);
}

}  // namespace stats
