/*
 * Opens possibly compressed files as ordinary streams by running the matching decompressor behind
 * a pipe. An open goes by suffix through tryUncompFile to fopenCommand, which spawns the child and
 * enters it in a map keyed by stream. Closing, failure checks and the exit handler work from that
 * map, where the reaped flag keeps a child from being waited for twice. Plain files never enter
 * it.
 */
#include "src/zaravi/uncompress.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

#include "src/zaravi/uncompress_types.hpp"
#include "src/zaravi_persistent/persistent_data.hpp"

extern char** environ;

namespace {

struct Child {
  pid_t pid;
  const UncompType* type;  // null for a program started directly
  std::string name;
  bool reaped = false;     // by namedFailedDecompressor, which kept its status
  int status = 0;
};

// Every stream read from a child, until the child is reaped.
std::map<std::FILE*, Child>& child_map() {
  static std::map<std::FILE*, Child> children;
  return children;
}

void print_system_error(const char* prefix, int error_number) {
  std::fprintf(stderr, "%s: %s\n", prefix, std::strerror(error_number));
}

bool ends_with(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

bool readable(const char* name) {
  std::FILE* probe = std::fopen(name, "rb");
  if (probe == nullptr) return false;
  std::fclose(probe);
  return true;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

bool decompressor_succeeded(const UncompType* type, int status) {
  if (!WIFEXITED(status)) return false;
  int code = WEXITSTATUS(status);
  // With a warning_status of 2, exit 2 passes and exit 1 fails. A program started directly must
  // exit with 0.
  return code == 0 || (type != nullptr && code == type->warning_status);
}

void report_failure(const Child& child, int status) {
  const char* program = child.type != nullptr ? child.type->program : "child";
  if (WIFSIGNALED(status))
    std::fprintf(stderr, "ERROR: decompressor %s of %s ended by signal %d\n", program, child.name.c_str(),
                 WTERMSIG(status));
  else
    std::fprintf(stderr, "ERROR: decompressor %s of %s failed with exit status %d\n", program,
                 child.name.c_str(), WEXITSTATUS(status));
}

// Starts the entry's program on the file; a name that begins with '-' is
// passed as "./name" so that the program cannot take it for an option.
std::FILE* start_decompressor(const char* name, const UncompType& type, pid_t* pid) {
  std::string file = name[0] == '-' ? std::string("./") + name : std::string(name);
  char* argv[] = {const_cast<char*>(type.program), const_cast<char*>(type.option), file.data(), nullptr};
  std::FILE* stream = fopenCommand(type.program, argv, pid);
  if (stream != nullptr) {
    // fopenCommand has already entered the child under its program's name. The type added here is
    // what makes namedFailedDecompressor check it.
    Child& child = child_map()[stream];
    child.type = &type;
    child.name = name;
  }
  return stream;
}

}  // namespace

std::FILE* fopenCommand(const char* program, char* const argv[], pid_t* pid) {
  if (pid != nullptr) *pid = -1;
  int fds[2];
  // Close-on-exec keeps both pipe ends from leaking into children; the dup2 onto standard output
  // makes a copy without that flag.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    print_system_error("Creating pipe", errno);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawnattr_init(&attributes);
  // In its own process group the child does not get signals the terminal sends to this program's
  // group, such as Ctrl-C.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t child = -1;
  int spawn_error = posix_spawnp(&child, program, &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // If the parent kept this write end open, reads on the pipe would never see end of file.
  close(fds[1]);
  if (spawn_error != 0) {
    print_system_error("fopenCommand Exec ", spawn_error);
    close(fds[0]);
    return nullptr;
  }
  if (pid != nullptr) *pid = child;
  std::FILE* stream = fdopen(fds[0], "r");
  if (stream == nullptr) {
    print_system_error("fopenCommand fd conv ", errno);
    close(fds[0]);
    kill(child, SIGKILL);
    wait_for(child);
    return nullptr;
  }
  // This use builds the map before the exit handler is registered, so at exit the handler runs
  // before the map is destroyed.
  child_map()[stream] = Child{child, nullptr, program};
  // Every exit, an error stop included, ends and reaps the children still running.
  static const bool reaped_at_exit = std::atexit(killUncompressProcesses) == 0;
  (void)reaped_at_exit;
  return stream;
}

std::FILE* tryUncompFile(const char* candidate, const UncompType& type, pid_t* pid) {
  if (pid != nullptr) *pid = -1;
  if (type.program == nullptr) return std::fopen(candidate, "rb");
  if (!readable(candidate)) return nullptr;
  return start_decompressor(candidate, type, pid);
}

std::FILE* fopenUncompress(const char* name, pid_t* pid) {
  if (pid != nullptr) *pid = -1;
  // A name that already carries a decompressor's suffix is settled here, even if the open fails;
  // no suffix is then added to it.
  for (const UncompType& type : uncompTypes) {
    if (type.program != nullptr && ends_with(name, type.suffix)) return tryUncompFile(name, type, pid);
  }
  for (const UncompType& type : uncompTypes) {
    std::string candidate = std::string(name) + type.suffix;
    if (!readable(candidate.c_str())) continue;
    return tryUncompFile(candidate.c_str(), type, pid);
  }
  return nullptr;
}

int fcloseUncompress(std::FILE* stream) {
  // The end flag has to be read before fclose, which invalidates the stream.
  bool at_end = std::feof(stream) != 0;
  auto found = child_map().find(stream);
  // Closing the read end comes before the wait: a child blocked on a full pipe would otherwise
  // never end, and the wait would hang.
  std::fclose(stream);
  if (found == child_map().end()) return 0;
  Child child = std::move(found->second);
  child_map().erase(found);
  // A child read to its end and reaped before has been reported.
  if (child.reaped) return decompressor_succeeded(child.type, child.status) ? 0 : -1;
  int status = wait_for(child.pid);
  // A stream closed before its end may have stopped its child early.
  if (!at_end || decompressor_succeeded(child.type, status)) return 0;
  report_failure(child, status);
  return -1;
}

// Reads each unreaped decompressor's stream to its end, discarding the data, so that the child can
// exit and give its status. The status stays in the map: a later call does not report it again but
// still returns true until the failed child's entry is removed.
bool namedFailedDecompressor() {
  static char sink[1 << 16];
  bool failed = false;
  for (auto& [stream, child] : child_map()) {
    if (child.type == nullptr) continue;
    if (!child.reaped) {
      while (std::fread(sink, 1, sizeof sink, stream) == sizeof sink) {
      }
      // A pipe that could not be read to its end says nothing of the decompressor.
      if (!std::feof(stream)) continue;
      child.status = wait_for(child.pid);
      child.reaped = true;
      if (decompressor_succeeded(child.type, child.status)) continue;
      report_failure(child, child.status);
      std::fprintf(stderr, "ERROR: trace %s is damaged or unreadable (its decompressor failed).\n",
                   child.name.c_str());
    }
    failed = failed || !decompressor_succeeded(child.type, child.status);
  }
  return failed;
}

// Signals all the children before waiting for the first, so they end side by side. Reaped ones are
// skipped because their process ids may have been reused.
void killUncompressProcesses() {
  for (auto& [stream, child] : child_map())
    if (!child.reaped) kill(child.pid, SIGKILL);
  for (auto& [stream, child] : child_map())
    if (!child.reaped) wait_for(child.pid);
  child_map().clear();
}

namespace {

// The persistent-data stops name a damaged trace instead of its bytes.
const bool persistent_check = (set_persistent_damage_check(&namedFailedDecompressor), true);

}  // namespace
