#pragma once
// A folder of the test's own, made fresh for each test and removed after it, in
// which the built quickfive program runs with this folder as the player's data
// folder, so no real profile is ever touched.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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
  // prepended as NAME=VALUE words.
  std::string Command(const std::vector<std::string>& args, const std::string& environment = "",
                      const fs::path& program = fs::path(QF_BINARY_DIR) / "quickfive") const {
    std::string command = "cd " + ShellQuote(dir_.string()) + " && env XDG_DATA_HOME=" +
                          ShellQuote((dir_ / "data").string()) + " " + environment + " " +
                          ShellQuote(program.string());
    for (const std::string& a : args) command += " " + ShellQuote(a);
    return command;
  }

  // Runs the built program (or a copy of it) from this folder.
  Outcome RunQuickFive(const std::vector<std::string>& args, const std::string& environment = "",
                       const fs::path& program = fs::path(QF_BINARY_DIR) / "quickfive") const {
    const std::string command = Command(args, environment, program) + " >" + ShellQuote(Path("stdout").string()) +
                                " 2>" + ShellQuote(Path("stderr").string());
    const int raw = std::system(command.c_str());
    Outcome r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadFile(Path("stdout"));
    r.err = ReadFile(Path("stderr"));
    return r;
  }

  fs::path dir_;
};

}  // namespace qf::test
