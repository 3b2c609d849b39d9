#pragma once
// A quickfive program run by an end-to-end test, and what its trace says.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/program_folder.h"
#include "support/spawn.h"

extern char** environ;

namespace qf::test {

// One quickfive program, headless and paced to the wall clock, with a folder of
// its own as its data folder, stopped by its process id at the latest when the
// test ends. `args` come after the script, trace and --until; `program` may be
// a copy of the built one, with settings of its own beside it.
class GameProcess {
 public:
  GameProcess(const fs::path& dir, const std::string& script, double until, std::vector<std::string> more = {},
              const fs::path& program = fs::path(QF_BINARY_DIR) / "quickfive")
      : dir_(dir) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / "script.txt") << script;
    std::vector<std::string> args = {program.string(),
                                     "--headless",
                                     "--realtime",
                                     "--seed",
                                     "7",
                                     "--profile",
                                     (dir_ / "profile.sqlite").string(),
                                     "--script",
                                     (dir_ / "script.txt").string(),
                                     "--trace",
                                     (dir_ / "trace.jsonl").string(),
                                     "--until",
                                     std::to_string(until)};
    args.insert(args.end(), more.begin(), more.end());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("XDG_DATA_HOME=", 0) != 0) env.emplace_back(*e);
    env.push_back("XDG_DATA_HOME=" + dir_.string());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = Spawn(args, {.out = (dir_ / "stdout").string(), .err = (dir_ / "stderr").string()}, envp.data());
    EXPECT_NE(pid_, 0) << "quickfive did not start";
  }
  ~GameProcess() { Kill(); }
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  // The exit status, or -1 when it had to be killed after `seconds`.
  int Wait(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (pid_ && std::chrono::steady_clock::now() < end) {
      int raw = 0;
      if (waitpid(pid_, &raw, WNOHANG) == pid_) {
        pid_ = 0;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Kill();
    return -1;
  }
  // Freezes the program and lets it go on, as a device put to sleep would.
  void Stop() {
    if (pid_) kill(pid_, SIGSTOP);
  }
  void Continue() {
    if (pid_) kill(pid_, SIGCONT);
  }
  // Asks it to stop: it ends the frame, flushes the trace and exits with 128 + SIGTERM.
  void Terminate() {
    if (pid_) kill(pid_, SIGTERM);
  }
  void Kill() {
    if (!pid_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

  std::string Trace() const { return ReadFile(dir_ / "trace.jsonl"); }
  std::string Errors() const { return ReadFile(dir_ / "stderr"); }
  // Trace lines written so far; a line still being written is left out.
  std::vector<nlohmann::json> Lines(const std::string& kind = {}) const {
    std::vector<nlohmann::json> lines;
    std::istringstream in(Trace());
    for (std::string line; std::getline(in, line);) {
      nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
      if (!j.is_discarded() && (kind.empty() || j["kind"] == kind)) lines.push_back(std::move(j));
    }
    return lines;
  }
  std::vector<std::string> Texts(const std::string& object) const {
    std::vector<std::string> texts;
    for (const nlohmann::json& j : Lines("text"))
      if (j["object"] == object) texts.push_back(j["text"]);
    return texts;
  }
  int Calls(const std::string& dir, const std::string& method) const {
    int n = 0;
    for (const nlohmann::json& j : Lines("rpc"))
      n += j["dir"] == dir && j["method"] == method && !j.contains("dropped");
    return n;
  }
  int Number() const {
    for (const nlohmann::json& j : Lines("room"))
      if (j["what"] == "joined") return j["number"];
    return 0;
  }

 private:
  fs::path dir_;
  pid_t pid_ = 0;
};

}  // namespace qf::test
