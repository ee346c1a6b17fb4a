// The debug dumps of the rename and register-cache state on a small prepared
// state: their texts against golden files, the per-pool gates of the group
// dump, the free test at its boundary, the full dumps as their parts in order,
// the empty register cache, the calling record left as it was, the runtime
// error of a bad way and the dump after a dispatch mapping error.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/mapper/rename/rails.hpp"
#include "tests/model/mapper/rename/rename_fixture.hpp"

namespace rename_test {
namespace {

namespace mm = model::methods::mapper;
namespace rn = model::rename;

constexpr int kGroups = kThreads == 1 ? 1 : 2;
constexpr int kDumpedThreads = kThreads == 1 ? 2 : kThreads;

std::string golden(const std::string& name) {
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/testdata/model/mapper/rename/" + name);
  EXPECT_TRUE(in.good()) << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int count_of(const std::string& text, const std::string& needle) {
  int n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// The block titles of a dump, in order.
std::vector<std::string> blocks_of(const std::string& text) {
  std::vector<std::string> titles;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("+----- ")) titles.push_back(line.substr(7, line.find(' ', 7) - 7));
  return titles;
}

// Stages the first three entries of a rail's range in its Select, Hold and
// Buffer.
template <class Rail, class Pool>
void stage_three(Rail& q, Pool& pool) {
  q.s_index = q.begin_index;
  q.h_index = q.begin_index + 1;
  q.b_index = q.begin_index + 2;
  for (std::int64_t i = q.begin_index; i < q.begin_index + 3 && i < static_cast<std::int64_t>(std::size(pool)); ++i)
    pool[i].staged = 1;
}

class DumpTest : public RenameTest {
 protected:
  void SetUp() override {
    RenameTest::SetUp();
    run_cycles(5);  // the first dump runs in cycle 5
    prepare();
  }

  // Every pool cut into its rails, a few staged places, values and maps.
  void prepare() {
    model::mapper& m = *map_;
    for (int h = 0; h < kGroups; ++h) {
      rn::cut_rails_marking_quads(m.gpr[h], m.gpr_rename[h]);
      rn::cut_rails_marking_quads(m.fpr[h], m.fpr_rename[h]);
      stage_three(m.gpr[h][h], m.gpr_rename[h]);
      stage_three(m.fpr[h][0], m.fpr_rename[h]);
    }
    rn::cut_rails(m.cr, rn::kCrCut, std::size(m.cr_rename));
    rn::cut_rails(m.xer, rn::kXerCut, std::size(m.xer_rename));
    rn::cut_rails(m.lkct, rn::kLkctCut, std::size(m.lkct_rename));
    rn::cut_rails(m.umapper_buffer, rn::kUmapperCut, std::size(m.umapper));
    stage_three(m.cr[1], m.cr_rename);
    stage_three(m.xer[2], m.xer_rename);
    stage_three(m.lkct[3], m.lkct_rename);
    stage_three(m.umapper_buffer[0], m.umapper);
    m.umapper[std::size(m.umapper) - 1].iid = 9;  // taken
    m.rot_umap = 1;
    m.wrap_umap = 1;
    m.gpr_swap_rtag[0].index = 40;
    m.slot_grup[5].index = 9;  // no rail of the group: shown empty

    model::Rename_entry_tag& gpr = m.gpr_rename[0][12];
    hold_value(gpr, 4, 0, 77);
    gpr.written = 88;
    gpr.ready_time = 3;
    gpr.not_in_amc = 1;
    m.gpr_rename[0][13].ready_time = 6;  // not free in the first dump (cycle 5)
    m.gpr_arch[0][4].index = 12;
    m.gpr_arch[0][3].index = 100000;
    cache(m.amc_gpr[0][3][1], 3, 0, 4);
    m.amc_gpr[0][3][1].index = 17;
    model::Rename_entry_tag& sar = m.gpr_sar[1][6];
    hold_value(sar, 6, 1, 55);
    sar.new_index = 2;
    sar.new_index_id = 501;
    sar.new_index_time = 4;

    model::Rename_entry_tag& fpr = m.fpr_rename[kGroups - 1][20];
    hold_value(fpr, 40, 1, 66);
    m.fpr_arch[1][40].index = 20;
    cache(m.amc_fpr[kGroups - 1][8][0], 40, 1, 2);
    m.amc_fpr[kGroups - 1][8][0].trace_grup_amc = 1;
    hold_value(m.fpr_sar[0][63], 63, 0, 5);
    hold_value(m.fpscr_rename[2], 0, 1, 91);
  }

  // Runs a bb dump of a thread group in the next cycle; what it printed.
  std::string group_dump(model::MethodId id, std::int64_t group) {
    model::bb* record = new_record<model::bb>();
    record->trace_grup = group;
    testing::internal::CaptureStderr();
    T_inject(record, map_, model::method_fn(id), 1.0);
    run_cycles(1);
    return testing::internal::GetCapturedStderr();
  }

  // Sub-calls an op-level dump on an op in the next cycle; what it printed.
  std::string op_dump(model::MethodId id, std::int64_t thread = 1, std::int64_t group = 1) {
    testing::internal::CaptureStderr();
    call_on(new_op(thread, group), id);
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(DumpTest, TheRenameStateDumpsMatchTheirGoldenTexts) {
  stat_->rename_debug = 31;
  stat_->umapper_debug = 4;
  const std::string text = group_dump(mm::print_rename_states_bb, 0) + group_dump(mm::print_rename_states_bb, 1) +
                           op_dump(mm::print_rename_states_i_inst);
  EXPECT_EQ(text, golden("rename_states_t" + std::to_string(kThreads) + ".txt"));
}

TEST_F(DumpTest, TheFullDumpsAndTheSmallDumpsMatchTheirGoldenTexts) {
  if (kThreads != 2) GTEST_SKIP() << "the two-thread build's texts; the others are checked by their parts";
  stat_->mail[0].iid = 7;
  stat_->mail[0].trace_ml = 1;
  stat_->mail[0].go = 1;
  stat_->mail[0].go_time = 4;
  stat_->mail[0].message = 3;
  stat_->mail[599].iid = 8;
  stat_->mail[600].iid = 9;  // beyond the live mailboxes
  // Free: 5, and 27 from its ready cycle on; 26 only in the next cycle.
  for (int k = 0; k < static_cast<int>(std::size(map_->xer_rename)); ++k)
    map_->xer_rename[k].valid = k != 5 && k != 26 && k != 27;
  map_->xer_rename[27].arch_reg = 2;
  map_->xer_rename[27].wid = 12;
  map_->xer_rename[26].ready_time = 9;
  map_->xer_rename[27].ready_time = 8;
  EXPECT_EQ(op_dump(mm::print_gpr_all_inst), golden("gpr_all_t2.txt"));
  EXPECT_EQ(op_dump(mm::print_fpr_all_inst), golden("fpr_all_t2.txt"));
  EXPECT_EQ(op_dump(mm::print_fpscr_rename_inst) + group_dump(mm::print_xer_rename_free_bb, 0) +
                op_dump(mm::print_mailbox_inst),
            golden("small_dumps_t2.txt"));
}

// With only umapper_debug above 3, the group-1 call prints the title alone.
struct Gates {
  std::int64_t rename_debug, umapper_debug;
  std::vector<std::string> group0, group1;
};

class GroupDumpGates : public DumpTest, public testing::WithParamInterface<Gates> {};

TEST_P(GroupDumpGates, EachPoolPrintsUnderItsOwnGate) {
  stat_->rename_debug = GetParam().rename_debug;
  stat_->umapper_debug = GetParam().umapper_debug;
  const std::string g0 = group_dump(mm::print_rename_states_bb, 0);
  const std::string g1 = group_dump(mm::print_rename_states_bb, 1);
  EXPECT_EQ(blocks_of(g0), GetParam().group0);
  EXPECT_EQ(blocks_of(g1), GetParam().group1);
  EXPECT_EQ(count_of(g0 + g1, " ----- REMANE STATES trace_grup "), 2);
  if (GetParam().group1.empty()) EXPECT_EQ(g1, " ----- REMANE STATES trace_grup 1 at          6\n\n");
}

INSTANTIATE_TEST_SUITE_P(
    Levels, GroupDumpGates,
    testing::Values(Gates{0, 4, {"UMAPPER"}, {}}, Gates{0, 3, {}, {}}, Gates{1, 3, {"GPR"}, {"GPR"}},
                    Gates{31, 0, {"GPR", "LKCT", "cr", "FPR", "XER"}, {"GPR", "FPR", "XER"}},
                    Gates{31, 4, {"UMAPPER", "GPR", "LKCT", "cr", "FPR", "XER"}, {"GPR", "FPR", "XER"}},
                    Gates{24, 0, {"LKCT", "cr"}, {}}));

// An entry whose ready_time is the next cycle is not free in this cycle.
struct FreeCase {
  std::int64_t ready_in;  // cycles after the dump's
  int free;
};

class FreeBoundary : public DumpTest, public testing::WithParamInterface<FreeCase> {};

TEST_P(FreeBoundary, AnEntryCountsFromItsReadyCycleOn) {
  for (auto& e : map_->gpr_rename[0]) e.valid = 1;
  model::Rename_entry_tag& e = map_->gpr_rename[0][map_->gpr[0][1].begin_index + 5];
  e.valid = 0;
  e.staged = 0;
  e.ready_time = next_cycle() + GetParam().ready_in;
  stat_->rename_debug = 1;
  EXPECT_NE(group_dump(mm::print_rename_states_bb, 0).find("GPR_FREE " + std::to_string(GetParam().free) + " "),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cycles, FreeBoundary, testing::Values(FreeCase{0, 1}, FreeCase{1, 0}, FreeCase{-1, 1}));

TEST_F(DumpTest, AFullDumpIsItsPartsInOrderForEveryGroupAndThread) {
  for (const bool gpr : {true, false}) {
    SCOPED_TRACE(gpr ? "GPR" : "FPR");
    // In one cycle: each part as an agent of its own on an op of its group
    // or thread, in the full dump's order, then the full dump.
    const auto part = [this](model::MethodId id, std::int64_t thread, std::int64_t group) {
      T_inject(new_op(thread, group), map_, model::method_fn(id), 1.0);
    };
    part(gpr ? mm::print_gpr_amc_inst : mm::print_fpr_amc_inst, 1, 1);
    for (int g = 0; g < 2; ++g) part(gpr ? mm::print_gpr_rename_inst : mm::print_fpr_rename_inst, 1, g);
    for (int t = 0; t < kDumpedThreads; ++t) part(gpr ? mm::print_gpr_arch_inst : mm::print_fpr_arch_inst, t, 1);
    part(gpr ? mm::print_gpr_sar_inst : mm::print_fpr_sar_inst, 1, 1);
    part(gpr ? mm::print_gpr_all_inst : mm::print_fpr_all_inst, 1, 1);
    testing::internal::CaptureStderr();
    run_cycles(1);
    const std::string both = testing::internal::GetCapturedStderr();
    const std::string whole = both.substr(both.size() / 2);
    EXPECT_EQ(both.substr(0, both.size() / 2), whole);
    EXPECT_EQ(count_of(whole, gpr ? " gpr_sar[" : " fpr_sar["), kDumpedThreads * (gpr ? 37 : 64));
    EXPECT_EQ(count_of(whole, gpr ? "GPR ARCH trace " : "FPR ARCH trace "), kDumpedThreads);
    EXPECT_EQ(count_of(whole, gpr ? "gprs trace_grup " : "fprs trace_grup "), 2);
  }
}

TEST_F(DumpTest, AnEmptyRegisterCachePrintsSixtyFourEmptyWaysPerGroupAndOneSeparatorBetween) {
  for (auto& group : map_->amc_gpr)
    for (auto& row : group)
      for (auto& way : row) way.valid = 0;
  const std::string text = op_dump(mm::print_gpr_amc_inst);
  EXPECT_EQ(count_of(text, " - EMPTY\n"), 64 * kGroups);
  EXPECT_EQ(count_of(text, "+-----------------------\n"), kGroups - 1);
  EXPECT_TRUE(text.starts_with("\n+--- GPR AMC STATE at 5.000000 ---\n| amc_gpr[0][ 0][0] - EMPTY\n"));
  EXPECT_TRUE(text.ends_with("| amc_gpr[" + std::to_string(kGroups - 1) +
                             "][31][1] - EMPTY\n+--- GPR AMC STATE at 5.000000 ---\n\n"));
}

struct Dump {
  model::MethodId id;
  bool group_agent;  // runs on the rename agent's bb record
};

class RecordKept : public DumpTest, public testing::WithParamInterface<Dump> {};

// Every word of the record as bytes.
template <class Record>
std::vector<char> words_of(const Record* r) {
  const char* p = reinterpret_cast<const char*>(r);
  return {p, p + sizeof(Record)};
}

TEST_P(RecordKept, TheCallingRecordIsTheSameAfterTheDump) {
  stat_->rename_debug = 31;
  stat_->umapper_debug = 4;
  testing::internal::CaptureStderr();
  if (GetParam().group_agent) {
    model::bb* record = new_record<model::bb>();
    record->trace_grup = 1;
    record->x = 3;
    const std::vector<char> before = words_of(record);
    T_inject(record, map_, model::method_fn(GetParam().id), 1.0);
    run_cycles(1);
    EXPECT_EQ(words_of(record), before);
  } else {
    model::inst* op = new_op(1, 1, 321);
    op->trace_grup_vsx = 0;
    op->w = 7;
    op->y = 1;
    const std::vector<char> before = words_of(op);
    call_on(op, GetParam().id);
    EXPECT_EQ(words_of(op), before);
  }
  EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Dumps, RecordKept,
                         testing::Values(Dump{mm::print_rename_states_bb, true},
                                         Dump{mm::print_xer_rename_free_bb, true},
                                         Dump{mm::print_rename_states_i_inst, false},
                                         Dump{mm::print_gpr_rename_inst, false}, Dump{mm::print_fpr_rename_inst, false},
                                         Dump{mm::print_fpscr_rename_inst, false}, Dump{mm::print_gpr_arch_inst, false},
                                         Dump{mm::print_fpr_arch_inst, false}, Dump{mm::print_gpr_amc_inst, false},
                                         Dump{mm::print_fpr_amc_inst, false}, Dump{mm::print_gpr_sar_inst, false},
                                         Dump{mm::print_fpr_sar_inst, false}, Dump{mm::print_gpr_all_inst, false},
                                         Dump{mm::print_fpr_all_inst, false}, Dump{mm::print_mailbox_inst, false}));

TEST_F(DumpTest, AWayThatIsNeitherValidNorEmptyStopsTheDumpAtItsModelLine) {
  map_->amc_gpr[0][1][0].valid = 2;
  call_next_cycle(new_op(0, 0), mm::print_gpr_amc_inst);
  EXPECT_EXIT(run_until_stop(next_cycle()), testing::ExitedWithCode(1),
              "\\| amc_gpr\\[0\\]\\[ 0\\]\\[1\\] - EMPTY\n(.*\n)*.*RUNTIME_CODE_ERROR\\) code 15 at line 100953");
  restart();
  map_->amc_fpr[0][0][1].valid = 2;
  call_next_cycle(new_op(0, 0), mm::print_fpr_amc_inst);
  EXPECT_EXIT(run_until_stop(next_cycle()), testing::ExitedWithCode(1), "code 15 at line 101080");
}

TEST_F(DumpTest, AGprMapNamingAnotherRegistersEntryPrintsItsLineThenTheFullGprDump) {
  map_->gpr_arch[0][5].index = 3;
  hold_value(map_->gpr_rename[0][3], 6, 0, 40);
  model::inst* op = new_op(0, 0, 50);
  op->reg = 5;
  op->j = 0;
  call_next_cycle(op, mm::setup_read_dependency_inst);
  EXPECT_EXIT(run_until_stop(next_cycle()), testing::ExitedWithCode(1),
              "ERROR: setup_read arch gpr reg id 50 trace 0 reg 5 XXX\\[3\\] but arch_reg 6 time 5.000000 \n\n"
              "\\+--- GPR AMC STATE at 5.000000 ---\n(.*\n)*gprs trace_grup 1 at 5.000000\n(.*\n)*"
              "gpr_sar state at 5.000000\n");
}

}  // namespace
}  // namespace rename_test
