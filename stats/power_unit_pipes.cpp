// The fixed-point, floating-point and vector pipes from register-file read to
// result transmit: stage counts, multi-cycle operations and their latencies.
#include <cstdio>
#include <span>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/power_rows.hpp"

namespace stats {
namespace {

using S = model::stat_;
using Parameter = std::int32_t kernel::RunParameters::*;

constexpr int kFirstSide = 0, kSecondSide = 1;  // side 1 reads the frame's second-side index
constexpr int kValid = 0, kReject = 1, kFlush = 2;
constexpr int kPipeOverhead = 3;  // cycles an "EXECU" latency adds to the parameters

// Stage n = 1 to length of one event of one side; the patterns take n.
struct StageRun {
  // Holds one "%d", which takes n; the text must stay a valid format, since it goes straight to
  // snprintf.
  const char* label;
  PipeMember counters;
  int side;
  int event;
  const char* explanation;
};

// Prints length lines for each run before the next run starts, so the table's order is the
// report's order. The counters hold 15 stages per event, so length must not exceed 15.
void print_runs(const S& s, std::span<const StageRun> runs, int length, int side2) {
  for (const StageRun& run : runs) {
    // Side 1 of a label is instance 1 or 2 of the counters, depending on the mode. In the
    // two-sided mode, "FXU.SIDE1.PIPE.STAGE_4" reads POWER_FXU[2][0][3]: printed stages count from
    // 1, array cells from 0.
    const int instance = run.side == kFirstSide ? 0 : side2;
    for (int n = 1; n <= length; ++n)
      power_line(Formatted(run.label, n), (s.*run.counters)[instance][run.event][n - 1].count,
                 Formatted(run.explanation, n));
  }
}

constexpr StageRun kFxuStages[] = {
    {"FXU.SIDE0.PIPE.STAGE_%d", &S::POWER_FXU, kFirstSide, kValid, "# FX0 pipe stage %d valid"},
    {"FXU.SIDE0.PIPE.REJECT.STAGE_%d", &S::POWER_FXU, kFirstSide, kReject, "# FX0 pipe stage %d reject"},
    {"FXU.SIDE0.PIPE.FLUSH.STAGE_%d", &S::POWER_FXU, kFirstSide, kFlush, "# FX0 pipe stage %d flush"},
    {"FXU.SIDE1.PIPE.STAGE_%d", &S::POWER_FXU, kSecondSide, kValid, "# FX1 pipe stage %d valid"},
    {"FXU.SIDE1.PIPE.REJECT.STAGE_%d", &S::POWER_FXU, kSecondSide, kReject, "# FX0 pipe stage %d reject"},
    {"FXU.SIDE1.PIPE.FLUSH.STAGE_%d", &S::POWER_FXU, kSecondSide, kFlush, "# FX0 pipe stage %d flush"},
};

constexpr StageRun kFpuStages[] = {
    {"FPU.SIDE0.PIPE.STAGE_%d", &S::POWER_FPU, kFirstSide, kValid, "# FP0 pipe stage %d valid"},
    {"FPU.SIDE0.PIPE.REJECT.STAGE_%d", &S::POWER_FPU, kFirstSide, kReject, "# FP0 pipe stage %d reject"},
    {"FPU.SIDE0.PIPE.FLUSH.STAGE_%d", &S::POWER_FPU, kFirstSide, kFlush, "# FP0 pipe stage %d flush"},
    {"FPU.SIDE1.PIPE.STAGE_%d", &S::POWER_FPU, kSecondSide, kValid, "# FP1 pipe stage %d valid"},
    {"FPU.SIDE1.PIPE.REJECT.STAGE_%d", &S::POWER_FPU, kSecondSide, kReject, "# FP1 pipe stage %d reject"},
    {"FPU.SIDE1.PIPE.FLUSH.STAGE_%d", &S::POWER_FPU, kSecondSide, kFlush, "# FP1 pipe stage %d flush"},
};

constexpr StageRun kFpuStoreStages[] = {
    {"FPU.SIDE0.STORE.PIPE.STAGE_%d", &S::POWER_FPU_ST, kFirstSide, kValid, "# FP0 Store pipe stage %d valid"},
    {"FPU.SIDE0.STORE.PIPE.REJECT.STAGE_%d", &S::POWER_FPU_ST, kFirstSide, kReject, "# FP0 Store pipe stage %d reject"},
    {"FPU.SIDE0.STORE.PIPE.FLUSH.STAGE_%d", &S::POWER_FPU_ST, kFirstSide, kFlush, "# FP0 Store pipe stage %d reject"},
    {"FPU.SIDE1.STORE.PIPE.STAGE_%d", &S::POWER_FPU_ST, kSecondSide, kValid, "# FP1 Store pipe stage %d valid"},
    {"FPU.SIDE1.STORE.PIPE.REJECT.STAGE_%d", &S::POWER_FPU_ST, kSecondSide, kReject,
     "# FP1 Store pipe stage %d reject"},
    {"FPU.SIDE1.STORE.PIPE.FLUSH.STAGE_%d", &S::POWER_FPU_ST, kSecondSide, kFlush, "# FP1 Store pipe stage %d reject"},
};

// A multi-cycle operation: its issue count's kind and the parameter of its
// latency.
struct MultiOp {
  const char* name;
  // The second index into the unit's issue counters. It is independent of the position in the
  // table: DIV.WRD comes first among the floating-point operations but reads kind 7.
  int kind;
  Parameter latency;
  const char* issued;    // "%d" stands for the side
  // A text without "%d" is still given the side as an argument; snprintf ignores surplus
  // arguments.
  const char* executes;  // "%d" stands for the side where the text names it
};

// A unit's multi-cycle operations, printed in blocks: each block for side 0,
// then for side 1.
struct MultiUnit {
  const char* issue_label;      // "%d" the side, "%s" the operation
  const char* execute_label;
  // A function rather than a member pointer, so that one printer can serve units whose issue
  // counters are different members. The lambdas that fill it must stay without captures to convert
  // to a plain function pointer.
  std::int64_t (*issued)(const S&, int instance, int kind);
  Parameter extra_cycles;       // the unit's extra register-file cycles
  std::span<const MultiOp> ops;
  // Each end is exclusive and is also the start of the next block. The ends must ascend, and the
  // last must equal the number of ops, or the operations after it are not printed.
  std::span<const int> block_ends;  // the op index that ends each block
  const char* exit_label;       // "%d" the side, "%s" "REJECTS" or "FLUSHES"
  const char* exit_unit;        // the unit's name in the exit texts
  const char* pipe_label;       // "%d" the side, then the stage
  const char* pipe_explanation; // "%d" the side, then "%2d" the stage
  // At most 100, the length of a row of stage counters that print_multi_pipe reads.
  int pipe_stages;
};

constexpr MultiOp kFxuOps[] = {
    {"MULT.IMM", 0, &kernel::RunParameters::mult_imm_tb, "# number of FX multiplie immediates issued to FX%d",
     "# number of cycles a FX multiplie immediate executes (RF to XMIT)"},
    {"MULT.WRD", 1, &kernel::RunParameters::mult_wrd_tb, "# number of FX multiplie word issued to FX%d",
     "# number of cycles a FX multiplie word executes (RF to XMIT)"},
    {"MULT.DBL", 2, &kernel::RunParameters::mult_dbl_tb, "# number of FX multiplie double word issued to FX%d",
     "# number of cycles a FX multiplie double word executes (RF to XMIT)"},
    {"DIV.WRD", 3, &kernel::RunParameters::divide_tb, "# number of FX divide issued to FX%d",
     "# number of cycles a FX divide executes (RF to XMIT)"},
    {"DIV.DBL", 4, &kernel::RunParameters::divide_dtb, "# number of FX divide double word issued to FX%d",
     "# number of cycles a FX divide double word executes (RF to XMIT)"},
};
constexpr int kFxuBlocks[] = {3, 5};  // multiplies, then divides

// The two square-root issue texts name FPU0 for both units.
constexpr MultiOp kFpuOps[] = {
    {"DIV.WRD", 7, &kernel::RunParameters::fdivides_tb, "# number of FP divides issued to the FPU%d",
     "# number of cycles a FP divide executes on FPU%d"},
    {"DIV.DBL", 0, &kernel::RunParameters::fdivide_tb, "# number of FP divide doubles issued to the FPU%d",
     "# number of cycles a FP divide double execute on FPU%d"},
    {"SQRT.WRD", 8, &kernel::RunParameters::fsqrts_tb, "# number of FP sqrts issued to the FPU0",
     "# number of cycles a FP sqrt executes on FPU%d"},
    {"SQRT.DBL", 1, &kernel::RunParameters::fsqrt_tb, "# number of FP sqrt doubles issued to the FPU0",
     "# number of cycles a FP sqrt double executes on FPU%d"},
};
// A single block, so all four operations are printed for side 0 before side 1 begins.
constexpr int kFpuBlocks[] = {4};

constexpr MultiUnit kFxu = {
    "FXU.SIDE%d.ISSUE.%s",
    "FXU.SIDE%d.EXECU.%s",
    [](const S& s, int instance, int kind) { return s.POWER_FX_MULTI[instance][kind].count; },
    &kernel::RunParameters::extra_rfile_cycle_fxu,
    kFxuOps,
    kFxuBlocks,
    "FXU.SIDE%d.MULTI.%s",
    "fxu",
    "FXU.SIDE%d.MULTI.PIPE.STAGE_%d",
    "# FX%d multicycle pipe stage %2d valid",
    75,
};

constexpr MultiUnit kFpu = {
    "FPU.%d.ISSUE.%s",
    "FPU.%d.EXECU.%s",
    [](const S& s, int instance, int kind) { return s.POWER_FP_MULTI[instance][kind].count; },
    &kernel::RunParameters::extra_rfile_cycle_fpu,
    kFpuOps,
    kFpuBlocks,
    "FPU.SIDE%d.MULTI.%s",
    "fpu",
    "FPU.%d.MULTI.PIPE.STAGE_%d",
    "# FP%d multicycle pipe stage %2d valid",
    45,
};

// Prints an issue count and a latency for each operation. With the blocks {3, 5}, ops 0 to 2 are
// printed for side 0, then for side 1, and only then ops 3 and 4 for side 0 and side 1.
void print_multi_ops(const S& s, const MultiUnit& unit, int side2) {
  const kernel::RunParameters& p = kernel::run_parameters;
  // Maps the side shown in a label to the instance whose counters are read; x itself must not
  // index the counters, because side 1 may be instance 2.
  const int instances[] = {0, side2};
  int first = 0;
  for (const int end : unit.block_ends) {
    for (int x = 0; x < 2; ++x)
      for (const MultiOp& op : unit.ops.subspan(first, end - first)) {
        power_line(Formatted(unit.issue_label, x, op.name), unit.issued(s, instances[x], op.kind),
                   Formatted(op.issued, x));
        // This value comes from the run parameters and not from a counter, so both sides show the
        // same number. A latency parameter of 7 with 1 extra register-file cycle prints 7 + 1 + 3
        // = 11.
        power_line(Formatted(unit.execute_label, x, op.name), p.*op.latency + p.*unit.extra_cycles + kPipeOverhead,
                   Formatted(op.executes, x));
      }
    // Without this step the next block would start again at op 0 and repeat the operations already
    // printed.
    first = end;
  }
}

// Operations that left the multi-cycle pipe early, and its stages' use.
void print_multi_pipe(const MultiUnit& unit, const model::Count_tag (&exits)[8][2],
                      const model::Count_tag (&stages)[8][100], int side2) {
  const int instances[] = {0, side2};
  for (int x = 0; x < 2; ++x) {
    // Builds "fxu0" or "fpu1" once for both exit texts. The casts below are needed because
    // Formatted passes its arguments on to snprintf, where a class object is not converted to a
    // text by itself.
    const Formatted unit_side("%s%d", unit.exit_unit, x);
    // Cell 0 of an instance's exits counts rejects and cell 1 counts flushes.
    power_line(Formatted(unit.exit_label, x, "REJECTS"), exits[instances[x]][0].count,
               Formatted("# number of times an iop exited the %s multi cycles pipe due to a reject",
                         static_cast<const char*>(unit_side)));
    power_line(Formatted(unit.exit_label, x, "FLUSHES"), exits[instances[x]][1].count,
               Formatted("# number of times an iop exited the %s multi cycles pipe due to a flush",
                         static_cast<const char*>(unit_side)));
  }
  // A second loop over the sides keeps the four exit lines together ahead of the stage lines, of
  // which there are 2 x 75 for the fixed-point unit and 2 x 45 for the floating-point unit.
  for (int x = 0; x < 2; ++x)
    for (int n = 1; n <= unit.pipe_stages; ++n)
      power_line(Formatted(unit.pipe_label, x, n), stages[instances[x]][n - 1].count,
                 Formatted(unit.pipe_explanation, x, n));
}

struct VectorPipe {
  const char* label;
  const char* word;
  PipeMember counters;
  // At most 15, the stages that PipeCounters holds per event.
  int stages;
};

// The stages add up to 6 + 7 + 7 + 10 + 12 = 42, so one pass over the three events prints 126
// lines.
constexpr VectorPipe kVectorPipes[] = {
    {"PERMUTE", "permute", &S::POWER_PER, 6}, {"STORE", "store", &S::POWER_STR, 7},
    {"SIMPLE", "simple", &S::POWER_SIM, 7},   {"COMPLEX", "complex", &S::POWER_CPX, 10},
    {"FLOAT", "float", &S::POWER_FLT, 12},
};

struct VectorEvent {
  // Carries its own trailing dot, so that the empty infix gives "PIPE.STAGE_1" and the reject
  // infix "PIPE.REJECT.STAGE_1".
  const char* infix;
  const char* word;
};

// The position in this table is the event index into the counters, so the order must stay that of
// kValid, kReject and kFlush.
constexpr VectorEvent kVectorEvents[] = {{"", "valid"}, {"REJECT.", "reject"}, {"FLUSH.", "flush"}};

// Lies outside the instance indexes; print_vector_pass tests for it before it uses side as an
// index.
constexpr int kBothSides = -1;

// One line per pipe, event and stage: of one side, named VSX.<2 x side>, or
// the sum of sides 1 and 0, named VMX.
void print_vector_pass(const S& s, int side) {
  for (const VectorPipe& pipe : kVectorPipes) {
    const PipeCounters& c = s.*pipe.counters;
    for (int e = 0; e < static_cast<int>(std::size(kVectorEvents)); ++e)
      for (int n = 1; n <= pipe.stages; ++n) {
        // With side 2, the last line of the pass is "VSX.4.FLOAT.PIPE.FLUSH.STAGE_12", which reads
        // POWER_FLT[2][2][11].
        const VectorEvent& event = kVectorEvents[e];
        if (side == kBothSides)
          power_line(Formatted("VMX.%s.PIPE.%sSTAGE_%d", pipe.label, event.infix, n),
                     sum(c[1][e][n - 1].count, c[0][e][n - 1].count),
                     Formatted("# VMX %s pipe stage %d %s", pipe.word, n, event.word));
        else
          power_line(Formatted("VSX.%d.%s.PIPE.%sSTAGE_%d", 2 * side, pipe.label, event.infix, n),
                     c[side][e][n - 1].count,
                     Formatted("# VSX.%d %s pipe stage %d %s", 2 * side, pipe.word, n, event.word));
      }
  }
}

}  // namespace

// Prints the fixed-point, floating-point and vector parts in turn, all from the one shared
// statistics object, which must exist by then. Within the first two parts the ordinary stages come
// first, then the multi-cycle operations, then the multi-cycle pipe.
void print_power_unit_pipes(const PowerFrame& frame) {
  const S& s = *driver::stat_object;
  std::puts("|-------------------------------- UNIT Pipeline Valid STATS  --------------------|");
  std::puts("|  ------------------------------ FXU UNIT PIPELINE STATS (RF to XMIT) --------  |");
  // The lengths passed here and below are the stages shown per event: 4 for fixed point, 13 for
  // floating point and 6 for floating-point stores.
  print_runs(s, kFxuStages, 4, frame.side2);
  print_multi_ops(s, kFxu, frame.side2);
  print_multi_pipe(kFxu, s.POWER_FXU_MULTI_EXIT, s.POWER_FXU_MULTI, frame.side2);
  std::puts("|  ------------------------------ FPU UNIT PIPELINE STATS (RF to XMIT) --------  |");
  print_runs(s, kFpuStages, 13, frame.side2);
  print_runs(s, kFpuStoreStages, 6, frame.side2);
  print_multi_ops(s, kFpu, frame.side2);
  print_multi_pipe(kFpu, s.POWER_FPU_MULTI_EXIT, s.POWER_FPU_MULTI, frame.side2);
  std::puts("|  ------------------------------ VMX UNIT PIPELINE STATS (RF to XMIT) --------  |");
  // In the two-sided mode instances 0 and 2 are printed separately as VSX.0 and VSX.4. Otherwise
  // instances 0 and 1 are added into a single VMX pass, so the line names differ between modes as
  // well as the values.
  if (two_sided_mode()) {
    print_vector_pass(s, 0);
    print_vector_pass(s, 2);
  } else {
    print_vector_pass(s, kBothSides);
  }
}

}  // namespace stats
