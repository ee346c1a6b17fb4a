// The one-thread program on traces whose flushes go through the rename
// repair and the hold windows: each runs to its end with the shipped
// parameter file and with delayed flushing on, completes every instruction of
// the trace, and two runs are byte for byte the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>

#include "tests/fixture/model_run.hpp"

namespace {

using fixture::ModelRun;

struct Trace {
  const char* name;  // of testdata/model
  const char* instructions;
};
// An SPR read behind an outstanding write: a dispatch-hold flush per trip.
constexpr Trace kTraces[] = {{"spr_loop", "254"}, {"mtmsr_loop", "126"}};

using fixture::slurp;

// The shipped one-thread file with delayed flushing switched on, written into
// the run's directory as "delayed1.parms".
void write_delayed_parms(const fixture::ModelDirectory& dir) {
  const std::string off = "\nassign_num delayed_flushing 0\n";
  ASSERT_EQ(fixture::count_of(slurp(dir.path("model1.ideal.parms")), off), 1);
  fixture::write_parms_replacing(dir, "delayed1.parms", {{off, "\nassign_num delayed_flushing 1\n"}});
}

ModelRun run(const Trace& t, const std::string& parms, const fixture::ModelDirectory& dir) {
  return fixture::run_model(fixture::program("corvane.scroll.java"),
                            {{fixture::testdata(std::string("model/") + t.name + ".zt")}, parms, {t.instructions, "test"}},
                            dir);
}

long long completed(const std::string& out) {
  long long n = -1;
  if (const auto line = fixture::find_line(out, "\n arch inst ")) std::sscanf(line->c_str(), " arch inst %lld", &n);
  return n;
}

TEST(FlushRun, TracesWithFlushesRunToTheirEndImmediateAndDelayed) {
  for (const Trace& t : kTraces)
    for (const char* parms : {"model1.ideal.parms", "delayed1.parms"}) {
      SCOPED_TRACE(std::string(t.name) + " " + parms);
      const fixture::ModelDirectory dir;
      write_delayed_parms(dir);
      const ModelRun r = run(t, parms, dir);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(completed(r.out), std::stoll(t.instructions));
    }
}

TEST(FlushRun, TwoRunsAreByteForByteTheSame) {
  for (const Trace& t : kTraces)
    for (const char* parms : {"model1.ideal.parms", "delayed1.parms"}) {
      SCOPED_TRACE(std::string(t.name) + " " + parms);
      ModelRun runs[2];
      for (ModelRun& r : runs) {
        const fixture::ModelDirectory dir;
        write_delayed_parms(dir);
        r = run(t, parms, dir);
      }
      EXPECT_EQ(runs[0].status, 0);
      EXPECT_EQ(runs[1].status, runs[0].status);
      EXPECT_EQ(runs[1].out, runs[0].out);
      EXPECT_EQ(runs[1].err, runs[0].err);
    }
}

}  // namespace
