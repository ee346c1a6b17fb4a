#include "support/power/power_trace.hpp"

#include <cstdio>
#include <string>

#include "kernel/parms/run_parameters.hpp"
#include "support/power/power_output.hpp"
#include "support/power/power_vectors.hpp"

namespace {

constexpr int kMaxColumns = 25;

using Counter = std::int32_t (*)(const model::stat_& s);

#define K(...) [](const model::stat_& s) -> std::int32_t { return static_cast<std::int32_t>(s.__VA_ARGS__); }

// What a column's legend line says about it.
enum class Legend { Completed, Prefetch, Issue, Sum, Level, Unit };

struct Column {
  const char* name;  // as the legend line names it
  Legend legend;
  const char* unit;  // issue unit or throttle unit; the level digit for Level
  Counter counter;   // null for the sum column
};

struct Generation {
  const char* title;
  const char* time_legend;
  int name_width;
  const char* column_titles;
  Column columns[kMaxColumns];
};

// Columns that the generations share.
constexpr Column kCompleted = {"CmplAOPs", Legend::Completed, "", K(print_count)};
constexpr Column kFxu0 = {"FXU0", Legend::Issue, "FXU0", K(ISSUE[3][0].count)};
constexpr Column kLsu0 = {"LSU0", Legend::Issue, "LSU0", K(ISSUE[2][0].count)};
constexpr Column kLsu1 = {"LSU1", Legend::Issue, "LSU1", K(ISSUE[2][1].count)};
constexpr Column kVsx0 = {"VSX0", Legend::Issue, "VSX0", K(ISSUE[4][0].count)};
constexpr Column kVsx1Of2 = {"VSX1", Legend::Issue, "VSX1", K(ISSUE[4][2].count)};
constexpr Column kBr = {"BR", Legend::Issue, "BR", K(ISSUE[0][0].count)};
constexpr Column kCr = {"CR", Legend::Issue, "CR", K(ISSUE[1][0].count)};
constexpr Column kLevel0 = {"Uthr0", Legend::Level, "0", K(POWER_UTHROTTLE_LEVEL[0].count)};
constexpr Column kLevel1 = {"Uthr1", Legend::Level, "1", K(POWER_UTHROTTLE_LEVEL[1].count)};
constexpr Column kLevel2 = {"Uthr2", Legend::Level, "2", K(POWER_UTHROTTLE_LEVEL[2].count)};
constexpr Column kLevel3 = {"Uthr3", Legend::Level, "3", K(POWER_UTHROTTLE_LEVEL[3].count)};
constexpr Column kLsu0Throttle = {"LSU0_thr", Legend::Unit, "LSU0", K(POWER_UTHROTTLE_LSU[0].count)};
constexpr Column kLsu1Throttle = {"LSU1_thr", Legend::Unit, "LSU1", K(POWER_UTHROTTLE_LSU[2].count)};
constexpr Column kFpu0Throttle = {"FPU0_thr", Legend::Unit, "FPU0", K(POWER_UTHROTTLE_FPU[0].count)};
constexpr Column kFpu1Throttle = {"FPU1_thr", Legend::Unit, "FPU1", K(POWER_UTHROTTLE_FPU[2].count)};

constexpr Generation kBren = {
    "# Zel Bren Power Trace:\n",
    "#    TIME      - Current Cycle\n",
    9,
    "# Time      CmplAOPs DPrefReqs FXU0 FXU1 LSU0 LSU1 VSX0 VSX1 BR CR IssALLIOPs\n",
    {kCompleted,
     {"DPfReqs", Legend::Prefetch, "", K(POWER_DPF[2].count)},
     kFxu0,
     {"FXU1", Legend::Issue, "FXU1", K(ISSUE[3][1].count)},
     kLsu0,
     kLsu1,
     kVsx0,
     {"VSX1", Legend::Issue, "VSX1", K(ISSUE[4][1].count)},
     kBr,
     kCr,
     {"ALL", Legend::Sum, "", nullptr}}};

constexpr Generation kCosk = {
    "# Zel Cosk Power Trace:\n",
    "#    TIME      - Current Cycle\n",
    9,
    "# Time      CmplAOPs DPrefReqs FXU0 FXU1 LSU0 LSU1 LU0 LU1 VSX0 VSX1 BR CR IssALLIOPs Uthr0 Uthr1 Uthr2 Uthr3 "
    "LSU0_thr LSU1_thr LU0_thr LU1_thr FPU0_thr FPU1_thr\n",
    {kCompleted,
     {"DPfReqs", Legend::Prefetch, "", K(POWER_DPF[2].count)},
     kFxu0,
     {"FXU1", Legend::Issue, "FXU1", K(ISSUE[3][2].count)},
     kLsu0,
     kLsu1,
     {"LU0", Legend::Issue, "LU0", K(ISSUE[2][2].count)},
     {"LU1", Legend::Issue, "LU1", K(ISSUE[2][3].count)},
     kVsx0,
     kVsx1Of2,
     kBr,
     kCr,
     {"ALL", Legend::Sum, "", nullptr},
     kLevel0,
     kLevel1,
     kLevel2,
     kLevel3,
     kLsu0Throttle,
     kLsu1Throttle,
     {"LU0_thr", Legend::Unit, "LU0", K(POWER_UTHROTTLE_LSU[1].count)},
     {"LU1_thr", Legend::Unit, "LU1", K(POWER_UTHROTTLE_LSU[3].count)},
     kFpu0Throttle,
     kFpu1Throttle}};

constexpr Generation kDwyn = {
    "# Zel Dwyn Power Trace:\n",
    "#    TIME       - Current Cycle\n",
    10,
    "# Time      CmplAOPs DPrefReqs FXU0 FXU1 FXU2 FXU3 LSU0 LSU1 LSU2 LSU3 VSX0 VSX1 BR CR IssALLIOPs Uthr0 Uthr1 "
    "Uthr2 Uthr3 LSU0_thr LSU1_thr LSU2_thr LSU3_thr FPU0_thr FPU1_thr\n",
    {kCompleted,
     {"DPrefReqs", Legend::Prefetch, "", K(POWER_DPF[2].count)},
     kFxu0,
     {"FXU1", Legend::Issue, "FXU1", K(ISSUE[3][1].count)},
     {"FXU2", Legend::Issue, "FXU2", K(ISSUE[3][2].count)},
     {"FXU3", Legend::Issue, "FXU3", K(ISSUE[3][3].count)},
     kLsu0,
     kLsu1,
     {"LSU2", Legend::Issue, "LSU2", K(ISSUE[2][2].count)},
     {"LSU3", Legend::Issue, "LSU3", K(ISSUE[2][3].count)},
     kVsx0,
     kVsx1Of2,
     kBr,
     kCr,
     {"IssALLIOPs", Legend::Sum, "", nullptr},
     kLevel0,
     kLevel1,
     kLevel2,
     kLevel3,
     kLsu0Throttle,
     kLsu1Throttle,
     {"LSU2_thr", Legend::Unit, "LSU2", K(POWER_UTHROTTLE_LSU[1].count)},
     {"LSU3_thr", Legend::Unit, "LSU3", K(POWER_UTHROTTLE_LSU[3].count)},
     kFpu0Throttle,
     kFpu1Throttle}};

#undef K

int column_count(const Generation& g) {
  int n = 0;
  while (n < kMaxColumns && g.columns[n].name != nullptr) ++n;
  return n;
}

std::string description(const Column& c) {
  char text[128];
  switch (c.legend) {
    case Legend::Completed: return "Completed architectural instructions for all threads ";
    case Legend::Prefetch: return "Data Prefetch Requests for all threads";
    case Legend::Issue: std::snprintf(text, sizeof text, "Issued %-4s IOPS for all threads", c.unit); return text;
    case Legend::Sum: return "Issued IOPS for all threads";
    case Legend::Level:
      std::snprintf(text, sizeof text, "Uthrottle Level %s%s", c.unit,
                    c.unit[0] == '0' ? " (throttle off)" : "               ");
      return text;
    case Legend::Unit: std::snprintf(text, sizeof text, "Uthrottle %-4s unit             ", c.unit); return text;
  }
  return "";
}

void write_header(PowerOutput& out, const Generation& g) {
  out.text(g.title);
  out.text("#\n");
  out.text(g.time_legend);
  char line[160];
  for (int i = 0; i < column_count(g); ++i) {
    std::snprintf(line, sizeof line, "# %02d %-*s - %s\n", i, g.name_width, g.columns[i].name,
                  description(g.columns[i]).c_str());
    out.text(line);
  }
  out.text("# \n");
  out.text(g.column_titles);
}

struct TraceWriter {
  const Generation& generation;
  bool first_call = true;
  PowerOutput output;
  std::int32_t values[2][kMaxColumns] = {};
  int current = 0;
};

void fill(TraceWriter& w, std::int32_t* values) {
  const Generation& g = w.generation;
  std::uint32_t sum = 0;
  int sum_column = -1;
  for (int i = 0; i < column_count(g); ++i) {
    if (g.columns[i].counter == nullptr) {
      sum_column = i;
      continue;
    }
    values[i] = g.columns[i].counter(*power_settings().out);
    if (g.columns[i].legend == Legend::Issue) sum += static_cast<std::uint32_t>(values[i]);
  }
  if (sum_column >= 0) values[sum_column] = static_cast<std::int32_t>(sum);
}

int write_line(TraceWriter& w, double time) {
  if (w.first_call) {
    w.first_call = false;
    const kernel::RunParameters& p = kernel::run_parameters;
    const std::string path = std::string(p.power_name.given ? p.power_name.text : "power_trace") + ".bz2";
    w.output.open(PowerCompressor::Bzip2, path);
    std::fprintf(stderr, "[ppc_read_qx] Opened %s, collecting power trace.\n", w.output.command_line().c_str());
    write_header(w.output, w.generation);
  }
  std::int32_t* now = w.values[w.current];
  const std::int32_t* other = w.values[1 - w.current];
  fill(w, now);
  char field[16];
  std::snprintf(field, sizeof field, "%d ", static_cast<int>(static_cast<std::int64_t>(time)));
  w.output.text(field);
  for (int i = 0; i < column_count(w.generation); ++i) {
    std::snprintf(field, sizeof field, "%d ",
                  static_cast<int>(static_cast<std::uint32_t>(now[i]) - static_cast<std::uint32_t>(other[i])));
    w.output.text(field);
  }
  w.output.text("\n");
  w.current = 1 - w.current;
  return w.current;
}

}  // namespace

int write_Bren_power_trace(double time) {
  static TraceWriter writer{kBren, true, {}, {}, 0};
  return write_line(writer, time);
}

int write_Cosk_power_trace(double time) {
  static TraceWriter writer{kCosk, true, {}, {}, 0};
  return write_line(writer, time);
}

int write_Dwyn_power_trace(double time) {
  static TraceWriter writer{kDwyn, true, {}, {}, 0};
  return write_line(writer, time);
}

int write_power_trace(double time) {
  const kernel::RunParameters& p = kernel::run_parameters;
  if (p.dwyn_mode != 0) return write_Dwyn_power_trace(time);
  if (p.cosk_mode != 0) return write_Cosk_power_trace(time);
  return write_Bren_power_trace(time);
}
