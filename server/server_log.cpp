/*
 * Formats server events as logfmt text and queues them for a single spdlog worker thread, which
 * does the writing. The thread pool and the chosen level outlive any one output: each successful
 * Open builds a new logger on the same pool and gives it the remembered level. Write and SetLevel
 * go through the current logger, while Dropped and Drain look at the pool's queue.
 */
#include "server/server_log.h"

#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace qf::server {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kQueueLines = 8192;

spdlog::level::level_enum SpdLevel(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return spdlog::level::debug;
    case LogLevel::Info:
      return spdlog::level::info;
    case LogLevel::Warn:
      return spdlog::level::warn;
    case LogLevel::Error:
      return spdlog::level::err;
  }
  return spdlog::level::info;
}

}  // namespace

std::optional<LogLevel> ParseLogLevel(const std::string& name) {
  if (name == "debug") return LogLevel::Debug;
  if (name == "info") return LogLevel::Info;
  if (name == "warn") return LogLevel::Warn;
  if (name == "error") return LogLevel::Error;
  return std::nullopt;
}

// Opening standard error here gives logger_ a value from the start, so Write and SetLevel can use
// it without a null check.
ServerLog::ServerLog() : pool_(std::make_shared<spdlog::details::thread_pool>(kQueueLines, 1)) {
  std::string unused;
  Open("", unused);
}

ServerLog::~ServerLog() = default;

bool ServerLog::Open(const std::string& path, std::string& error) {
  // The file sink would make the missing folders: a mistyped path would then log where nobody looks.
  if (const fs::path folder = fs::path(path).parent_path(); !path.empty() && !folder.empty()) {
    // With an error_code, is_directory does not throw; a folder that cannot be examined is
    // reported like a missing one.
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
      error = path + ": its folder " + folder.string() + " does not exist";
      return false;
    }
  }
  spdlog::sink_ptr sink;
  try {
    if (path.empty())
      sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    else
      sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path);
  } catch (const spdlog::spdlog_ex& e) {
    error = e.what();
    return false;
  }
  // Lines already queued keep the old sink alive until they are written.
  auto logger = std::make_shared<spdlog::async_logger>("quickfive-server", std::move(sink), pool_,
                                                       spdlog::async_overflow_policy::overrun_oldest);
  logger->set_pattern("ts=%Y-%m-%dT%H:%M:%S.%eZ level=%l %v", spdlog::pattern_time_type::utc);
  // A new logger has spdlog's own default level, so without this a reopening would undo an earlier
  // SetLevel.
  logger->set_level(SpdLevel(level_));
  logger->flush_on(spdlog::level::trace);  // a line is in the file once written, for an operator's tail -f
  logger_ = std::move(logger);
  return true;
}

void ServerLog::SetLevel(LogLevel level) {
  level_ = level;
  logger_->set_level(SpdLevel(level));
}

void ServerLog::Write(LogLevel level, const LogLine& line) { logger_->log(SpdLevel(level), line.str()); }

// The counter belongs to the pool, so it runs on across reopened files.
uint64_t ServerLog::Dropped() const { return pool_->overrun_counter(); }

// Polls every 5 ms against a steady clock, which changes of the system time do not move. An empty
// queue gives true at once, even for zero seconds.
bool ServerLog::Drain(double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (pool_->queue_size() > 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace qf::server
