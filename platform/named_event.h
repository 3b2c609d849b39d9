#pragma once
// A controller's event: handlers get the sender and nothing else. Each raising
// is traced by name and seen by scripts (`on NewCard +0.4 ...`).
#include <functional>
#include <string>

#include "platform/engine.h"
#include "platform/event.h"

namespace qf {

template <class Sender>
class NamedEvent {
 public:
  explicit NamedEvent(std::string name) : name_(std::move(name)) {}
  Connection Subscribe(std::function<void(Sender&)> handler) { return event_.Subscribe(std::move(handler)); }
  void Raise(Sender& sender) {
    sender.engine().NotifyEvent(name_);
    event_.Raise(sender);
  }
  const std::string& name() const { return name_; }
  std::size_t HandlerCount() const { return event_.HandlerCount(); }

 private:
  std::string name_;
  Event<Sender&> event_;
};

}  // namespace qf
