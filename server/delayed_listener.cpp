/*
 * Messages to a session with a delay wait in a map ordered by due time; Patience shortens the
 * loop's wait to the earliest of them, and Upkeep passes on those that have come due.
 */
#include "server/delayed_listener.h"

#include <algorithm>

namespace qf::server {

int DelayedListener::Patience(int ms) const {
  // A message due in 30 ms cuts a wait of 100 to 30, and one overdue gives 0.
  const int own = held_.empty() ? ms : static_cast<int>((held_.begin()->first - SteadySeconds()) * 1000);
  return inner_->Patience(std::clamp(own, 0, ms));
}

void DelayedListener::Upkeep(double now) {
  while (!held_.empty() && held_.begin()->first <= now) {
    auto [to, message] = std::move(held_.begin()->second);
    held_.erase(held_.begin());
    inner_->Send(to, message);
  }
  inner_->Upkeep(now);
}

void DelayedListener::Send(SessionId to, const Outgoing& message) {
  const double wait = delays_.SecondsTo(to);
  if (wait <= 0) return inner_->Send(to, message);
  held_.emplace(SteadySeconds() + wait, std::pair{to, message});
}

void DelayedListener::CloseAll(const net::Bytes& bye) {
  held_.clear();
  inner_->CloseAll(bye);
}

}  // namespace qf::server
