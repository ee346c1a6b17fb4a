// Reload tables that leave part of a line unsent or unannounced: the
// one-thread program refuses each at its first use, naming it; the same
// program with the checks taken out runs into each table's fault, a thread
// that completes nothing more (its loads, or its fetch, wait for ever for the
// part of the line that never comes) until the hang check ends the run, or
// a booking that outlives its read stops it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

struct Setting {
  const char* name;
  std::vector<std::pair<const char*, const char*>> lines;  // a shipped line's pattern and its new value
  const char* refusal;
  const char* trace = "sort-search-10k.zt";  // a trace that meets the fault
  // The hang report's line on what waits: by default the load that waits for
  // the rest of its line.
  const char* oldest =
      "OLDEST of THREAD 0: operation id [0-9]+ image [0-9A-F]+ \\(dispatched at [0-9]+, issued at [0-9]+, a "
      "data-cache miss in LMQ entry [0-9]+\\) waits in .*fx_unit::load_wants_coming_inst";
  const char* limit = "10000";
  const char* added = "";  // lines of the nest's structure the shipped file does not have
};

void PrintTo(const Setting& s, std::ostream* os) { *os << s.name; }

// The shipped finite one-thread file with the setting, as "edited.parms".
void write_setting(const fixture::ModelDirectory& dir, const Setting& s) {
  std::string text = fixture::slurp(dir.path("model1.parms"));
  for (const auto& [pattern, value] : s.lines) {
    const std::regex line(std::string("(assign_num ") + pattern + ") \\S+");
    ASSERT_TRUE(std::regex_search(text, line)) << pattern;
    text = std::regex_replace(text, line, std::string("$1 ") + value);
  }
  const std::string nest = "structure NEWG Gps\n";
  const std::size_t at = text.find(nest);
  ASSERT_NE(at, std::string::npos);
  text.insert(at + nest.size(), s.added);
  std::ofstream(dir.path("edited.parms"), std::ios::binary) << text;
}

fixture::ModelRun run(const std::string& program, const Setting& s) {
  const fixture::ModelDirectory dir;
  write_setting(dir, s);
  return fixture::run_model(program, {{fixture::program_trace(s.trace)}, "edited.parms", {s.limit, "test"}}, dir);
}

// The program refuses the setting, naming it; the program without the checks
// takes it and stops with status 1 on its fault: that run, for its message.
fixture::ModelRun expect_refused_and_stopped_without_the_check(const Setting& s) {
  const fixture::ModelRun refused = run(fixture::program("corvane.scroll.java"), s);
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err, testing::HasSubstr(s.refusal));

  fixture::ModelRun unchecked = run(GUARDS_OFF_PROGRAM, s);
  EXPECT_EQ(unchecked.status, 1);
  EXPECT_THAT(unchecked.err, testing::Not(testing::HasSubstr(s.refusal)));
  return unchecked;
}

class ReloadTable : public testing::TestWithParam<Setting> {};

