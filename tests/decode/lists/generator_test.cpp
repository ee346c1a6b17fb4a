// The checks of lists_gen: each broken file stops it with the place and the
// fault.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "tests/temp_path.hpp"
#include "tests/tools/run_tool.hpp"

namespace {

using testing::HasSubstr;

constexpr const char* kDeclarations =
    "xer-fields: dc so ov ca oc fxcc tgcc ds bcmp bcnt\n"
    "fpscr-groups: fpexcpt frfi fpcc enr\n";

struct Broken {
  const char* fault;
  std::string text;
  const char* message;
};

TEST(ListsGenerator, StopsOnEachFaultWithItsPlace) {
  // The read overrun is five single codes, a run of 31 registers (RT, RA and RB all equal) and a
  // second so: 37. The written overrun is 32 registers from RT 0, RA twice and cr0: 35.
  const Broken cases[] = {
      {"unknown entry", std::string(kDeclarations) + "row =1: add\n  read RA RX\n", ":3: unknown entry: RX"},
      {"unknown form", std::string(kDeclarations) + "row: add addd\n  read RA\n", ":3: no form named addd"},
      {"count", std::string(kDeclarations) + "row =3: add addc\n  read RA RB\n", ":3: the row has 2 forms, not 3"},
      {"two read rows",
       std::string(kDeclarations) + "row: add\n  read RA\nrow: add\n  write RT\nrow: subf add\n  read RA\n",
       ":7: add is in two read rows"},
      {"both lists", std::string(kDeclarations) + "row: add\n  read RA\n  write RT\n", ":3: a row gives one list"},
      {"no list", std::string(kDeclarations) + "row: add\n", ":3: a row gives one list"},
      {"read overrun", std::string(kDeclarations) + "row: lscbx\n  read RB RA? bcmp bcnt so all-RT-RA?-RB so\n",
       ":3: the read list can store 37 bytes, more than 36"},
      // Stores that may not be counted count toward the bound.
      {"written overrun", std::string(kDeclarations) + "row: lmw\n  write RT..31 RA? RA? cr0\n",
       ":3: the write list can store 35 bytes, more than 34"},
      {"no XER fields", "fpscr-groups: fpexcpt frfi fpcc enr\nrow: add\n  read RA\n",
       ":0: xer-fields or fpscr-groups is missing"},
      {"not a status group", "xer-fields: so\nfpscr-groups: fpexcpt frfi so\n", ":2: so is no status group"},
      {"not an XER field", "xer-fields: so enr\nfpscr-groups: fpexcpt\n", ":1: enr is no XER field"},
      {"group left out", "xer-fields: so\nfpscr-groups: fpexcpt frfi fpcc\n",
       ":2: table fpscr-bt of rules.txt has a group not listed here"},
      {"form without a row", std::string(kDeclarations) + "row: add\n  read RA\n",
       ":0: forms without a read row: abs abso abs. abso. addo "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const std::string path = temp_path("lists.txt");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // tool opens it.
    std::ofstream(path) << c.text;
    const ToolRun run = run_tool(LISTS_GEN_PATH, {path, "decode/usage/rules.txt", temp_path("out.cpp")}, {});
    EXPECT_EQ(run.status, 1);
    // The list of forms without a row is long; its start shows the fault.
    EXPECT_THAT(run.err.substr(0, 300), HasSubstr(path + c.message));
  }
}

}  // namespace
