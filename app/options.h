#pragma once
// The command line of quickfive.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qf {

// Exit statuses, also listed in --help.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;     // an unexpected fault while running
inline constexpr int kExitBadUsage = 2;    // bad command line, script, trace file or settings
inline constexpr int kExitBadProfile = 3;  // the profile database cannot be used

struct Options {
  bool headless = false;
  std::optional<std::uint64_t> seed;  // none: a fresh seed each launch
  std::optional<std::filesystem::path> profile;
  std::optional<std::filesystem::path> script;
  std::optional<std::string> trace;  // a file, or "-" for standard output
  std::string scene = "Main";
  std::optional<double> until;        // seconds of real time since launch
  bool realtime = false;              // implies headless
  std::optional<std::string> server;  // HOST:PORT of the room service
  std::string ads = "fill";           // how the house advert behaves: fill, no-fill or fail-show
};

struct OptionsParse {
  std::optional<Options> options;  // none when the program should end at once
  int exitCode = kExitOk;          // then: 0 after --help, kExitBadUsage on a bad command line
  std::string output;              // the help text (standard output) or the error (standard error)
};

OptionsParse ParseOptions(int argc, const char* const* argv);

}  // namespace qf
