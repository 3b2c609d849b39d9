// quickfive-server: the room service that quickfive's online duel meets in.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "server/delayed_listener.h"
#include "server/metrics.h"
#include "server/server_log.h"
#include "server/server_loop.h"
#include "server/settings.h"

namespace {

// The handlers do no more than set a flag, because logging or allocating inside a signal handler
// is not allowed; main hands both flags to Run.
volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t hangupRequested = 0;
void RequestStop(int) { stopRequested = 1; }
void RequestHangup(int) { hangupRequested = 1; }

using namespace qf::server;

// What a reload cannot change, said once so that the operator knows to restart.
void WarnOfKeptSettings(const ServerSettings& running, const ServerSettings& read, ServerLoop& server) {
  const ServerOptions& a = running.server;
  const ServerOptions& b = read.server;
  if (a.bind != b.bind || a.port != b.port || a.ws != b.ws || a.maxPeers != b.maxPeers ||
      a.limits.maxMessageBytes != b.limits.maxMessageBytes || running.metricsHost != read.metricsHost ||
      running.metricsPort != read.metricsPort)
    server.Log(LogLevel::Warn, LogLine("reload_kept")
                                   .Add("reason",
                                        "bind, port, ws, max-peers, max-message-bytes and metrics change "
                                        "only with a restart"));
}

}  // namespace

int main(int argc, char** argv) {
  ServerSettings settings;
  // A negative exitStatus means go on. Zero ends the process with its message on standard output,
  // anything higher with the message on standard error.
  if (SettingsResult r = ParseSettings(argc, argv, settings); r.exitStatus >= 0) {
    (r.exitStatus == 0 ? std::cout : std::cerr) << r.message;
    return r.exitStatus;
  }

  ServerLog log;
  log.SetLevel(settings.logLevel);
  std::string error;
  if (!settings.logFile.empty() && !log.Open(settings.logFile, error)) {
    std::cerr << "quickfive-server: cannot write the log file: " << error << '\n';
    return 2;
  }
  ServerMetrics metrics;
  // Captured by value below, so the listener factory keeps no reference to settings, which a
  // reload writes to.
  const SendDelays delays = settings.delays;
  ServerLoop server(settings.server, log, metrics, [delays](std::unique_ptr<Listener> listener) {
    return delays.Any() ? std::make_unique<DelayedListener>(std::move(listener), delays) : std::move(listener);
  });
  if (StartError e = server.Start(error); e != StartError::None) {
    std::cerr << "quickfive-server: " << error << '\n';
    // Exit status 2 tells of a setting that cannot work, 1 of a start that failed for another
    // reason.
    return e == StartError::BadAddress ? 2 : 1;
  }
  // Declared after metrics, which it refers to, so that it is destroyed first.
  std::unique_ptr<MetricsEndpoint> endpoint;
  if (!settings.metricsHost.empty()) {
    endpoint = std::make_unique<MetricsEndpoint>(metrics);
    StartError why = StartError::None;
    // The port returned is the one bound, which differs from the setting when that is 0; a return
    // of 0 is a failure.
    const int port = endpoint->Start(settings.metricsHost, settings.metricsPort, error, why);
    if (port == 0) {
      std::cerr << "quickfive-server: " << error << '\n';
      return why == StartError::BadAddress ? 2 : 1;
    }
    server.Log(LogLevel::Info,
               LogLine("metrics_listening").Add("address", settings.metricsHost + ":" + std::to_string(port)));
  }

  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  std::signal(SIGHUP, RequestHangup);
  std::signal(SIGPIPE, SIG_IGN);  // a log reader or a metrics client that goes away is not a reason to stop
  server.Run(stopRequested, hangupRequested, [&] {
    ServerSettings read;
    // Parsed into a fresh object, so that a file with a mistake leaves the running settings as
    // they were.
    if (SettingsResult r = ParseSettings(argc, argv, read); r.exitStatus >= 0) {
      server.Log(LogLevel::Error, LogLine("reload_failed").Add("reason", r.message));
      return;
    }
    std::string why;
    // A log that cannot be opened is reported, and the rest of the reload still goes ahead.
    if (!log.Open(read.logFile, why)) server.Log(LogLevel::Error, LogLine("log_reopen_failed").Add("reason", why));
    log.SetLevel(read.logLevel);
    // Must run before settings.server is overwritten below, or the old and new values would always
    // compare equal.
    WarnOfKeptSettings(settings, read, server);
    server.Reconfigure(read.server);
    // The next reload is compared with these values, so a port changed once is not warned about
    // again while the file stays the same.
    settings.server = read.server;
    settings.logLevel = read.logLevel;
    settings.logFile = read.logFile;
    server.Log(LogLevel::Info, LogLine("reload").Add("config", read.configFile));
  });
  if (endpoint) endpoint->Stop();
  // A log nobody reads must not keep the process from ending.
  if (!log.Drain(2)) std::_Exit(0);
  return 0;
}
