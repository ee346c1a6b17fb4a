// The completion trace over misaligned loads that decode splits in two passes:
// indexed vector loads (lvrx, lvlxl across a 32-byte line) and string loads
// (lswi) whose first record is misaligned. The first pass splits the record
// into two pieces and their merge in a group of its own; the second pass, on
// each of the instruction's records, has only a no-op that the four-thread
// build alone spawns. The instruction's record, and the freeing of its slot in
// the trace's ring, has to come from its last operation that runs; on one, two
// and eight threads no operation wrote it, and 600 instructions on decode
// found the slot taken and stopped the run. Under the trace the pieces of a
// split load carry 9 of 10 in expand_seq, the trace's mark that no piece is its
// instruction's last, and the completion table took that for the first
// piece's place in its instruction: on four threads a store-conditional's
// flush of the counted lswx after it (sync_stwcx_string_page) went back 8
// records from the load's instruction, into instructions that had completed,
// which ran and were traced again (with the ideal caches, thread 3's
// instructions 3 to 6 after its instruction 6). An update-form load (lfdu)
// splits its first record so, and its second record, the address add, spawns
// nothing in the second pass: no operation wrote the instruction's record.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

struct Case {
  const char* program;
  int threads;
  const char* trace;
  const char* parms;   // the parameter file after the thread count
  std::size_t beyond;  // the instruction at which the run stopped, or the last before the rerun
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << ' ' << c.trace; }

class SplitLoadTrace : public testing::TestWithParam<Case> {};

TEST_P(SplitLoadTrace, EveryInstructionOfEveryThreadIsTracedOnceInOrder) {
  const Case& c = GetParam();
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "traced.parms", programs::kTraceEveryInstruction,
                            "model" + std::to_string(c.threads) + c.parms);
  const fixture::ModelRun r = fixture::run_model(
      fixture::program(c.program),
      {std::vector<std::string>(c.threads, std::string(CORVANE_MODEL_TRACES "/") + c.trace), "traced.parms",
       {"999999", "test"}},
      dir);
  fixture::expect_clean_end(r, {"CMPL_BUFFER not free", "in it spot"});

  const std::vector<std::size_t> traced = programs::traced_in_order(dir.path("cmpl_trace.bz2"), c.threads);
  for (int t = 0; t < c.threads; ++t) EXPECT_GT(traced[t], c.beyond) << "thread " << t;
}

// reservations_page_end: 840 instructions with split vector loads;
// drain_mix8_1 with the finite caches: a string load of several records
// (lswi) whose first record is misaligned, at instruction 47;
// sync_stwcx_string_page: a sync, an stdcx., a counted lswx across a page and
// a tlbie, eight passes; update_load_split: lfdu across a 32-byte line and
// a 4 KB page, the first of them at instruction 2.
INSTANTIATE_TEST_SUITE_P(
    Programs, SplitLoadTrace,
    testing::Values(Case{"corvane.scroll.java", 1, "reservations_page_end.zt", ".ideal.parms", 613},
                    Case{"corvane.smt", 2, "reservations_page_end.zt", ".ideal.parms", 613},
                    Case{"corvane.smt4", 4, "reservations_page_end.zt", ".ideal.parms", 613},
                    Case{"corvane.scroll.java", 1, "drain_mix8_1.zt", ".parms", 647},
                    Case{"corvane.smt", 2, "drain_mix8_1.zt", ".parms", 647},
                    Case{"corvane.smt4", 4, "drain_mix8_1.zt", ".parms", 647},
                    Case{"corvane.smt8", 8, "drain_mix8_1.zt", ".parms", 647},
                    Case{"corvane.scroll.java", 1, "sync_stwcx_string_page.zt", ".ideal.parms", 6},
                    Case{"corvane.smt", 2, "sync_stwcx_string_page.zt", ".ideal.parms", 6},
                    Case{"corvane.smt4", 4, "sync_stwcx_string_page.zt", ".ideal.parms", 6},
                    Case{"corvane.smt4", 4, "sync_stwcx_string_page.zt", ".parms", 6},
                    Case{"corvane.smt8", 8, "sync_stwcx_string_page.zt", ".ideal.parms", 6},
                    Case{"corvane.scroll.java", 1, "update_load_split.zt", ".parms", 602},
                    Case{"corvane.smt", 2, "update_load_split.zt", ".ideal.parms", 615},
                    Case{"corvane.smt4", 4, "update_load_split.zt", ".parms", 602},
                    Case{"corvane.smt8", 8, "update_load_split.zt", ".ideal.parms", 615}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string trace = info.param.trace;
      return "threads_" + std::to_string(info.param.threads) + "_" + trace.substr(0, trace.find('.')) +
             (std::string(info.param.parms) == ".parms" ? "_finite" : "_ideal");
    });

}  // namespace
