// A shared directory whose Redis stops answering for a while: a room already
// met goes on relaying at once, and a join that needs Redis waits for its
// answer without holding anyone else's messages.
#include <hiredis/hiredis.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "directory_fixture.h"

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

using SlowRedis = DirectoryFixture;

TEST_F(SlowRedis, ARoomRelaysAtOnceWhileAJoinWaitsForTheDirectory) {
  StartServer({"--directory", redis_.Url()});
  RawPeer* ann = nullptr;
  RawPeer* bob = nullptr;
  ASSERT_TRUE(Met(ann, bob));

  std::thread stall(Stall, redis_.port(), 1.5);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the script has begun
  RawPeer& carl = Greeted("carl");
  carl.Send(net::JoinRandom{{}, 2});  // its claim waits on Redis
  // Longer than the directory's time-out for one command: a loop that waited on Redis would show it.
  EXPECT_LT(SlowestCall(*ann, *bob, 30, 0.02), 0.15) << "a call waited for Redis";
  stall.join();
  // The join was answered once the directory could answer it.
  EXPECT_TRUE(Pump([&] { return carl.Last<net::JoinFailed>() || carl.Last<net::Joined>(); }));
}

}  // namespace
}  // namespace qf::test
