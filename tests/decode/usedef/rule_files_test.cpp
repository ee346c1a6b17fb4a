// The generator's checks of the overlays: a fault stops it with its place.
#include <fstream>

#include "decode/usedef/gen/rule_files.hpp"
#include "tests/decode/usedef/usedef_fixture.hpp"
#include "tests/temp_path.hpp"

namespace usedef_test {
namespace {

// EXPECT_EXIT runs the reader in a child process, so its exit with status 1 ends that child alone
// and the loop goes on to the next overlay.
TEST_F(UseDef, AFaultyOverlayStopsTheGenerator) {
  const struct {
    const char* overlay;
    // A regular expression searched for in the child's standard error, which is why the plus sign
    // is escaped. The number after the file name is the overlay's line, counted from 1.
    const char* message;
  } cases[] = {
      {"family load-store\nrow: lq lqq\n  read RA\n", "use_def.txt:2: no form named lqq"},
      {"family load-store\nrow: lq\n  read RA\nrow: stq lq\n", "use_def.txt:4: lq is in two overlay rows"},
      // mfspr has its row in the shared overlay already.
      {"family special-register-moves\nrow: mfspr\n  read spr\n", "use_def.txt:2: mfspr is in two overlay rows"},
      {"family load-store\nrow: lq\n  write RT FRT+2\n", "use_def.txt:2: unknown term: FRT\\+2"},
      {"row: lq\n  read RA\n", "use_def.txt:1: row before the first family"},
      {"table fpscr-bfa BF from fpscr-flm\n", "use_def.txt:1: table fpscr-bfa is defined twice"},
      {"table t BF from fpscr-bfa\n", "use_def.txt:1: bad table head: \"from\" names no mask table"},
  };
  for (const auto& c : cases) {
    // Each case overwrites the same file. The unnamed stream closes at the end of its statement,
    // so the text is on disk before the reader opens it.
    const std::string path = temp_path("use_def.txt");
    std::ofstream(path) << c.overlay;
    EXPECT_EXIT(usedefgen::read_use_def_rules({"decode/usage/rules.txt", "decode/usedef/xer_codes.txt", path,
                                               "decode/usedef/full_use_def.txt"}),
                testing::ExitedWithCode(1), c.message)
        << c.overlay;
  }
}

}  // namespace
}  // namespace usedef_test
