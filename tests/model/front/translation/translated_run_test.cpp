// The one-thread program on the integer-and-branch trace with instruction
// address translation and an infinite TLB: every fetch reads the ERAT and the
// first fetch of the code page translates it, so a stop on a method not built
// yet names none of the translation's own methods; a run to the end takes
// longer than the untranslated one by at least one translation.
#include <gtest/gtest.h>

#include <string>

#include "tests/fixture/model_run.hpp"

namespace {

constexpr const char* kTranslationSide[] = {
    "ifetch_unit::read_ierat_ref", "ifetch_unit::translate_ref", "ifetch_unit::check_empty_biqs_ref",
    "ifetch_unit::record_i_pteg_source_ref", "mapper::check_flush_ref", "mapper::check_cmpl_ref",
};

// The shortest translation: start delay, lookup wait, the TLB's answer, install.
constexpr double kOneTranslation = 1 + 4 + 6 + 3;

// The cycles of the run's final report ("Total_internal_inst ... time N").
double cycles_of(const std::string& out) {
  const auto line = fixture::find_line(out, "CMPL: Total_internal_inst");
  if (!line) return -1;
  const auto at = line->find(" time ");
  return at == std::string::npos ? -1 : std::stod(line->substr(at + 6));
}

fixture::ModelRun run_with(const std::string& lines) {
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "run.parms", lines);
  return fixture::run_model(fixture::program("corvane.scroll.java"),
                            {{fixture::testdata("model/int_branch.zt")}, "run.parms", {"4999", "test"}}, dir);
}

TEST(TranslatedRun, TheFetchesOfATranslatedRunGetPastTheirTranslation) {
  const fixture::ModelRun r = run_with(
      "begin_type Ifetch_unit ifetch_unit\n  set_num i_translate 1\nend_type\n"
      "begin_type L2Cache L2cache\n  set_num itlb_infinite 1\nend_type\n");
  for (const char* method : kTranslationSide) EXPECT_EQ(r.err.find(method), std::string::npos) << r.err;
  if (r.status != 0) {
    EXPECT_NE(r.err.find("ERROR: model method "), std::string::npos) << r.err;
    return;
  }
  const fixture::ModelRun plain = run_with("");
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_GE(cycles_of(r.out), cycles_of(plain.out) + kOneTranslation);
}

}  // namespace
