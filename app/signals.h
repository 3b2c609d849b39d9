#pragma once
// SIGINT, SIGTERM and SIGHUP end the run at the end of the frame instead of
// killing the program mid-write: the loop asks StopSignal() after each frame.
#include <string>

namespace qf {

// Installs the handlers; the previous ones come back when it goes.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that asked the run to stop, or 0.
  static int Received();
};

// "SIGTERM", or "signal N".
std::string SignalName(int signal);

}  // namespace qf
