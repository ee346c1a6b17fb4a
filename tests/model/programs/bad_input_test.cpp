// The one-thread program under bad input, end to end: edits of the shipped
// parameter file, damaged model tables and traces, output that cannot be
// written and signals. Each stop names its cause on standard error with its
// status; the values at the edges of the declared ranges still run.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "src/zaravi/zaravi.hpp"
#include "tests/fixture/model_run.hpp"
#include "tests/fixture/text_lines.hpp"

namespace {

using fixture::joined;
using fixture::lines_of;
using fixture::ModelDirectory;
using fixture::ModelRun;

const std::string kProgram = fixture::program("corvane.scroll.java");
const std::string kIntBranch = fixture::testdata("model/int_branch.zt");

using fixture::slurp;

// Every run carries a time limit, so that a hang fails the test.
ModelRun run(const fixture::ModelCommand& command, const ModelDirectory& dir, fixture::RunControl control = {}) {
  control.timeout_seconds = 120;
  return fixture::run_model(kProgram, command, dir, control);
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// --- Edits of the shipped parameter file ------------------------------------------

using Edit = std::function<std::string(const std::string&)>;

// Every line that reads exactly `line` left out.
Edit without(const std::string& line) {
  return [line](const std::string& text) {
    std::vector<std::string> kept;
    for (const std::string& l : lines_of(text))
      if (l != line) kept.push_back(l);
    return joined(kept);
  };
}

// The line that reads exactly `line` replaced.
Edit replaced(const std::string& line, const std::string& by) {
  return [line, by](const std::string& text) {
    std::vector<std::string> lines = lines_of(text);
    for (std::string& l : lines)
      if (l == line) l = by;
    return joined(lines);
  };
}

// The file up to the line before `line`.
Edit cut_before(const std::string& line) {
  return [line](const std::string& text) {
    std::vector<std::string> kept;
    for (const std::string& l : lines_of(text)) {
      if (l == line) break;
      kept.push_back(l);
    }
    return joined(kept);
  };
}

// A run parameter set again at the end of its block (the latest line wins).
Edit run_parameter(const std::string& block, const std::string& name, const std::string& value) {
  return [=](const std::string& text) {
    std::vector<std::string> lines = lines_of(text);
    bool in_block = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind("begin_type " + block + " ", 0) == 0) in_block = true;
      if (in_block && lines[i] == "end_type") {
        lines.insert(lines.begin() + static_cast<long>(i), "  set_num " + name + " " + value);
        break;
      }
    }
    return joined(lines);
  };
}

// A variable of a structure set again right after its structure line.
Edit unit_setting(const std::string& structure, const std::string& line) {
  return [=](const std::string& text) {
    std::vector<std::string> lines = lines_of(text);
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind("structure " + structure + " ", 0) == 0) {
        lines.insert(lines.begin() + static_cast<long>(i) + 1, line);
        break;
      }
    return joined(lines);
  };
}

struct ParmEdit {
  const char* name;
  Edit edit;
  int status;
  std::string message;  // the line of standard error that names the cause ("" for a run that ends well);
                        // "@line@" stands for the number of the edited file's line creating OUT
  std::string limit = "300";
  std::string parms = "model1.ideal.parms";  // the shipped file edited
};

void PrintTo(const ParmEdit& c, std::ostream* os) { *os << c.name; }

// The message with "@line@" replaced by the number of the line of `text` that creates OUT.
std::string expected_message(std::string message, const std::string& text) {
  const std::size_t at = message.find("@line@");
  if (at == std::string::npos) return message;
  const std::vector<std::string> lines = lines_of(text);
  std::size_t n = 0;
  while (n < lines.size() && lines[n].rfind("structure OUT ", 0) != 0) ++n;
  return message.replace(at, 6, std::to_string(n + 1));
}

class EditedParameterFile : public testing::TestWithParam<ParmEdit> {};

TEST_P(EditedParameterFile, StopsNamingTheCauseOrRuns) {
  const ParmEdit& c = GetParam();
  const ModelDirectory dir;
  write_file(dir.path("edited.parms"), c.edit(slurp(dir.path(c.parms))));
  const ModelRun r = run({{kIntBranch}, "edited.parms", {c.limit, "test"}}, dir);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.err.find("SEGFAULT"), std::string::npos) << r.err;
  if (c.message.empty()) {
    EXPECT_NE(r.out.find(" trace ended on max inst "), std::string::npos) << r.out;
    return;
  }
  const std::string message = expected_message(c.message, slurp(dir.path("edited.parms")));
  EXPECT_EQ(fixture::find_line(r.err, message).value_or("(none)"), message) << r.err;
}

const std::string kNotSet = "Parm file edited.parms: ";

