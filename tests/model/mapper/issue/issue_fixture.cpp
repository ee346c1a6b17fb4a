/*
 * Lets a test ask a method for a yes or no from inside the kernel: the asking agent finds the
 * method id under its record's header, awaits it and stores the answer under the same key. Two
 * small helpers redirect output and read files.
 */
#include "tests/model/mapper/issue/issue_fixture.hpp"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"

namespace issue_test {
namespace {

kernel::Task<> asker(kernel::Ctx c) {
  const bool answer = co_await model::test(IssueTest::questions()[c.agent_data], c.object);
  IssueTest::answers()[c.agent_data] = answer;
}

const bool replaced = model::replace_method_for_test<&asker>(IssueTest::kAsker);

}  // namespace

std::map<const Header*, model::MethodId>& IssueTest::questions() {
  static std::map<const Header*, model::MethodId> asked;
  return asked;
}

std::map<const Header*, bool>& IssueTest::answers() {
  static std::map<const Header*, bool> told;
  return told;
}

void stdout_to_stderr() {
  // Text still buffered must leave before the descriptor changes, or it would come out on standard
  // error.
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
