/*
 * Starts a redis-server child process, waits until it answers, and kills it on request or on
 * destruction. The port and password are fixed at construction, so a Stop followed by a Start
 * brings a server back at the same Url. Queries keep no connection between calls: each opens its
 * own and frees it before returning, so an outage leaves no stale client here.
 */
#pragma once
// A redis-server of the test's own on a free loopback port, writing no files,
// stopped by its process id when the test ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/free_port.h"
#include "support/spawn.h"

extern char** environ;

namespace qf::test {

class RedisProcess {
 public:
  // With a `password`, Redis refuses a client until it gives it.
  explicit RedisProcess(int port = FreeLoopbackPort(), std::string password = "")
      : port_(port), password_(std::move(password)) {
    Start();
  }
  ~RedisProcess() { Stop(); }
  // A copy would hold the same process id, and both destructors would try to kill it.
  RedisProcess(const RedisProcess&) = delete;
  RedisProcess& operator=(const RedisProcess&) = delete;

  int port() const { return port_; }
  std::string Url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

  // Run by the constructor, and again by a test after Stop. Calling it while a server runs would
  // overwrite pid_ and lose track of that process.
  void Start() {
    const std::string port = std::to_string(port_);
    std::vector<std::string> args = {"redis-server", "--port", port,         "--bind",  "127.0.0.1", "--save",   "",
                                     "--appendonly", "no",     "--loglevel", "warning", "--logfile", "/dev/null"};
    if (!password_.empty()) args.insert(args.end(), {"--requirepass", password_});
    pid_ = Spawn(args, {});
    ASSERT_NE(pid_, 0) << "redis-server did not start (scripts/setup.sh installs it)";
    // Up to 300 tries with a 10 ms sleep after each, so about 3 s of waiting before the test
    // fails.
    for (int i = 0; i < 300; ++i) {
      if (redisContext* c = redisConnect("127.0.0.1", port_); c && !c->err) {
        if (!password_.empty()) freeReplyObject(redisCommand(c, "AUTH %s", password_.c_str()));
        auto* r = static_cast<redisReply*>(redisCommand(c, "PING"));
        // PONG comes as a status reply; an error reply, such as a refused password, counts as not
        // up yet.
        const bool up = r && r->type == REDIS_REPLY_STATUS;
        if (r) freeReplyObject(r);
        redisFree(c);
        if (up) return;
      } else if (c) {
        // A failed connect still returns a context holding the error, and it has to be freed too.
        redisFree(c);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "redis-server never answered on port " << port_;
  }

  // One command; the reply's text, or its integer as text; empty for anything else.
  std::string Command(const std::vector<std::string>& args) const {
    redisContext* c = redisConnect("127.0.0.1", port_);
    if (!c || c->err) {
      if (c) redisFree(c);
      return {};
    }
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const std::string& a : args) {
      argv.push_back(a.data());
      lengths.push_back(a.size());
    }
    // Passing lengths keeps spaces and zero bytes inside an argument intact; the pointers borrow
    // from args, which outlives the call.
    auto* r = static_cast<redisReply*>(redisCommandArgv(c, static_cast<int>(args.size()), argv.data(), lengths.data()));
    std::string text;
    if (r && (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS)) text.assign(r->str, r->len);
    if (r && r->type == REDIS_REPLY_INTEGER) text = std::to_string(r->integer);
    if (r) freeReplyObject(r);
    redisFree(c);
    return text;
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    redisContext* c = redisConnect("127.0.0.1", port_);
    auto* r = c && !c->err ? static_cast<redisReply*>(redisCommand(c, "KEYS *")) : nullptr;
    if (r && r->type == REDIS_REPLY_ARRAY)
      for (std::size_t i = 0; i < r->elements; ++i) keys.emplace_back(r->element[i]->str, r->element[i]->len);
    if (r) freeReplyObject(r);
    if (c) redisFree(c);
    return keys;
  }

  // As a crash would: no chance to save or say goodbye.
  void Stop() {
    if (!pid_) return;
    kill(pid_, SIGKILL);
    // Reaping waits until the process is really gone, so the port can be bound again by the next
    // Start.
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  int port_;
  std::string password_;
  // 0 when no server runs, which makes a second Stop, such as the destructor's, do nothing.
  pid_t pid_ = 0;
};

}  // namespace qf::test