INSTANTIATE_TEST_SUITE_P(
    Links, EditedParameterFile,
    testing::Values(
        ParmEdit{"fxu_completion_link_missing", without("assign_ptr FXU0 cmpl MAP"), 1,
                 kNotSet + "FXU0.cmpl is not set (a Mapper instance is needed). Exiting."},
        ParmEdit{"per_thread_link_missing", without("assign_ptr MAP traces[0].trace_read TR"), 1,
                 kNotSet + "MAP.traces[0].trace_read is not set (a Trace_read instance is needed). Exiting."},
        ParmEdit{"branch_unit_thread_link_missing", without("assign_ptr BRU traces[0].ifu IFU"), 1,
                 kNotSet + "BRU.traces[0].ifu is not set (an Ifetch_unit instance is needed). Exiting."},
        ParmEdit{"fetch_unit_mapper_missing", without("assign_ptr IFU mapper MAP"), 1,
                 kNotSet + "IFU.mapper is not set (a Mapper instance is needed). Exiting."},
        ParmEdit{"cluster_link_missing", without("assign_ptr MAP cluster[3].fxu FXU3"), 1,
                 kNotSet + "MAP.cluster[3].fxu is not set (a Fx_unit instance is needed). Exiting."},
        ParmEdit{"link_to_a_unit_of_another_type", replaced("assign_ptr IFU cmpl MAP", "assign_ptr IFU cmpl OUT"), 1,
                 kNotSet + "IFU.cmpl points at OUT, a Stat instance (a Mapper instance is needed). Exiting."},
        ParmEdit{"cluster_link_to_a_floating_point_unit",
                 replaced("assign_ptr MAP cluster[2].fxu FXU2", "assign_ptr MAP cluster[2].fxu FPU0"), 1,
                 kNotSet + "MAP.cluster[2].fxu points at FPU0, a Fp_unit instance (a Fx_unit instance is needed). "
                           "Exiting."},
        ParmEdit{"structure_line_missing", without("structure FXU0 Fx_unit"), 1,
                 kNotSet + "IFU.fxu1 is not set (a Fx_unit instance is needed). Exiting."},
        ParmEdit{"file_cut_inside_the_links", cut_before("assign_ptr BRU cmpl MAP"), 1,
                 kNotSet + "BRU.cmpl is not set (a Mapper instance is needed). Exiting."},
        ParmEdit{"start_line_missing", without("start"), 1,
                 "Parm file edited.parms line @line@: structure OUT comes before \"start\". Exiting."}),
    [](const testing::TestParamInfo<ParmEdit>& info) { return std::string(info.param.name); });

const std::string kRange = "Parm file edited.parms line ";

std::string outside(const std::string& what, const std::string& range) {
  return what + " is outside its range " + range + ". Exiting.";
}

// The line that names the value: for a range of the parameter file, the
// file and line, then the part the case gives.
class OutOfRangeValue : public testing::TestWithParam<ParmEdit> {};

