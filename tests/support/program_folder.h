#pragma once
// A folder of the test's own, made fresh for each test and removed after it, in
// which the built quickfive program runs with this folder as the player's data
// folder, so no real profile is ever touched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace qf::test {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ProgramFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("qf_" + std::string(info->test_suite_name()) + "_" + std::to_string(getpid()) + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Path(const std::string& name) const { return dir_ / name; }
  fs::path Write(const std::string& name, const std::string& content) const {
    std::ofstream(Path(name), std::ios::binary) << content;
    return Path(name);
  }

  // The shell words that run the program from this folder; `environment` is
  // prepended as NAME=VALUE words, and `launcher` (a command such as
  // xvfb-run) runs it.
  std::string Command(const std::vector<std::string>& args, const std::string& environment = "",
                      const fs::path& program = fs::path(QF_BINARY_DIR) / "quickfive",
                      const std::string& launcher = "") const {
    std::string command = "cd " + ShellQuote(dir_.string()) + " && " + launcher +
                          " env XDG_DATA_HOME=" + ShellQuote((dir_ / "data").string()) +
                          " XDG_CACHE_HOME=" + ShellQuote((dir_ / "cache").string()) + " " + environment + " " +
                          ShellQuote(program.string());
    for (const std::string& a : args) command += " " + ShellQuote(a);
    return command;
  }

  // Runs the built program (or a copy of it) from this folder.
  Outcome RunQuickFive(const std::vector<std::string>& args, const std::string& environment = "",
                       const fs::path& program = fs::path(QF_BINARY_DIR) / "quickfive",
                       const std::string& launcher = "") const {
    const std::string command = Command(args, environment, program, launcher) + " >" +
                                ShellQuote(Path("stdout").string()) + " 2>" + ShellQuote(Path("stderr").string());
    const int raw = std::system(command.c_str());
    Outcome r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadFile(Path("stdout"));
    r.err = ReadFile(Path("stderr"));
    return r;
  }

  // The program running on its own, its standard output read through a pipe
  // as a watcher would, its standard error into the file "stderr".
  struct Running {
    pid_t pid = -1;
    int out = -1;
    std::string buffered;

    // The next line of its output, or nothing at its end.
    std::optional<std::string> Line() {
      for (;;) {
        if (auto nl = buffered.find('\n'); nl != std::string::npos) {
          std::string line = buffered.substr(0, nl);
          buffered.erase(0, nl + 1);
          return line;
        }
        char chunk[4096];
        const ssize_t n = read(out, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        buffered.append(chunk, static_cast<std::size_t>(n));
      }
    }
    // The rest of the output, then the raw wait status.
    int Finish() {
      while (Line()) {
      }
      close(out);
      int status = 0;
      waitpid(pid, &status, 0);
      return status;
    }
  };

  Running Start(const std::vector<std::string>& args) const {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    const std::string program = std::string(QF_BINARY_DIR) + "/quickfive";
    const std::string data = (dir_ / "data").string(), err = Path("stderr").string();
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      // Only async-signal-safe calls from here on.
      if (chdir(dir_.c_str()) != 0) _exit(126);
      setenv("XDG_DATA_HOME", data.c_str(), 1);
      dup2(pipeFds[1], 1);
      close(pipeFds[0]);
      close(pipeFds[1]);
      const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (errFd >= 0) dup2(errFd, 2);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(pipeFds[1]);
    if (pid < 0) throw std::runtime_error("fork failed");
    return Running{pid, pipeFds[0], {}};
  }

  fs::path dir_;
};

}  // namespace qf::test
