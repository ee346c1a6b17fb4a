// The soft error rate table ("header_ser"): occupied slot-cycles and
// utilisation of each execution unit instance and instruction-holding
// structure, the inputs of a soft error rate estimate.
#include <cstdint>
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/power_units.hpp"
#include "stats/report_format.hpp"
#include "support/ser/ser_totals.hpp"

namespace stats {
namespace {

using kernel::RunParameters;

constexpr const char* kRule = "-------------+--------------+---------+";

// An execution unit instance: COMPLETE[unit class][instance].
struct UnitRow {
  const char* name;
  int unit_class;  // 0 branch, 1 condition register, 2 load-store, 3 fixed point, 4 floating point
  int instance;
};

constexpr UnitRow kUnits[] = {
    {"fx0", 3, 0}, {"fx1", 3, 1}, {"fx2", 3, 2}, {"fx3", 3, 3}, {"ls0", 2, 0}, {"ls1", 2, 1},
    {"ls2", 2, 2}, {"ls3", 2, 3}, {"fp0", 4, 0}, {"fp1", 4, 1}, {"fp2", 4, 2}, {"fp3", 4, 3},
    {"br0", 0, 0}, {"br1", 0, 1}, {"cr", 1, 0},
};

// The slot counts derived once: group width W, finish slots F and
// completion-table slots G.
struct Slots {
  int width;
  int finish;
  int gct;
};

Slots slots_of(const RunParameters& p) {
  const int w = (p.brus_tak_per_grup_max + p.non_brus_per_grup_max) * (p.unified_grups > 0 ? 2 : 1);
  return {w, p.dwyn_mode || p.cosk_mode ? 10 : 8, p.dwyn_mode ? p.cmpl_size : p.cmpl_size * w};
}

// A structure's row: its total and the slot-cycles it could have held.
struct StructureRow {
  const char* format;
  SerStructure total;
  double (*capacity)(const RunParameters& p, const Slots& n, double e);
};

constexpr StructureRow kIBuffer = {"IBuffer      | %12lld | %0.5f |\n", SerStructure::IBuffer,
                                   [](const RunParameters& p, const Slots&, double e) {
                                     return p.morvik_clbs * e * p.number_of_traces * 4.0;
                                   }};
constexpr StructureRow kStructures[] = {
    {"Decode       | %12lld | %0.5f |\n", SerStructure::Decode,
     [](const RunParameters& p, const Slots& n, double e) {
       return (p.milli_hiccup + p.number_of_decode_stages) * (n.width * e);
     }},
    {"Dispatch     | %12lld | %0.5f |\n", SerStructure::Dispatch,
     [](const RunParameters&, const Slots& n, double e) { return 2 * n.width * e; }},
    {"Issue Queue  | %12lld | %0.5f |\n", SerStructure::IssueQueue,
     [](const RunParameters& p, const Slots&, double e) { return p.unified_queue * e; }},
    {"Finish       | %12lld | %0.5f |\n", SerStructure::Finish,
     [](const RunParameters&, const Slots& n, double e) { return n.finish * e; }},
    {"Complete     | %12lld | %0.5f |\n", SerStructure::Complete,
     [](const RunParameters&, const Slots& n, double e) { return n.width * e; }},
    {"GCT          | %12lld | %0.5f |\n", SerStructure::Gct,
     [](const RunParameters&, const Slots& n, double e) { return n.gct * e; }},
    {"SDQ          | %12lld | %0.5f |\n", SerStructure::Sdq,
     [](const RunParameters& p, const Slots&, double e) { return p.pashti_srqs * e; }},
    {"LRQ          | %12lld | %0.5f |\n", SerStructure::Lrq,
     [](const RunParameters& p, const Slots&, double e) { return p.pashti_lrqs * e; }},
    {"SRQ          | %12lld | %0.5f |\n", SerStructure::Srq,
     [](const RunParameters& p, const Slots&, double e) { return p.pashti_srqs * e; }},
    {"LMQ          | %12lld | %0.5f |\n", SerStructure::Lmq,
     [](const RunParameters& p, const Slots&, double e) { return p.load_miss_q_max * e; }},
};

void print_structure(const StructureRow& row, const Slots& n, double e) {
  const std::uint64_t total = ser_since_reset(row.total);
  std::printf(row.format, static_cast<long long>(total),
              static_cast<double>(total) / row.capacity(kernel::run_parameters, n, e));
}

}  // namespace

void print_header_ser(Report& report) {
  const model::stat_& s = *driver::stat_object;
  const double e = report.cycles;
  std::puts("header_ser");
  std::puts("\n\n+++ BEGIN SOFT ERROR RATE STATS +++\n");
  std::puts(kRule);
  std::puts("    Unit     |     Slots    |   Util  +");
  std::puts(kRule);
  for (const UnitRow& u : kUnits) {
    const std::int64_t count = s.COMPLETE[u.unit_class][u.instance].count;
    std::printf("%-13s| %12d | %0.5f |\n", u.name, low32(count), static_cast<double>(as_float(count)) / e);
  }
  const Slots n = slots_of(kernel::run_parameters);
  print_structure(kIBuffer, n, e);
  // The fetch unit holds no count of its own: one eighth of the instructions
  // per cycle.
  std::printf("IFU          |            0 | %0.5f |\n",
              static_cast<double>(static_cast<float>(report.instructions / e * 0.125)));
  for (const StructureRow& row : kStructures) print_structure(row, n, e);
  std::puts(kRule);
  std::puts("\n\n+++ END SOFT ERROR RATE STATS +++\n");
}

}  // namespace stats
