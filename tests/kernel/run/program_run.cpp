/*
 * Forks and executes a program with its standard output and error sent to two temporary files,
 * waits for it, then reads both files back and deletes them. With files instead of pipes, a child
 * that prints much cannot block on a full pipe while the parent waits.
 */
#include "tests/kernel/run/program_run.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void redirect(const std::string& path, int fd) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (file < 0 || dup2(file, fd) < 0) _exit(126);
  close(file);
}

}  // namespace

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::string& directory) {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("run_") + info->test_suite_name() + "_" + info->name();
  for (char& ch : name)
    if (ch == '/') ch = '_';
  const std::string out = testing::TempDir() + name + ".out", err = testing::TempDir() + name + ".err";
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  // These pointers lead into words, which must stay unchanged until execv.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  ProgramRun run{-1, {}, {}};
  const pid_t pid = fork();
  if (pid == 0) {
    // Redirected before chdir, so a relative temporary path means the same file here as in the
    // parent.
    redirect(out, 1);
    redirect(err, 2);
    if (chdir(directory.c_str()) != 0) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  // A child killed by a signal fails WIFEXITED and leaves the status at -1.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.out = slurp(out);
  run.err = slurp(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return run;
}
