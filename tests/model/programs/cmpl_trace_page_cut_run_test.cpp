// The completion trace over a store that crosses its page: decode cuts the
// store at the page, and the cut piece of its last operation still has to
// write the instruction's record and free its slot of the trace's ring. The
// strings program's stw of instruction 54641 crosses a page; its slot stayed
// held, and 600 instructions on decode found the slot taken and stopped the
// run. Every thread runs its own copy of the trace, the furthest past that
// point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

constexpr std::size_t kPageStore = 54641;           // arch_id of the page-crossing stw
constexpr std::uint32_t kPageStoreImage = 0x90c30000;  // stw r6,0(r3)
constexpr std::size_t kPerThread = 56000;           // past the slot's next claim, 600 on

struct Program {
  const char* name;
  int threads;
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

class PageCutStore : public testing::TestWithParam<Program> {};

TEST_P(PageCutStore, EveryInstructionOfEveryThreadIsTracedOnceInOrder) {
  const Program& p = GetParam();
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "traced.parms", programs::kTraceEveryInstruction,
                            "model" + std::to_string(p.threads) + ".ideal.parms");
  const std::string limit = std::to_string(kPerThread * p.threads);
  const fixture::ModelRun r = fixture::run_model(
      fixture::program(p.name),
      {std::vector<std::string>(p.threads, fixture::program_trace("strings.zt")), "traced.parms", {limit, "test"}},
      dir);
  fixture::expect_clean_end(r, {"CMPL_BUFFER not free", "in it spot"}, " trace ended on max inst " + limit);

  const std::vector<std::size_t> traced =
      programs::traced_in_order(dir.path("cmpl_trace.bz2"), p.threads, [](const programs::CmplRecord& rec) {
        if (rec.arch_id == kPageStore) EXPECT_EQ(rec.image, kPageStoreImage);
      });
  for (int t = 0; t < p.threads; ++t) EXPECT_GT(traced[t], 0U) << "thread " << t;
  EXPECT_GT(*std::max_element(traced.begin(), traced.end()), kPageStore + 600) << "no thread reached the claim";
}

INSTANTIATE_TEST_SUITE_P(Programs, PageCutStore,
                         testing::Values(Program{"corvane.scroll.java", 1}, Program{"corvane.smt", 2},
                                         Program{"corvane.smt4", 4}),
                         [](const testing::TestParamInfo<Program>& info) {
                           return "threads_" + std::to_string(info.param.threads);
                         });

}  // namespace
