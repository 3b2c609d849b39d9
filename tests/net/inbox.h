#pragma once
// What a hand-made peer has heard from the server.
#include <string>
#include <variant>
#include <vector>

#include "net/protocol.h"

namespace qf::test {

struct Inbox {
  template <class T>
  const T* Last() const {
    for (auto it = received.rbegin(); it != received.rend(); ++it)
      if (const T* m = std::get_if<T>(&*it)) return m;
    return nullptr;
  }
  // Why the server turned the peer away; empty if it did not say.
  std::string Refusal() const {
    const auto* r = Last<net::Refused>();
    return r ? r->reason : "";
  }

  std::vector<net::Message> received;
};

}  // namespace qf::test
