#pragma once
// quickfive-server's log: one logfmt line per event with a UTC timestamp and a
// level, written by a thread of its own. The server never waits for it: when
// the queue is full (a log nobody reads), lines are dropped and counted.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "server/log_line.h"

namespace spdlog {
class logger;
namespace details {
class thread_pool;
}
}  // namespace spdlog

namespace qf::server {

std::optional<LogLevel> ParseLogLevel(const std::string& name);

class ServerLog {
 public:
  // `path` empty: standard error.
  ServerLog();
  ~ServerLog();
  ServerLog(const ServerLog&) = delete;
  ServerLog& operator=(const ServerLog&) = delete;

  // Opens `path` anew (after a rename by a log rotation, say); standard error
  // when empty. On failure the log stays as it was and `error` says why.
  bool Open(const std::string& path, std::string& error);
  void SetLevel(LogLevel level);
  void Write(LogLevel level, const LogLine& line);
  // Lines dropped because the queue was full.
  uint64_t Dropped() const;
  // Waits up to `seconds` for the queue to be written; false if it was not
  // (the output is blocked), and then nothing should wait for the writer.
  bool Drain(double seconds);

 private:
  std::shared_ptr<spdlog::details::thread_pool> pool_;
  std::shared_ptr<spdlog::logger> logger_;
  LogLevel level_ = LogLevel::Info;
};

}  // namespace qf::server
