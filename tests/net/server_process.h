#pragma once
// A quickfive-server of the test's own on a free loopback port, stopped by its
// process id when the test ends. Its log goes to a file the test can read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/spawn.h"
#include "support/test_apps.h"

extern char** environ;

namespace qf::test {

class ServerProcess {
 public:
  // With --log-file among `args`, the log is read from there. With `unreadStderr`,
  // standard error is a pipe nobody reads; `args` then name the port, as the
  // port cannot be read from the log.
  explicit ServerProcess(std::vector<std::string> args = {}, bool unreadStderr = false) {
    static int count = 0;
    log_ = std::filesystem::temp_directory_path() /
           ("qf_server_" + std::to_string(getpid()) + "_" + std::to_string(count++) + ".log");
    stderr_ = log_;
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == "--log-file") log_ = args[i + 1];
    if (std::find(args.begin(), args.end(), "--port") == args.end()) args.insert(args.begin(), {"--port", "0"});
    if (std::find(args.begin(), args.end(), "--apps") == args.end())
      args.insert(args.begin(), {"--apps", TestAppsOption()});
    args.insert(args.begin(), std::string(QF_BINARY_DIR) + "/quickfive-server");
    ChildOutput output{.err = stderr_.string()};
    if (unreadStderr && pipe(pipe_) == 0) output.errFd = pipe_[1];
    pid_ = Spawn(args, output);
    EXPECT_NE(pid_, 0) << "quickfive-server did not start";
    // The server names its port once it listens.
    if (unreadStderr) {
      port_ = std::stoi(*(std::find(args.begin(), args.end(), "--port") + 1));
      return;
    }
    port_ = PortAfter("event=listening address=127.0.0.1:");
    EXPECT_NE(port_, 0) << "quickfive-server never listened:\n" << Log() << ReadAll(stderr_);
  }

  ~ServerProcess() {
    Stop();
    std::filesystem::remove(log_);
    std::filesystem::remove(stderr_);
    for (int fd : pipe_)
      if (fd >= 0) close(fd);
  }

  // The port named in the first log line with `mark`, waiting up to 5 s for it; 0 if none.
  int PortAfter(const std::string& mark) const {
    for (int i = 0; i < 500 && pid_; ++i) {
      const std::string text = Log();
      if (auto at = text.find(mark); at != std::string::npos && text.find('\n', at) != std::string::npos)
        return std::stoi(text.substr(at + mark.size()));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }
  pid_t pid() const { return pid_; }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // The WebSocket listener's, when `args` asked for one on 127.0.0.1.
  std::string WsAddress() const {
    return "127.0.0.1:" + std::to_string(PortAfter("event=listening transport=ws address=127.0.0.1:"));
  }
  std::string Log() const { return ReadAll(log_); }
  static std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Ends the server without a word, as a crash or a lost machine would.
  void Kill() {
    if (!pid_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  // Freezes it: it holds its port and answers nothing until resumed or stopped.
  void Pause() {
    if (pid_) kill(pid_, SIGSTOP);
  }
  void Resume() {
    if (pid_) kill(pid_, SIGCONT);
  }

  // Asks the server to stop and returns its exit status (-1 if it had to be killed).
  int Stop() {
    if (!pid_) return status_;
    Resume();
    kill(pid_, SIGTERM);
    for (int i = 0; i < 300; ++i) {
      int raw = 0;
      if (waitpid(pid_, &raw, WNOHANG) == pid_) {
        pid_ = 0;
        return status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
    return status_ = -1;
  }

 private:
  std::filesystem::path log_;
  std::filesystem::path stderr_;
  int pipe_[2] = {-1, -1};
  pid_t pid_ = 0;
  int port_ = 0;
  int status_ = -1;
};

}  // namespace qf::test
