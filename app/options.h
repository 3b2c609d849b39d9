#pragma once
// The command line of quickfive.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "assembly/exit_status.h"
#include "online/duel_lengths.h"

namespace qf {

struct Options {
  bool headless = false;
  std::optional<std::uint64_t> seed;  // none: a fresh seed each launch
  std::optional<std::filesystem::path> profile;
  std::optional<std::filesystem::path> script;
  std::optional<std::string> trace;  // a file, or "-" for standard output
  std::string scene = "Main";
  std::optional<double> until;                      // seconds of real time since launch
  bool realtime = false;                            // implies headless
  std::optional<std::string> server;                // HOST:PORT of the room service
  std::optional<std::filesystem::path> screenshot;  // a PNG of the frame at `screenshotAt`
  double screenshotAt = 0;                          // seconds of real time since launch
  bool fullscreen = false;
  std::string ads = "fill";  // how the house advert behaves: fill, no-fill or fail-show
  bool listObjects = false;  // print the scene's object names and end
  DuelLengths duel;          // the online duel's rounds and the pace of its waits
};

struct OptionsParse {
  std::optional<Options> options;  // none when the program should end at once
  int exitCode = kExitOk;          // then: 0 after --help, kExitBadUsage on a bad command line
  std::string output;              // the help text (standard output) or the error (standard error)
};

OptionsParse ParseOptions(int argc, const char* const* argv);

}  // namespace qf
