#pragma once
// Starting a helper program from a test: its output goes to files of the test's choosing, never to the
// test's own, since a test that crashes would leave that open and whoever reads it waiting.
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace qf::test {

struct ChildOutput {
  std::string out = "/dev/null";  // standard output, written from the start
  std::string err = "/dev/null";  // standard error, likewise, unless errFd is given
  int errFd = -1;                 // a descriptor standard error is made a copy of
};

// Runs `args` (args[0] a path, or a name looked up in PATH) with `env`, or this process's environment.
// Returns the child's pid, or 0 when it could not be started.
inline pid_t Spawn(std::vector<std::string> args, const ChildOutput& output, char* const* env = environ) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (output.errFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, output.errFd, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, output.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace qf::test