TEST_P(ReloadTable, IsRefusedAtItsFirstUseAndHangsTheThreadWithoutTheCheck) {
  const Setting& s = GetParam();
  const fixture::ModelRun unchecked = expect_refused_and_stopped_without_the_check(s);
  EXPECT_THAT(unchecked.err, testing::HasSubstr("THREAD 0 is HUNG: "));
  EXPECT_THAT(unchecked.err, testing::ContainsRegex(s.oldest));
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ReloadTable,
    testing::Values(
        Setting{"l15_order_all_zero",
                {{"L15_reload_opt\\[\\d\\]\\[\\d\\]\\.num", "0"}},
                "ERROR: L15_reload_opt row 0 (0 0 0 0) leaves half 1 of the line undelivered\n"},
        // Both halves carried, but an instruction line's back-to-back beats
        // write sectors 1 and 3 twice: the fetch waits for sector 0.
        Setting{"l15_order_instruction_sectors_twice",
                {{"L15_reload_opt\\[0\\]\\[0\\]\\.num", "1"}},
                "ERROR: L15_reload_opt row 0 (1 1 2 3) leaves sectors 0 and 2 of a back-to-back instruction return "
                "unwritten\n",
                "strings.zt",
                "OLDEST of THREAD 0: no operation after id [0-9]+ has an agent: they are all still in fetch"},
        Setting{"l2_beat_in_the_reads_cycle",
                {{"reload_bus_req\\[0\\]\\.use", "1"},
                 {"reload_bus_req\\[1\\]\\.use", "0"},
                 {"reload_bus_req\\[2\\]\\.use", "1"},
                 {"reload_bus_req\\[3\\]\\.use", "9"}},
                "ERROR: reload_bus_req[0].use is 1, a beat in the read's own cycle, which the return path has "
                "already passed; the first beat is entry 1 or later\n"},
        Setting{"l2_order_one_half_twice",
                {{"L2_reload_opt3\\[0\\]\\[0\\]\\.num", "0"},
                 {"L2_reload_opt3\\[0\\]\\[1\\]\\.num", "2"},
                 {"L2_reload_opt3\\[0\\]\\[2\\]\\.num", "1"},
                 {"L2_reload_opt3\\[0\\]\\[3\\]\\.num", "3"}},
                "ERROR: L2_reload_opt3 row 0 sends sectors 2 and 3 in beats 1 and 3, one 64-byte half of the line "
                "twice and the other never\n"},
        // Beats 48 and 52 cycles after the read, their data records held 52
        // and 56 cycles in the reload bus's 50-cycle rings: a read 50 cycles
        // later books the same slots.
        Setting{.name = "l2_beat_held_past_the_rings",
                .lines = {{"reload_bus_req\\[1\\]\\.use", "0"},
                          {"reload_bus_req\\[3\\]\\.use", "0"},
                          {"reload_bus_req\\[4\\]\\.use", "0"}},
                .refusal = "ERROR: reload_bus_req[24].use is 1, held 52 cycles after the read in the reload bus's "
                           "50-cycle rings, where a read 50 cycles later overwrites it; a beat is entry 22 or "
                           "earlier, a booking without one entry 24 or earlier\n",
                .trace = "matrix-fp.zt",
                // The oldest to wait is a move to the count register, whose
                // source register is never written.
                .oldest = "OLDEST of THREAD 0: operation id [0-9]+ image 7D0903A6 \\(dispatched at [0-9]+, issued at "
                          "[0-9]+\\) waits in .*br_unit::cr_inst",
                .added = "assign_num reload_bus_req[24].use 1\nassign_num reload_bus_req[26].use 1\n"
                         "assign_num reload_bus_req[27].use 9\n"}),
    [](const testing::TestParamInfo<Setting>& info) { return std::string(info.param.name); });

// A booking (2) 48 cycles after the read, long after the data record of its
// last beat (10 cycles): at its cycle the read's L1.5 machine has ended, and
// the slot still names the core queue of an earlier beat.
TEST(ReloadBooking, PastTheLastDataRecordIsRefusedAndStopsTheRunWithoutTheCheck) {
  const Setting s{.name = "l2_booking_after_the_last_data_record",
                  .lines = {{"reload_bus_req\\[4\\]\\.use", "0"}},
                  .refusal = "ERROR: reload_bus_req[24].use is 2, a booking 48 cycles after the read, past the data "
                             "record of its last beat (entry 3) 10 cycles after the read; the read's L1.5 machine may "
                             "have ended by then, and the return path would stop the run finding none; a booking is "
                             "entry 5 or earlier\n",
                  .trace = "lz-10k.zt",
                  .added = "assign_num reload_bus_req[24].use 2\nassign_num reload_bus_req[25].use 9\n"};
  const fixture::ModelRun unchecked = expect_refused_and_stopped_without_the_check(s);
  EXPECT_THAT(unchecked.err, testing::ContainsRegex(" 8rc disappeared id [0-9]+ t [0-9.]+ "));
}

}  // namespace
