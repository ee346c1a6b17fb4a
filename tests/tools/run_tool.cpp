/*
 * Runs a program as a child process with its three standard streams redirected to files, then
 * collects the exit status and both outputs. Input given as bytes goes through a scratch file, so
 * both entry points share one spawning routine. The output files are read after the child has been
 * waited for and are then removed.
 */
#include "tests/tools/run_tool.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

extern char** environ;

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args, const Bytes& input) {
  const std::string in = scratch_path("stdin");
  write_file(in, input);
  ToolRun run = run_tool_reading(program, args, in);
  std::remove(in.c_str());
  return run;
}

ToolRun run_tool_reading(const std::string& program, const std::vector<std::string>& args, const std::string& in) {
  const std::string out = scratch_path("stdout"), err = scratch_path("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  // These pointers lead into the strings of `words`, which must stay unchanged until the spawn
  // call. The array needs its closing null.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ToolRun run{-1, {}, {}};
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, the value `run` also keeps when the spawn fails.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = read_file(out);
  std::ifstream err_stream(err);
  run.err.assign(std::istreambuf_iterator<char>(err_stream), std::istreambuf_iterator<char>());
  std::remove(out.c_str());
  std::remove(err.c_str());
  return run;
}

Bytes words(const std::vector<std::uint32_t>& values) {
  Bytes bytes;
  // Highest byte first on any host: 0x60000001 becomes 60 00 00 01.
  for (std::uint32_t v : values)
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
  return bytes;
}