TEST_P(OutOfRangeValue, StopsAtStartUpNamingFileLineValueAndRange) {
  const ParmEdit& c = GetParam();
  const ModelDirectory dir;
  write_file(dir.path("edited.parms"), c.edit(slurp(dir.path(c.parms))));
  const ModelRun r = run({{kIntBranch}, "edited.parms", {c.limit, "test"}}, dir);
  EXPECT_EQ(r.status, c.status) << r.err;
  const std::optional<std::string> line = fixture::find_line(r.err, c.message);
  ASSERT_TRUE(line) << r.err;
  if (c.message[0] == ':')
    EXPECT_EQ(line->rfind(kRange, 0), 0u) << *line;
  else
    EXPECT_EQ(*line, c.message);
  // Nothing of the model ran.
  EXPECT_EQ(r.out.find("Cache Configs"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, OutOfRangeValue,
    testing::Values(
        ParmEdit{"full_stats_above_its_top", run_parameter("Stat", "full_stats", "5"), 1, outside(": set_num full_stats 5", "0 to 4")},
        ParmEdit{"full_stats_above", run_parameter("Stat", "full_stats", "2147483647"), 1,
                 outside(": set_num full_stats 2147483647", "0 to 4")},
        ParmEdit{"tolvane_above", run_parameter("Stat", "tolvane", "4"), 1, outside(": set_num tolvane 4", "0 to 3")},
        ParmEdit{"count_thread_below", run_parameter("Stat", "count_thread", "-1"), 1,
                 outside(": set_num count_thread -1", "0 to 4")},
        ParmEdit{"send_wg_inst_below", run_parameter("Stat", "send_wg_inst", "-1"), 1,
                 outside(": set_num send_wg_inst -1", "0 to 3")},
        ParmEdit{"send_wg_inst_above", run_parameter("Stat", "send_wg_inst", "2147483647"), 1,
                 outside(": set_num send_wg_inst 2147483647", "0 to 3")},
        ParmEdit{"model_start_time_below", run_parameter("Ifetch_unit", "model_start_time", "-1"), 1,
                 outside(": set_num model_start_time -1", "0 to 100000000")},
        ParmEdit{"model_start_time_above", run_parameter("Ifetch_unit", "model_start_time", "2147483647"), 1,
                 outside(": set_num model_start_time 2147483647", "0 to 100000000")},
        ParmEdit{"trace_if_below", unit_setting("IFU", "assign_num trace_if -1"), 1,
                 outside(": assign_num trace_if -1", "0 to 0")},
        ParmEdit{"trace_if_above", unit_setting("IFU", "assign_num trace_if 2147483647"), 1,
                 outside(": assign_num trace_if 2147483647", "0 to 0")},
        // Settings that index the model's tables and rings, or select bodies it has only some of.
        ParmEdit{"decode_slot_below", unit_setting("MAP", "assign_num grup_slot[0][4].slot -1"), 1,
                 outside(": assign_num grup_slot[0][4].slot -1", "0 to 5")},
        ParmEdit{"decode_slot_above", unit_setting("MAP", "assign_num grup_slot[0][1].slot 6"), 1,
                 outside(": assign_num grup_slot[0][1].slot 6", "0 to 5")},
        ParmEdit{"finish_delay_above", unit_setting("MAP", "assign_num delay_lsu_ops_side[0].count 2147483647"), 1,
                 outside(": assign_num delay_lsu_ops_side[0].count 2147483647", "0 to 1000")},
        ParmEdit{"finish_delay_below", unit_setting("MAP", "assign_num delay_lsu_ops_side[2].count -1"), 1,
                 outside(": assign_num delay_lsu_ops_side[2].count -1", "0 to 1000")},
        ParmEdit{"extra_cache_cycles_below", unit_setting("L1D", "assign_num extra_cache_access_cycles[3].cyc -1"), 1,
                 outside(": assign_num extra_cache_access_cycles[3].cyc -1", "0 to 17")},
        ParmEdit{"extra_cache_cycles_above", unit_setting("L1D", "assign_num extra_cache_access_cycles[0].cyc 18"), 1,
                 outside(": assign_num extra_cache_access_cycles[0].cyc 18", "0 to 17")},
        ParmEdit{"reload_pattern_mark_below", unit_setting("NEWG", "assign_num reload_bus_req[2].use -1"), 1,
                 ": assign_num reload_bus_req[2].use -1 is no use-pattern mark (0 unused, 1 a tested beat, 2 "
                 "booked, 9 the end). Exiting."},
        ParmEdit{"bank_pattern_mark_above", unit_setting("NEWG", "assign_num intlv_req[1][0][3].use 2147483647"), 1,
                 ": assign_num intlv_req[1][0][3].use 2147483647 is no use-pattern mark (0 unused, 1 a tested "
                 "beat, 2 booked, 9 the end). Exiting."},
        ParmEdit{"bank_pattern_mark_between", unit_setting("NEWG", "assign_num intlv_req[0][0][0].use 3"), 1,
                 ": assign_num intlv_req[0][0][0].use 3 is no use-pattern mark (0 unused, 1 a tested beat, 2 "
                 "booked, 9 the end). Exiting."},
        ParmEdit{"decode_cache_on", unit_setting("IFU", "assign_num decode_cache_active 1"), 1,
                 outside(": assign_num decode_cache_active 1", "0 to 0")},
        ParmEdit{"group_assignment_above", unit_setting("MAP", "assign_num grup_from_assign 2"), 1,
                 outside(": assign_num grup_from_assign 2", "0 to 1")},
        ParmEdit{"store_merge_limit_below", unit_setting("L1D", "assign_num lsqa_store_merge_q -1"), 1,
                 outside(": assign_num lsqa_store_merge_q -1", "0 to 2147483647")},
        ParmEdit{"sectored_dcache_above", unit_setting("L1D", "assign_num sectored_dcache 2"), 1,
                 outside(": assign_num sectored_dcache 2", "0 to 1")},
        ParmEdit{"second_lru_above", unit_setting("L1D", "assign_num dwyn_2nd_lru 4"), 1,
                 outside(": assign_num dwyn_2nd_lru 4", "0 to 3")},
        ParmEdit{"chiplet_bandwidth_below", unit_setting("NEWG", "assign_num chiplet_bw_on -1"), 1,
                 outside(": assign_num chiplet_bw_on -1", "0 to 1")},
        ParmEdit{"misaligned_store_rule_above", unit_setting("OUT", "assign_num misallign_store_alg 2"), 1,
                 outside(": assign_num misallign_store_alg 2", "0 to 1")},
        ParmEdit{"prefetch_select_below", run_parameter("L1DCache", "d_prefetch_select", "0"), 1,
                 outside(": set_num d_prefetch_select 0", "1 to 2")},
        ParmEdit{"prefetch_select_unset", without("  set_num d_prefetch_select 2"), 1,
                 "ERROR: d_prefetch_select 0 (block L1DCache) selects no prefetch schedule (1 to 2)", "300",
                 "model1.parms"},
        ParmEdit{"derat_hash_on", run_parameter("L1DCache", "orvo_derat_hash", "1"), 1,
                 outside(": set_num orvo_derat_hash 1", "0 to 0")},
        ParmEdit{"tlb_hash_above", run_parameter("L2Cache", "small_page_tlb_hash", "5"), 1,
                 outside(": set_num small_page_tlb_hash 5", "0 to 4")},
        ParmEdit{"castout_policy_above", run_parameter("Gps", "L2_castout_policy", "5"), 1,
                 outside(": set_num L2_castout_policy 5", "0 to 4")},
        ParmEdit{"line_states_above", run_parameter("Gps", "use_line_states", "3"), 1,
                 outside(": set_num use_line_states 3", "0 to 2")},
        ParmEdit{"cpi_stack_mode_below", run_parameter("Stat", "cosk_pmu_cpi_stack", "-1"), 1,
                 outside(": set_num cosk_pmu_cpi_stack -1", "0 to 3")},
        ParmEdit{"vsx_group_the_build_lacks", run_parameter("Stat", "trace_grup_alg_vsx", "1"), 1,
                 "ERROR: trace_grup_alg_vsx 1 puts thread 0 in thread group 1; this build has thread group 0 only"},
        ParmEdit{"count_of_a_thread_the_build_lacks", run_parameter("Stat", "count_thread", "1"), 1,
                 "ERROR: count_thread 1 counts the instructions of thread 1; this build has one hardware thread"}),
    [](const testing::TestParamInfo<ParmEdit>& info) { return std::string(info.param.name); });

// A reload-bus pattern with fewer data beats than an L2 read sends would leave
// a load waiting for its last sector: refused at the L2's first cycle.
INSTANTIATE_TEST_SUITE_P(
    Tables, EditedParameterFile,
    testing::Values(
        ParmEdit{"reload_pattern_beat_left_out",
                 replaced("assign_num reload_bus_req[1].use 1", "assign_num reload_bus_req[1].use 0"), 1,
                 "ERROR: reload_bus_req holds 1 data beats (entries 1) before its end; an L2 read sends 2", "300",
                 "model1.parms"},
        ParmEdit{"reload_pattern_line_removed", without("assign_num reload_bus_req[3].use 1"), 1,
                 "ERROR: reload_bus_req holds 1 data beats (entries 1) before its end; an L2 read sends 2", "300",
                 "model1.parms"}),
    [](const testing::TestParamInfo<ParmEdit>& info) { return std::string(info.param.name); });

// The values at the inner edges of the ranges run to the limit (the shipped
// files hold the decode slots 0 and 5 at the edges of theirs).
INSTANTIATE_TEST_SUITE_P(
    Edges, EditedParameterFile,
    testing::Values(ParmEdit{"full_stats_highest", run_parameter("Stat", "full_stats", "4"), 0, ""},
                    ParmEdit{"full_stats_lowest", run_parameter("Stat", "full_stats", "0"), 0, ""},
                    ParmEdit{"full_stats_negative_changes_nothing", run_parameter("Stat", "full_stats", "-1"), 0, ""},
                    ParmEdit{"examine_L3_off", run_parameter("Gps", "examine_L3", "0"), 0, ""},
                    ParmEdit{"examine_L3_other_than_one", run_parameter("Gps", "examine_L3", "2"), 0, ""},
                    ParmEdit{"examine_L3_negative", run_parameter("Gps", "examine_L3", "-1"), 0, ""},
                    ParmEdit{"extra_cache_cycles_highest",
                             replaced("assign_num extra_cache_access_cycles[0].cyc 0",
                                      "assign_num extra_cache_access_cycles[0].cyc 17"),
                             0, ""},
                    ParmEdit{"reload_pattern_booked_mark",
                             replaced("assign_num reload_bus_req[2].use 0", "assign_num reload_bus_req[2].use 2"), 0,
                             ""},
                    ParmEdit{"prefetch_select_highest", run_parameter("L1DCache", "d_prefetch_select", "2"), 0, ""},
                    ParmEdit{"store_merge_limit_lowest_merging",
                             replaced("assign_num lsqa_store_merge_q 0", "assign_num lsqa_store_merge_q 1"), 0, ""},
                    ParmEdit{"model_start_time_later", run_parameter("Ifetch_unit", "model_start_time", "50"), 0, ""},
                    ParmEdit{"rename_rails_at_their_edges",
                             [](const std::string& text) {
                               return unit_setting("MAP", "assign_num ren_mux_rotate[1][2].rail 2")(
                                   unit_setting("MAP", "assign_num ren_mux_rotate[2][1].rail 0")(text));
                             },
                             0, ""},
                    // The one-thread build takes every rail of the table modulo its six
                    // rails, so no value names a rail outside them.
                    ParmEdit{"rename_rails_outside_three_taken_modulo_six",
                             [](const std::string& text) {
                               return unit_setting("MAP", "assign_num ren_mux_rotate[1][2].rail -1")(
                                   unit_setting("MAP", "assign_num ren_mux_rotate[4][1].rail 7")(text));
                             },
                             0, ""},
                    ParmEdit{"tolvane_off_stays_a_positive_setting", run_parameter("Stat", "tolvane", "-1"), 0, ""}),
    [](const testing::TestParamInfo<ParmEdit>& info) { return std::string(info.param.name); });

// --- The completion trace ------------------------------------------------------------

TEST(CompletionTrace, WritesOneLinePerCompletedInstructionIntoTheCompressor) {
  const ModelDirectory dir;
  write_file(dir.path("edited.parms"), run_parameter("Stat", "cmpl_all", "1")(
                                           run_parameter("Stat", "write_cmpl_trace", "1")(slurp(dir.path("model1.ideal.parms")))));
  const ModelRun r = run({{kIntBranch}, "edited.parms", {"4999", "test"}}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Opened bzip2 -9 -c > cmpl_trace.bz2, collecting completion trace."), std::string::npos);
  // The compressor was waited for: the file is whole.
  const std::string command = "bzip2 -dc " + dir.path("cmpl_trace.bz2");
  std::FILE* in = popen(command.c_str(), "r");
  ASSERT_NE(in, nullptr);
  std::string text;
  for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) text.push_back(static_cast<char>(c));
  ASSERT_EQ(pclose(in), 0) << command;
  int entries = 0;
  for (const std::string& line : lines_of(text)) entries += !line.empty() && line[0] != '#';
  EXPECT_GE(entries, 4999);
  EXPECT_NE(text.find("\n         1 00000000 00000100 "), std::string::npos) << text.substr(0, 2000);
}

// --- Model tables and the parameter file's form -------------------------------------

struct BadFile {
  const char* name;
  const char* file;  // of the run directory
  std::function<std::string(const std::string&)> damage;
  std::string message;
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class DamagedFile : public testing::TestWithParam<BadFile> {};

TEST_P(DamagedFile, IsNamedWithWhatIsWrong) {
  const BadFile& c = GetParam();
  const ModelDirectory dir;
  write_file(dir.path(c.file), c.damage(slurp(dir.path(c.file))));
  const ModelRun r = run({{kIntBranch}, "model1.ideal.parms", {"300", "test"}}, dir);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("not valid for this architecture"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("insts_per_fetch_group"), std::string::npos) << r.err;
}

const auto kEmpty = [](const std::string&) { return std::string(); };
const auto kJunk = [](const std::string&) { return std::string("this is not\na table of the model\n"); };

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFile,
    testing::Values(
        BadFile{"decode_map_empty", "decode.map", kEmpty,
                "[quillon] - ERROR: decode map decode.map holds no instruction forms. Exiting.\n"},
        BadFile{"decode_map_junk", "decode.map", kJunk,
                "[quillon] - ERROR: decode map decode.map line 1 is not an instruction form (32 columns of 0, 1 or "
                "-). Exiting.\n"},
        BadFile{"decode_map_cut_in_its_forms", "decode.map",
                [](const std::string& text) { return text.substr(0, text.rfind('\n', text.find("\nEND") / 2) + 1); },
                "[quillon] - ERROR: decode map decode.map ends before the END line of its instruction forms. "
                "Exiting.\n"},
        // The map's lines are cut as a read into a 1024-byte buffer cuts them:
        // a form line too long for it goes on as a line of its own.
        BadFile{"decode_map_form_line_past_the_line_buffer", "decode.map",
                [](std::string text) { return text.insert(text.find('\n', text.find('\n') + 1), 1100, 'x'); },
                "[quillon] - ERROR: decode map decode.map line 3 is not an instruction form (32 columns of 0, 1 or "
                "-). Exiting.\n"},
        BadFile{"decode_map_nul_in_a_form", "decode.map",
                [](std::string text) {
                  text[text.find('\n') + 1 + 31] = '\0';
                  return text;
                },
                "[quillon] - ERROR: decode map decode.map line 2 is not an instruction form (32 columns of 0, 1 or "
                "-). Exiting.\n"},
        BadFile{"arch_file_empty", "quorl.arch", kEmpty,
                "[quillon] - ERROR: Architecture file quorl.arch has no SPR lines (empty or not an architecture "
                "file)!\n"},
        BadFile{"arch_file_junk", "quorl.arch", kJunk, "Architecture file quorl.arch has no SPR lines"},
        BadFile{"parameter_file_gzipped", "model1.ideal.parms",
                [](const std::string& text) { return std::string("\x1f\x8b\x08\x00", 4) + text; },
                "Parm file model1.ideal.parms is compressed (gzip): not a text parameter file. Exiting.\n"},
        BadFile{"parameter_file_binary", "model1.ideal.parms",
                [](const std::string& text) { return text.substr(0, 100) + std::string(1, '\0') + text.substr(100); },
                "Parm file model1.ideal.parms holds NUL bytes: not a text parameter file. Exiting.\n"}),
    [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// A trace at `path` opened for writing, with its file header and three
// records of li 3,1 written.
ZARAVI_FDESCR trace_of_three_li(const std::string& path) {
  const ZARAVI_FDESCR slot = ZARAVI_Fopen(path.c_str(), ZARAVI_WRITE);
  ZARAVI_FILE_HDR hdr{};
  hdr.control.iar_is_present = 1;
  hdr.iar = 0x10000;
  ZARAVI_FwriteFileHeader(slot, &hdr);
  ZARAVI_RECORD rec{};
  rec.header.instruction = 0x38600001;  // li 3,1
  for (int i = 0; i < 3; ++i) ZARAVI_FwriteRecord(slot, &rec);
  return slot;
}

// A record that reads as a file header of a version above the reader's, after
// the trace's first records: named as damage, with its place; the status stays
// the trace library's.
TEST(DamagedTrace, ARecordReadingAsANewerHeaderIsNamedWithItsOffset) {
  const ModelDirectory dir;
  const std::string path = dir.path("damaged.zt");
  const ZARAVI_FDESCR slot = trace_of_three_li(path);
  // The writer gives every header its own version: the header's last four
  // bytes, the version, are made 0x7f000000 after.
  ZARAVI_FILE_HDR damaged{};
  damaged.control.version_is_present = 1;
  ZARAVI_FwriteFileHeader(slot, &damaged);
  ZARAVI_Fclose(slot);
  std::string bytes = slurp(path);
  ASSERT_GT(bytes.size(), 4u);
  const bool big_endian = bytes.substr(bytes.size() - 4) == std::string("\x05\x09\x07\x00", 4);
  bytes.replace(bytes.size() - 4, 4, big_endian ? std::string("\x7f\0\0\0", 4) : std::string("\0\0\0\x7f", 4));
  write_file(path, bytes);
  const ModelRun r = run({{path}, "model1.ideal.parms", {"300", "test"}}, dir);
  EXPECT_EQ(r.status, 255) << r.err;
  EXPECT_NE(r.err.find("ZARAVI READER FATAL ERROR: damaged trace: record 5 at byte offset "), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(" reads as a file header of version 7f000000, above this reader's\n"), std::string::npos);
  EXPECT_EQ(r.err.find("Please upgrade"), std::string::npos) << r.err;
}

// A load whose record gives more data bytes than the instruction moves (a
// damaged length byte: the load crossed lines its pieces never cover and
// waited for ever) is refused with its record and offset; its own length,
// across a line boundary, runs.
TEST(DamagedTrace, ADataLengthLongerThanTheInstructionsIsNamedWithItsRecord) {
  for (const std::uint16_t length : {4, 5, 149}) {
    const ModelDirectory dir;
    const std::string path = dir.path("length.zt");
    const ZARAVI_FDESCR slot = trace_of_three_li(path);
    ZARAVI_RECORD rec{};
    rec.header.instruction = 0x80640008;  // lwz 3,8(4)
    rec.header.control.data_address_present = 1;
    rec.data_address = 0x2007e;  // two bytes before a line boundary
    rec.header.control.length_present = 1;
    rec.length = length;
    ZARAVI_FwriteRecord(slot, &rec);
    ZARAVI_Fclose(slot);
    const ModelRun r = run({{path}, "model1.ideal.parms", {"300", "test"}}, dir);
    if (length == 4) {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 1) << length << "\n" << r.err;
    EXPECT_NE(r.err.find("ERROR: trace " + path + " record 5 at byte offset "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(": lwz (image 80640008) moves 4 data bytes, the record gives " + std::to_string(length) +
                         "; the trace is damaged\n"),
              std::string::npos)
        << r.err;
  }
}

// A compressed trace with one byte of its gzip stream changed: the
// decompressor gives damaged bytes before it finds the damage, and the stop
// names the trace as damaged instead of what those bytes seem to hold.
struct DamagedBlock {
  const char* name;
  std::size_t offset;
  char value;
  const char* blame;  // the stop the damaged bytes would give
};

void PrintTo(const DamagedBlock& c, std::ostream* os) { *os << c.name; }

class DamagedCompressedTrace : public testing::TestWithParam<DamagedBlock> {};

TEST_P(DamagedCompressedTrace, IsNamedAsDamaged) {
  const DamagedBlock& c = GetParam();
  const ModelDirectory dir;
  std::string bytes = slurp(fixture::testdata("trace/loop.zt.gz"));
  ASSERT_LT(c.offset, bytes.size());
  bytes[c.offset] = c.value;
  const std::string path = dir.path("damaged.zt.gz");
  write_file(path, bytes);
  const ModelRun r = run({{path}, "model1.ideal.parms", {"3000", "test"}}, dir);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("ERROR: trace " + path + " is damaged or unreadable (its decompressor failed).\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find(c.blame), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, DamagedCompressedTrace,
    testing::Values(DamagedBlock{"an_undefined_instruction", 114, '\x55', "not valid for this architecture"},
                    DamagedBlock{"a_record_that_breaks_the_format", 76, '\x55', "ZARAVI FATAL ERROR"},
                    DamagedBlock{"a_first_record_that_is_no_header", 63, '\x55', "is not a zaravi trace"},
                    DamagedBlock{"a_header_of_a_newer_version", 66, '\x55', "Please upgrade"},
                    DamagedBlock{"a_record_cut_short", 72, '\xff', "PTRACE ERROR"},
                    DamagedBlock{"a_value_before_its_tag", 65, '\x55', "given before its tag was declared"},
                    DamagedBlock{"errors_past_the_decode_limit", 120, '\x00', "exceeded error limit"}),
    [](const testing::TestParamInfo<DamagedBlock>& info) { return std::string(info.param.name); });

// The caching-inhibited forms and the tagged-pointer load with the byte
// counts the ff converter gives them run; one byte more is refused.
TEST(DamagedTrace, TheConvertersLengthsOfCachingInhibitedAndTaggedFormsRun) {
  struct Form {
    const char* name;
    std::uint32_t word;
    std::uint16_t length;
  };
  const Form forms[] = {{"lwzcix", 0x7C642E2A, 4}, {"sthcix", 0x7C642F6A, 2}, {"stwcix", 0x7C642F2A, 4},
                        {"stdcix", 0x7C642FEA, 8}, {"ltptr", 0xE4640011, 16}};
  for (const Form& form : forms)
    for (const std::uint16_t length : {form.length, static_cast<std::uint16_t>(form.length + 1)}) {
      SCOPED_TRACE(std::string(form.name) + " " + std::to_string(length));
      const ModelDirectory dir;
      const std::string path = dir.path("length.zt");
      const ZARAVI_FDESCR slot = trace_of_three_li(path);
      ZARAVI_RECORD rec{};
      rec.header.instruction = form.word;
      rec.header.control.data_address_present = 1;
      rec.data_address = 0x20040;
      rec.header.control.length_present = 1;
      rec.length = length;
      ZARAVI_FwriteRecord(slot, &rec);
      ZARAVI_Fclose(slot);
      const ModelRun r = run({{path}, "model1.ideal.parms", {"300", "test"}}, dir);
      if (length == form.length) {
        EXPECT_EQ(r.status, 0) << r.err;
        continue;
      }
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_NE(r.err.find("moves " + std::to_string(form.length) + " data bytes, the record gives " +
                           std::to_string(length) + "; the trace is damaged\n"),
                std::string::npos)
          << r.err;
    }
}

// --- Output that cannot be written ---------------------------------------------------

TEST(LostOutput, AReportOnAFullDeviceStopsWithItsCause) {
  const ModelDirectory dir;
  fixture::RunControl control;
  control.stdout_file = "/dev/full";
  const ModelRun r = run({{kIntBranch}, "model1.ideal.parms", {"4999", "test"}}, dir, control);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("Error writing standard output: No space left on device. Exiting.\n"), std::string::npos)
      << r.err;
}

TEST(LostOutput, AReportIntoAClosedPipeStopsWithStatusOne) {
  const ModelDirectory dir;
  fixture::RunControl control;
  control.stdout_closed_pipe = true;
  const ModelRun r = run({{kIntBranch}, "model1.ideal.parms", {"4999", "test"}}, dir, control);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("Error writing standard output: "), std::string::npos) << r.err;
}

// The cycles the viewer stream's clock records count, read from its head
// (a zero byte, the id file's length and text) to its end; -1 when the stream
// ends inside a record.
long long stream_cycles(const std::string& bytes) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() < 5) return -1;
  std::size_t at = 5 + (std::size_t{byte(1)} << 24 | std::size_t{byte(2)} << 16 | std::size_t{byte(3)} << 8 | byte(4));
  long long cycles = 0;
  while (at < bytes.size()) {
    const unsigned opcode = byte(at);
    const std::size_t length = 4 * (1 + ((opcode >> 2) & 3));
    if (at + length > bytes.size()) return -1;
    if ((opcode & 0xFC) == 0xF0) cycles += byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    at += length;
  }
  return cycles;
}

// The time on the last line of the text that holds the label before `before`.
double last_time(const std::string& text, const std::string& label, const std::string& before) {
  double time = -1;
  for (const std::string& line : lines_of(text.substr(0, text.find(before)))) {
    const std::size_t at = line.find(label);
    if (at != std::string::npos) time = std::stod(line.substr(line.find("time ", at) + 5));
  }
  return time;
}

// Standard output closed by its reader inside the viewer window (after the
// first progress line in it): the run stops at the next progress line with
// status 1, and the viewer stream holds every cycle up to that stop, its
// last buffer too.
TEST(LostOutput, AReportClosedInsideTheViewerWindowKeepsTheViewerStreamToTheStop) {
  const ModelDirectory dir;
  write_file(dir.path("run.sh"), "cd '" + dir.path("") + "' && '" + kProgram +
                                     "' --WORKLOAD -format zaravi -name '" CORVANE_MODEL_TRACES
                                     "/int_branch_long.zt' --DRIVER -name model model1.ideal.parms 20000 test 1000 "
                                     "2> err.txt | grep -m 1 -q ' completed arch 5'\nexit ${PIPESTATUS[0]}\n");
  const int status = std::system(("bash '" + dir.path("run.sh") + "'").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = slurp(dir.path("err.txt"));
  const std::string lost = "Error writing standard output: ";
  ASSERT_NE(err.find(lost), std::string::npos) << err;
  const double window_start = last_time(err, "Java Scrolling - scroll on arch inst ", lost);
  const double stop = last_time(err, " arch inst ", lost);
  ASSERT_GT(window_start, 0) << err;
  ASSERT_GT(stop, window_start) << err;
  EXPECT_EQ(err.find("scroll off on arch inst"), std::string::npos) << "the stop came after the window";
  EXPECT_EQ(stream_cycles(slurp(dir.path("zel.pipe"))), static_cast<long long>(stop - window_start));
}

TEST(LostOutput, AViewerStreamOnAFullDeviceStopsAtItsFirstFailedWrite) {
  const ModelDirectory dir;
  write_file(dir.path("edited.parms"), run_parameter("Stat", "pipe_name", "1 /dev/full")(slurp(dir.path("model1.ideal.parms"))));
  const ModelRun r = run({{kIntBranch}, "edited.parms", {"4999", "test"}}, dir);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(fixture::count_of(r.err, "Pipe file write error: No space left on device. Exiting.\n"), 1) << r.err;
}

TEST(LostOutput, AViewerStreamWithoutItsIdFileIsRefusedAtStartUp) {
  const ModelDirectory dir;
  std::filesystem::remove(dir.path("zel.id"));
  std::filesystem::remove(dir.path("zel.pipe"));  // left by a run in the data directory the test copies
  const ModelRun r = run({{kIntBranch}, "model1.ideal.parms", {"4999", "test"}}, dir);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("Could not read the pipe-viewer id file zel.id: No such file or directory. Exiting.\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path("zel.pipe")));
}

// --- Signals ---------------------------------------------------------------------------

struct Interrupt {
  const char* name;
  int signal;
  int status;
  bool group;  // to the run's process group, as Ctrl-C in a terminal
};

void PrintTo(const Interrupt& c, std::ostream* os) { *os << c.name; }

class InterruptedRun : public testing::TestWithParam<Interrupt> {};

// The long trace runs for many seconds: the signal comes while it runs, and
// the run ends at the next cycle boundary through its normal end.
TEST_P(InterruptedRun, EndsWithTheReportSoFarAndWholeOutputs) {
  const Interrupt& c = GetParam();
  const ModelDirectory dir;
  write_file(dir.path("edited.parms"), run_parameter("Stat", "cmpl_all", "1")(run_parameter(
                                           "Stat", "write_cmpl_trace", "1")(slurp(dir.path("model1.ideal.parms")))));
  fixture::RunControl control;
  control.signal = c.signal;
  control.signal_group = c.group;
  control.signal_after = "\n trace 0 completed arch ";  // the first progress line
  const ModelRun r =
      run({{CORVANE_MODEL_TRACES "/int_branch_long.zt"}, "edited.parms", {"999800", "test", "10000"}}, dir, control);
  EXPECT_EQ(r.status, c.status) << r.err;
  const std::string line = "INTERRUPTED: Signal " + std::to_string(c.signal) + " received, interrupted at cycle ";
  EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Error closing"), std::string::npos) << r.err;
  // The report so far follows the line on standard output.
  const std::size_t at = r.out.find(line);
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("CPI-----", at), std::string::npos) << r.out.substr(at);
  // The viewer stream was flushed and closed: more than its id header.
  EXPECT_GT(std::filesystem::file_size(dir.path("zel.pipe")), 4096u);
  // The completion trace is a whole compressed file of whole lines.
  const std::string command = "bzip2 -dc " + dir.path("cmpl_trace.bz2");
  std::FILE* in = popen(command.c_str(), "r");
  ASSERT_NE(in, nullptr);
  std::string text;
  for (int ch = std::fgetc(in); ch != EOF; ch = std::fgetc(in)) text.push_back(static_cast<char>(ch));
  ASSERT_EQ(pclose(in), 0) << command;
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n') << text.substr(text.size() > 300 ? text.size() - 300 : 0);
  std::size_t fields = 0;
  for (const std::string& record : lines_of(text)) {
    if (record.empty() || record[0] == '#') continue;
    std::istringstream words(record);
    const std::size_t n = static_cast<std::size_t>(
        std::distance(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()));
    if (fields == 0) fields = n;
    ASSERT_EQ(n, fields) << record;
  }
  EXPECT_GT(fields, 0u);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRun,
                         testing::Values(Interrupt{"interrupt", SIGINT, 130, false},
                                         Interrupt{"terminate", SIGTERM, 143, false},
                                         Interrupt{"hang_up", SIGHUP, 129, false},
                                         Interrupt{"interrupt_to_the_group", SIGINT, 130, true}),
                         [](const testing::TestParamInfo<Interrupt>& info) { return std::string(info.param.name); });

}  // namespace
