// A shared directory whose Redis stops answering for a while: a room already
// met goes on relaying at once, and a join that needs Redis waits for its
// answer without holding anyone else's messages.
#include <hiredis/hiredis.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "redis_process.h"
#include "server_fixture.h"

namespace qf::test {
namespace {

// Keeps Redis busy for `seconds` from a connection of its own: a script runs alone, every other
// client waits for it.
void Stall(int port, double seconds) {
  redisContext* c = redisConnect("127.0.0.1", port);
  ASSERT_TRUE(c && !c->err);
  const char* script =
      "local t = redis.call('TIME') local stop = t[1] * 1000000 + t[2] + ARGV[1] "
      "repeat t = redis.call('TIME') until t[1] * 1000000 + t[2] >= stop return 1";
  auto* r = static_cast<redisReply*>(
      redisCommand(c, "EVAL %s 0 %s", script, std::to_string(static_cast<long>(seconds * 1e6)).c_str()));
  EXPECT_TRUE(r && r->type == REDIS_REPLY_INTEGER);
  if (r) freeReplyObject(r);
  redisFree(c);
}

class SlowRedis : public ServerFixture {
 protected:
  RawPeer& Greeted(const std::string& nickname) {
    RawPeer& raw = NewRaw();
    raw.Send(net::Hello{net::kProtocolVersion, "quickfive-tests", "1", nickname});
    return raw;
  }
  static std::size_t Calls(const RawPeer& raw) {
    return static_cast<std::size_t>(std::count_if(raw.received.begin(), raw.received.end(), [](const net::Message& m) {
      return std::holds_alternative<net::Call>(m);
    }));
  }

  RedisProcess redis_;
};

TEST_F(SlowRedis, ARoomRelaysAtOnceWhileAJoinWaitsForTheDirectory) {
  StartServer({"--directory", redis_.Url()});
  RawPeer& ann = Greeted("ann");
  ann.Send(net::CreateRoom{.maxPlayers = 2});
  ASSERT_TRUE(Pump([&] { return ann.Last<net::Joined>() != nullptr; }));
  RawPeer& bob = Greeted("bob");
  bob.Send(net::JoinRandom{{}, 2});
  ASSERT_TRUE(Pump([&] { return bob.Last<net::Joined>() != nullptr; }));
  const int32_t annNumber = ann.Last<net::Joined>()->local;

  std::thread stall(Stall, redis_.port(), 1.5);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the script has begun
  RawPeer& carl = Greeted("carl");
  carl.Send(net::JoinRandom{{}, 2});  // its claim waits on Redis
  // Longer than the directory's time-out for one command: a loop that waited on Redis would show it.
  double slowest = 0;
  for (std::size_t sent = 1; sent <= 30; ++sent) {
    const auto start = std::chrono::steady_clock::now();
    ann.Send(net::Call{0, "ping", RpcTarget::All, {}, annNumber});
    ASSERT_TRUE(Pump([&] { return Calls(bob) == sent; }, 2)) << "call " << sent << " never came";
    slowest = std::max(slowest, Since(start));
    Pump([] { return false; }, 0.02);
  }
  EXPECT_LT(slowest, 0.15) << "a call waited for Redis";
  stall.join();
  // The join was answered once the directory could answer it.
  EXPECT_TRUE(Pump([&] { return carl.Last<net::JoinFailed>() || carl.Last<net::Joined>(); }));
}

}  // namespace
}  // namespace qf::test
