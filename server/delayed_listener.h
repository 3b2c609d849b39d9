#pragma once
// For tests: a listener whose messages wait a while before they go, so that
// races between two games on one machine can be played out, and the two ways
// between them can differ.
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "server/listener.h"

namespace qf::server {

struct SendDelays {
  int allMs = 0;    // every message waits this long
  int evenMs = -1;  // messages to every second session (2nd, 4th, ...) wait this long instead; -1: allMs
  bool Any() const { return allMs > 0 || evenMs >= 0; }
  double SecondsTo(SessionId to) const { return (to % 2 == 0 && evenMs >= 0 ? evenMs : allMs) / 1000.0; }
};

class DelayedListener final : public Listener {
 public:
  DelayedListener(std::unique_ptr<Listener> inner, SendDelays delays) : inner_(std::move(inner)), delays_(delays) {}

  int Patience(int ms) const override;
  void Flush() override { inner_->Flush(); }
  int Descriptor() const override { return inner_->Descriptor(); }
  void Wait(int ms, int also) override { inner_->Wait(ms, also); }
  void Poll() override { inner_->Poll(); }
  // Sends what is due, then the inner listener's upkeep.
  void Upkeep(double now) override;
  // Each session's messages wait alike, so their order stays.
  void Send(SessionId to, const Outgoing& message) override;
  void Abort(SessionId id) override { inner_->Abort(id); }
  std::size_t Backlog(SessionId id) const override { return inner_->Backlog(id); }
  void SetLimits(const ConnectionLimits& limits) override { inner_->SetLimits(limits); }
  // What is still held back is not sent.
  void CloseAll(const net::Bytes& bye) override;
  std::size_t Count() const override { return inner_->Count(); }

 private:
  std::unique_ptr<Listener> inner_;
  SendDelays delays_;
  std::multimap<double, std::pair<SessionId, Outgoing>> held_;  // by due time
};

}  // namespace qf::server
