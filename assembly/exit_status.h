#pragma once
// The statuses quickfive ends with, also listed in --help and in docs/playing.md.
namespace qf {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;         // an unexpected fault while running
inline constexpr int kExitBadUsage = 2;        // bad command line, script or trace file; no display
inline constexpr int kExitBadProfile = 3;      // the profile database cannot be used
inline constexpr int kExitProfileUnsaved = 4;  // the run ended with changes the profile could not take
inline constexpr int kExitOutputFailed = 5;    // the trace is incomplete or the screenshot was not written
// A stop signal: 128 + its number, as a shell reports a program it killed.
inline constexpr int kExitSignalBase = 128;

// How a run that got going ended.
struct RunEnd {
  int signal = 0;  // the stop signal, or 0
  bool profileUnsaved = false;
  bool outputFailed = false;  // a write to the trace failed, or the screenshot asked for is missing
};

// Lost profile data outranks a signal, which outranks a failed output.
constexpr int ExitStatus(const RunEnd& end) {
  if (end.profileUnsaved) return kExitProfileUnsaved;
  if (end.signal) return kExitSignalBase + end.signal;
  if (end.outputFailed) return kExitOutputFailed;
  return kExitOk;
}

}  // namespace qf
