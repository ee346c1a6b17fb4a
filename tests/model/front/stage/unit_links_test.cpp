// The start-up check of the links between units on the build's shipped
// parameter files: each link their "assign_ptr" lines set, left unset in
// turn, is named as the link not set, unless nothing follows it; a link to a
// unit of another type is named with both types.
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/front/stage/unit_links.hpp"
#include "tests/fixture/model_unit.hpp"
#include "tests/fixture/text_lines.hpp"

namespace {

using fixture::joined;
using fixture::lines_of;

// Links the shipped files set that no part of the model reads (the end-to-end
// run with all of them left out: tests/model/programs/unit_links_run_test.cpp).
const std::set<std::string> kNeverRead = {"fxu2", "fxu3", "fxu4", "fpu1", "fpu2"};
// The slice model's L2 gets its statistics link from the fetch unit at start-up.
const std::set<std::string> kSetAtStart = {"L2S.stat"};

class UnitLinks : public fixture::ModelUnitTest {
 protected:
  static std::string shipped(const char* setup) {
    std::ifstream in(std::string(CORVANE_DATA_DIR) + "/model" + std::to_string(CORVANE_THREADS) + setup + ".parms");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The pointer an "assign_ptr" line of the file read sets.
  static FatPtr* pointer(const std::string& owner, const std::string& path) {
    void* address = nullptr;
    std::int64_t info = 0;
    std::int32_t kind = 0;
    void* unit = lookup_Tvar(owner.c_str());
    if (!unit || !lookup_var_addr(header_of(unit), path.c_str(), &address, &info, &kind) || kind != 7) return nullptr;
    return static_cast<FatPtr*>(address);
  }
};

// Each link is cleared in turn in the file as read, as if its line were left
// out (nothing else sets it), and put back.
TEST_F(UnitLinks, EveryLinkLeftOutIsNamedUnlessNothingFollowsIt) {
  for (const char* setup : {"", ".ideal"}) {
    const std::vector<std::string> lines = lines_of(shipped(setup));
    read_parm_text(joined(lines));
    EXPECT_EQ(model::stage::first_bad_unit_link(), "") << "model" << CORVANE_THREADS << setup;
    int checked = 0;
    for (const std::string& line : lines) {
      std::istringstream words(line);
      std::string keyword, owner, path;
      if (!(words >> keyword >> owner >> path) || keyword != "assign_ptr") continue;
      if (kNeverRead.count(path) || kSetAtStart.count(owner + "." + path)) continue;
      FatPtr* link = pointer(owner, path);
      ASSERT_NE(link, nullptr) << line;
      const FatPtr kept = *link;
      *link = {};
      const std::string problem = model::stage::first_bad_unit_link();
      *link = kept;
      EXPECT_EQ(problem.rfind(owner + "." + path + " is not set (a", 0), 0u)
          << "model" << CORVANE_THREADS << setup << ": " << line << " left out: \"" << problem << "\"";
      ++checked;
    }
    EXPECT_GT(checked, 0) << "model" << CORVANE_THREADS << setup;
  }
}

TEST_F(UnitLinks, ALinkToAUnitOfAnotherTypeNamesBothTypes) {
  const struct {
    const char* line;
    const char* by;
    const char* problem;
  } cases[] = {
      {"assign_ptr FXU1 gps CORE", "assign_ptr FXU1 gps MAP",
       "FXU1.gps points at MAP, a Mapper instance (a Core instance is needed)"},
      {"assign_ptr MAP cluster[1].fpu FPU1", "assign_ptr MAP cluster[1].fpu FXU1",
       "MAP.cluster[1].fpu points at FXU1, a Fx_unit instance (a Fp_unit instance is needed)"},
      {"assign_ptr L2C stat OUT", "assign_ptr L2C stat L1D",
       "L2C.stat points at L1D, a L1DCache instance (a Stat instance is needed)"},
  };
  std::vector<std::string> lines = lines_of(shipped(""));
  for (const auto& c : cases) {
    std::vector<std::string> edited = lines;
    for (std::string& l : edited)
      if (l == c.line) l = c.by;
    read_parm_text(joined(edited));
    EXPECT_EQ(model::stage::first_bad_unit_link(), c.problem) << c.by;
  }
}

// A per-thread link to a fetch unit leads to the unit of its thread, by the
// unit's trace_if (the file gives each unit its number); the one-thread build
// takes no other number than 0.
TEST_F(UnitLinks, APerThreadFetchUnitLinkLeadsToTheUnitOfItsThread) {
  if (CORVANE_THREADS == 1) GTEST_SKIP() << "one fetch unit, trace_if 0 only";
  const struct {
    const char* line;
    const char* by;
    const char* problem;
  } cases[] = {
      {"assign_num trace_if 1", "assign_num trace_if 0",
       "MAP.traces[1].ifu points at IFU1, whose trace_if is 0 (the fetch unit of thread 1 is needed)"},
      {"assign_num trace_if 0", "assign_num trace_if 1",
       "MAP.traces[0].ifu points at IFU, whose trace_if is 1 (the fetch unit of thread 0 is needed)"},
      {"assign_ptr MAP traces[0].ifu IFU", "assign_ptr MAP traces[0].ifu IFU1",
       "MAP.traces[0].ifu points at IFU1, whose trace_if is 1 (the fetch unit of thread 0 is needed)"},
  };
  std::vector<std::string> lines = lines_of(shipped(""));
  for (const auto& c : cases) {
    std::vector<std::string> edited = lines;
    for (std::string& l : edited)
      if (l == c.line) {
        l = c.by;
        break;
      }
    read_parm_text(joined(edited));
    EXPECT_EQ(model::stage::first_bad_unit_link(), c.problem) << c.by;
  }
}

// A second "structure" line of a name: the earlier unit is checked where a
// link set before that line still leads to it, and left alone where none does.
TEST_F(UnitLinks, AnEarlierUnitOfANameIsCheckedWhereALinkStillReachesIt) {
  const struct {
    const char* before;  // the line the second "structure FXU0 Fx_unit" goes before
    const char* problem;
  } cases[] = {
      {"assign_ptr FXU0 cmpl MAP", "an earlier FXU0.cmpl is not set (a Mapper instance is needed)"},
      {"structure FXU1 Fx_unit", ""},
  };
  const std::vector<std::string> lines = lines_of(shipped(""));
  for (const auto& c : cases) {
    std::vector<std::string> edited;
    for (const std::string& l : lines) {
      if (l == c.before) edited.push_back("structure FXU0 Fx_unit");
      edited.push_back(l);
    }
    ASSERT_EQ(edited.size(), lines.size() + 1) << c.before;
    read_parm_text(joined(edited));
    EXPECT_EQ(model::stage::first_bad_unit_link(), c.problem) << c.before;
  }
}

}  // namespace
