#include "tests/model/mapper/issue/issue_fixture.hpp"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace issue_test {

void stdout_to_stderr() {
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace issue_test
