/*
 * Prints how many rename registers and vector queue entries were in use, together with the
 * stream-touch and rename-stall counts. Most inputs are usage histograms: the index is the number
 * of entries in use and the counter tells how often that was seen, so an average is the sum of
 * index times count, taken per cycle. The table layouts are data: small structs carry the format
 * strings and extents, and two shared printers walk them. The cycle count comes from the report
 * and is passed down to each average. Format strings and column counts must agree, since the
 * compiler cannot check formats that arrive through a struct.
 */
#include <cstdio>
#include <utility>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/histogram_reductions.hpp"
#include "stats/pair_rows.hpp"
#include "stats/report_gates.hpp"
#include "stats/section_rules.hpp"
#include "stats/tail_report.hpp"

namespace stats {
namespace {

constexpr int kMapperEntries = 200;
// Eight pairs a row over 25 rows cover 8 x 25 = 200 counters, which is kMapperEntries; change
// these together with MAPPER_ROW and the row loop.
constexpr PairColumns kMapperColumns{8, 25};

// Product form A of the rename averages: each term u x count multiplied in
// single precision (form B, weighted_sum, multiplies in 64 bits).
float single_products(const model::Count_tag* h, int n) {
  // Sums in single precision from usage 0 upwards; another order of additions could round
  // differently. Counts 5, 3, 2 for usages 0, 1, 2 give 0 + 3 + 4 = 7.
  float sum = 0;
  for (int u = 0; u < n; ++u) sum += static_cast<float>(u) * as_float(h[u].count);
  return sum;
}

// Selects how an average is summed. The two forms can differ in the last digits once products
// outgrow the 24 significant bits of a float.
enum class Products { single, wide };

// The three strings are used as printf formats: heading takes the mapper number, row takes eight
// pairs of ints, and average takes one floating-point value.
struct MapperTable {
  const char* heading;  // with the mapper's %d
  const char* row;
  const char* average;
  Products products;
};

// One table per mapper, all 25 rows, with the average renames in use.
void print_mapper_tables(const MapperTable& t, const model::Count_tag (&h)[4][kMapperEntries], int mappers,
                         double cycles) {
  // The histogram has room for four mappers, so the mapper count from the run parameters must not
  // exceed 4.
  for (int m = 0; m < mappers; ++m) {
    std::printf(t.heading, m);
    std::puts(
        "  Type Used  Count | Used  Count | Used  Count | Used  Count | Used   Count | Used   Count | Used   Count | "
        "Used   Count");
    for (int r = 0; r < 25; ++r) print_pair_row(t.row, h[m], r, kMapperColumns);
    std::fputs("\n", stdout);
    // Covers all 200 usages of this mapper alone; mappers are never added together.
    const float sum = t.products == Products::single ? single_products(h[m], kMapperEntries)
                                                     : weighted_sum(h[m], kMapperEntries);
    std::printf(t.average, per_cycle(sum, cycles));
  }
}

// The two heads differ only in the trailing blank. Both name four pairs, even above tables whose
// rows hold five or nine.
constexpr const char* kWideHead = "  Type Used  Count | Used  Count | Used  Count | Used  Count";
constexpr const char* kNarrowHead = "  Type Used  Count | Used  Count | Used  Count | Used  Count ";

// One register class without mappers. Here heading is printed as plain text, while row needs as
// many pairs of ints as columns asks for.
struct SparseTable {
  const char* heading;
  const char* head;
  const char* row;
  PairColumns columns;
  int rows;
  const char* average;
  // Set by hand, not computed from the layout, so it has to be kept in step: LKCT has 4 pairs in
  // 10 rows and averages over 40.
  int entries;  // averaged over 0 .. entries - 1
};

// Leaves out the rows whose counters are all 0.
void print_sparse_table(const SparseTable& t, const model::Count_tag* h, double cycles) {
  std::puts(t.heading);
  std::puts(t.head);
  for (int r = 0; r < t.rows; ++r)
    if (pair_row_used(h, r, t.columns)) print_pair_row(t.row, h, r, t.columns);
  std::fputs("\n", stdout);
  // The rows left out hold only zero counts, so the average is the same as if they had been
  // printed.
  std::printf(t.average, per_cycle(weighted_sum(h, t.entries), cycles));
}

// The row format of a mapper table: eight pairs after the register class.
#define MAPPER_ROW(cls) \
  "  " cls ": %02d %8d | %02d %8d | %02d %8d | %02d %8d | %03d %8d | %03d %8d | %03d %8d | %03d %8d \n"

// Prints in three steps: the four GPR and FPR tables with single-precision products, the VMX table
// with wide ones, then the classes without mappers.
void print_register_classes(const model::stat_& st, double cycles) {
  const kernel::RunParameters& p = kernel::run_parameters;
  struct Mappers {
    MapperTable table;
    // A reference to the whole array keeps its extents in the type, so a histogram of another
    // shape fails to compile, and nothing is copied.
    const model::Count_tag (&counter)[4][kMapperEntries];
    int mappers;
  };
  const Mappers renames[] = {
      {{"     Gpr_usage: Mapper %d\n", MAPPER_ROW("GPR"), "  Average GPR renames in use %5.2f\n\n\n", Products::single},
       st.GPR, p.num_mappers_gpr},
      {{"     Fpr_usage: Mapper %d\n", MAPPER_ROW("FPR"), "  Average FPR renames in use %5.2f\n\n\n", Products::single},
       st.FPR, p.num_mappers_fpr},
      {{"    Issue_RTAG_Gpr_usage: Mapper %d\n", MAPPER_ROW("GPR_IR"), "  Average GPR ISSUE RTAGS in use %5.2f\n\n\n",
        Products::single},
       st.GPR_ISSUER, p.num_mappers_gpr},
      {{"    Issue_RTAG_Fpr_usage: Mapper %d\n", MAPPER_ROW("FPR_IR"), "  Average FPR ISSUE RTAGS in use %5.2f\n\n\n",
        Products::single},
       st.FPR_ISSUER, p.num_mappers_fpr},
  };
  for (const Mappers& m : renames) print_mapper_tables(m.table, m.counter, m.mappers, cycles);
  // VMX stands outside the list above because this marker line comes before it. It has no mapper
  // count of its own and uses the one for FPR.
  std::puts("header_unknown");
  print_mapper_tables(
      {"     Vmx_usage: Mapper %d\n", MAPPER_ROW("VMX"), "  Average VMX renames in use %5.2f\n\n\n", Products::wide},
      st.VMX, p.num_mappers_fpr, cycles);
  // The counters are plain pointers here, so the compiler no longer checks their length: columns,
  // rows and entries must stay within each array.
  const std::pair<SparseTable, const model::Count_tag*> classes[] = {
      {{"     Cr_usage: ", kWideHead,
        "   CR: %02d %8d | %02d %8d | %02d %8d | %02d %8d | %02d %8d | %02d %8d | %02d %8d | %02d %8d | %02d %8d  \n",
        {9, 10}, 10, "  Average CR renames in use %5.2f\n\n\n", 100},
       st.CR},
      {{"     Lkct_usage: ", kNarrowHead, " LKCT: %02d %8d | %02d %8d | %02d %8d | %02d %8d \n", {4, 10}, 10,
        "  Average LKCT renames in use %5.2f\n\n\n", 40},
       st.LKCT},
      {{"     Xer_usage: ", kNarrowHead, "  XER: %02d %8d | %02d %8d | %02d %8d | %02d %8d  | %02d %8d \n", {5, 20}, 20,
        "  Average XER renames in use %5.2f\n\n\n", 100},
       st.XER},
      {{"     Fpscr_usage: ", kWideHead, "FPSCR: %02d %8d | %02d %8d | %02d %8d | %02d %8d \n", {4, 25}, 25,
        "  Average FPSCR renames in use %5.2f\n\n\n", 100},
       st.FPSCR},
      {{"     Nonrename_usage: ", kNarrowHead, "  NON: %02d %8d | %02d %8d | %02d %8d | %02d %8d \n", {4, 25}, 25,
        "  Average non-renames in use %5.2f\n\n\n", 100},
       st.NON},
  };
  for (const auto& [table, counter] : classes) print_sparse_table(table, counter, cycles);
}

#undef MAPPER_ROW

void print_vector_queues(const model::stat_& st, double cycles, bool explain) {
  std::puts("                                Vmx_issue_queues: ");
  std::puts("         store   permute    simple   complex     float        shared    single ");
  // The position in this list is the column of the table, so it must match the head line above,
  // the glossary-free row format and formats[] below.
  const model::Count_tag* const queues[] = {st.VMX_iss_st, st.VMX_iss_pr, st.VMX_iss_sm, st.VMX_iss_cx,
                                            st.VMX_iss_ft, st.VMX_iss_sh, st.VMX_iss_sg};
  auto at = [&](int q, int u) { return low32(queues[q][u].count); };
  // All 32 usages are printed, zeros included, and the averages below run over the same 32.
  for (int u = 0; u < 32; ++u)
    std::printf("   %02d %8d  %8d  %8d  %8d  %8d      %8d  %8d  \n", u, at(0, u), at(1, u), at(2, u), at(3, u),
                at(4, u), at(5, u), at(6, u));
  std::fputs("\nAverage ", stdout);
  // The widths place each average under its column: "Average " plus %6.2f ends at character 14, as
  // does the first count with 3 + 2 + 1 + 8. The fifth entry has the wider gap before shared, and
  // the last one ends the line.
  const char* const formats[] = {"%6.2f    ", "%6.2f    ", "%6.2f    ", "%6.2f    ",
                                 "%6.2f        ", "%6.2f    ", "%6.2f\n"};
  for (int q = 0; q < 7; ++q) std::printf(formats[q], per_cycle(weighted_sum(queues[q], 32), cycles));
  if (explain)
    put_lines({"\nWhere: Vmx_issues_queues: = counts for each cycle the number of ops in each if the VMX issue queues "
               "listed (per cycle usage histogram)\n",
               "and: store   = VMX stores in shared issue queue",
               "     float   = VMX floating point ops in shared issue queue",
               "     simple  = VMX simple ops in shared issue queue",
               "     complex = VMX complex ops shared issue queue",
               "     permute = VMX permute ops in single issue queue",
               "     shared  = total ops in shared issue queue (store,float,simple,complex)",
               "     single  = total ops in single issue queue (permute)\n"});
}

// Count line and explanation sit in one entry, so the counts and the glossary come out in the same
// order.
struct DstLine {
  int index;
  const char* format;
  const char* glossary;
};

// Listed in print order, not by index: 3 follows 8, and 4 and 9 have no line. The first glossary
// text opens with "Where:" and the last ends with an extra line end, so a new entry belongs
// between them.
constexpr DstLine kDstLines[] = {
    {0, " hit L1          %9d \n", "\nWhere: hit L1         = DST hits in L1 so no stream is started"},
    {1, " hit lmq         %9d \n",
     "       hit lmq        = DST hits LMQ entry (already a request for this line) so no stream is started"},
    {2, " request gps     %9d \n",
     "       request gps    = DST made memory request for its line then when to the prefetch logic to possibly start "
     "a stream"},
    {5, " dss kill all    %9d \n", "       dss kill all   = DSS ALL (kill all streams) so all streams were killed"},
    {6, " dss kill 1      %9d \n", "       dss kill 1     = DSS ONE (kill one stream) so one stream was killed"},
    {7, " illegal strm    %9d \n", "       illegal strm   = illegal stream (either negative stride or stride > 128)"},
    {8, " strm kill strm  %9d \n", "       strm kill strm = stream was killed by new stream for same stream number"},
    {3, " strm touch all  %9d \n", "       strm touch all = stream touched all of its lines and was killed"},
    {10, " start stream    %9d \n", "       start stream   = started a stream"},
    {11, " total L2 touch  %9d \n",
     "       total L2 touch = total number of L2 touches created across streams for DSTs\n"},
};

void print_vector_finish_and_dst(const model::stat_& st, bool explain) {
  // Only the finish delays need an access code; the stream counts below print without one.
  if (access_code_given()) {
    std::fputs("\n", stdout);
    std::puts("  Vmx_finish_delay ");
    for (int d = 0; d < 20; ++d) std::printf(" %3d  %9d \n", d, low32(st.VMX_finish_delay[d].count));
    std::fputs("\n", stdout);
  }
  std::fputs("\n", stdout);
  std::puts("  Vmx_dst ");
  for (const DstLine& l : kDstLines) std::printf(l.format, low32(st.VMX_dst[l.index].count));
  std::fputs("\n", stdout);
  // A second pass, so that the explanations follow the complete block of counts.
  if (explain)
    for (const DstLine& l : kDstLines) std::puts(l.glossary);
}

void print_rename_stalls(const model::stat_& st, bool explain) {
  // Slot 0 counts the cycles without a stall and slots 1 to 9 the causes. The lines below do not
  // follow slot order: BERT is 9 and VMX, printed last, is 8.
  auto ren = [&st](int i) { return low32(st.REN[i].count); };
  std::printf("\n\nREN STALLS: (  GPR:%8d) (  FPR:%8d) (   CR:%8d) ( LKCT:%8d)\n", ren(1), ren(2), ren(3), ren(4));
  std::printf("REN STALLS: (  XER:%8d) (FPSCR:%8d) (  NON:%8d) ( BERT:%8d) (avail:%8d)\n", ren(5), ren(6), ren(7),
              ren(9), ren(0));
  std::printf("REN STALLS: (  VMX:%8d)\n\n", ren(8));
  if (explain)
    put_lines({"\nWhere: REN STALLS: = when a stall is encountered due to running out of a class of register renames",
               "             GPR   = General Purpose Registers", "             FPR   = Floating Point Registers",
               "             CR    = Conditional/Logical Registers", "             LKCT  = Link or Count Registers",
               "             XER   = Fixed Point Exception Registers",
               "             FPSCR = Floating Point Status and Control Registers",
               "             NON   = Non Renamed  Registers", "             BERT  = Stall to avoid dead locks",
               "             avail = number of cycles in which there was no rename stall\n\n"});
}

}  // namespace

// Needs the statistics object to exist, as it is dereferenced without a test; write_stats checks
// that before a report starts.
void print_header_rename(Report& report) {
  const model::stat_& st = *driver::stat_object;
  const bool explain = kernel::run_parameters.explain_stats > 0;
  std::puts("header_rename");
  print_register_classes(st, report.cycles);
  if (kernel::run_parameters.zor_confidential > 0) std::puts(kConfidentialBanner);
  print_vector_queues(st, report.cycles, explain);
  print_vector_finish_and_dst(st, explain);
  print_rename_stalls(st, explain);
  // Comes after the stalls, apart from the other classes, but uses the same sparse printer: 5
  // pairs in 25 rows make the 125 entries averaged.
  print_sparse_table({"Pseudo GPR Renames in use (from first issue to complete)", kNarrowHead,
                      " GPR:  %02d %8d | %02d %8d | %02d %8d | %02d %8d | %02d %8d \n", {5, 25}, 25,
                      "  Average Pseduo GPR renames in use %5.2f\n\n\n", 125},
                     st.GPR_RENAMES, report.cycles);
}

}  // namespace stats
