#pragma once
// SIGINT, SIGTERM and SIGHUP end the run at the end of the frame instead of
// killing the program mid-write: the handler only notes the signal, and the
// input phase, where this source is drained, turns it into a quit.
#include <string>

#include "platform/engine.h"
#include "platform/input.h"

namespace qf {

// Installs the handlers; the previous ones come back when it goes. A signal
// that was ignored when it came (nohup, a background job) stays ignored.
class StopSignals final : public InputSource {
 public:
  StopSignals();
  ~StopSignals() override;
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  void Pump(Engine& engine, Input& input) override;

  // The signal that asked the run to stop, or 0.
  static int Received();
};

// "SIGTERM", or "signal N".
std::string SignalName(int signal);

}  // namespace qf
