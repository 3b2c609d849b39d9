#pragma once
// A server sharing a Redis of the test's own, with raw peers around it.
#include <algorithm>
#include <chrono>
#include <string>
#include <variant>

#include "redis_process.h"
#include "server_fixture.h"

namespace qf::test {

class DirectoryFixture : public ServerFixture {
 protected:
  // A raw peer of the server on `port` that said hello.
  RawPeer& GreetedOn(int port, const std::string& nickname) {
    RawPeer& raw = *raws_.emplace_back(std::make_unique<RawPeer>(port));
    EXPECT_TRUE(Pump([&] { return raw.connected; })) << "the raw peer never connected";
    raw.Send(net::Hello{net::kProtocolVersion, "quickfive-tests", "1", nickname});
    return raw;
  }
  RawPeer& Greeted(const std::string& nickname) { return GreetedOn(server_->port(), nickname); }
  // Two raw peers met in a room of two, the first its maker; false if they never were.
  bool Met(RawPeer*& maker, RawPeer*& joiner) {
    maker = &Greeted("ann");
    maker->Send(net::CreateRoom{.maxPlayers = 2});
    if (!Pump([&] { return maker->Last<net::Joined>() != nullptr; })) return false;
    joiner = &Greeted("bob");
    joiner->Send(net::JoinRandom{{}, 2});
    return Pump([&] { return joiner->Last<net::Joined>() != nullptr; });
  }
  template <class T>
  static std::size_t Count(const RawPeer& raw) {
    return static_cast<std::size_t>(std::count_if(raw.received.begin(), raw.received.end(),
                                                  [](const net::Message& m) { return std::holds_alternative<T>(m); }));
  }
  // The longest one of `calls` calls from `from`, sent `gap` seconds apart, took to reach `to` (seconds).
  double SlowestCall(RawPeer& from, RawPeer& to, std::size_t calls, double gap) {
    const int32_t number = from.Last<net::Joined>()->local;
    const std::size_t before = Count<net::Call>(to);
    double slowest = 0;
    for (std::size_t sent = 1; sent <= calls; ++sent) {
      const auto start = std::chrono::steady_clock::now();
      from.Send(net::Call{0, "ping", RpcTarget::All, {}, number});
      if (!Pump([&] { return Count<net::Call>(to) == before + sent; }, 2)) {
        ADD_FAILURE() << "call " << sent << " never came";
        return 2;
      }
      slowest = std::max(slowest, Since(start));
      Pump([] { return false; }, gap);
    }
    return slowest;
  }

  RedisProcess redis_;
};

}  // namespace qf::test
