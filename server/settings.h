#pragma once
// quickfive-server's settings: the command line and, with --config FILE, a
// settings file of `name = value` lines under the same names as the options,
// each name once (a later file wins over an earlier one, the command line over
// both; what is wrong in a file is told by its file and line). Read again on
// SIGHUP, the same way.
#include <string>

#include "server/delayed_listener.h"
#include "server/server_log.h"
#include "server/server_loop.h"

namespace qf::server {

struct ServerSettings {
  ServerOptions server;
  SendDelays delays;  // for tests; kept from the start, not reloaded
  LogLevel logLevel = LogLevel::Info;
  std::string logFile;      // empty: standard error
  std::string metricsHost;  // empty: no metrics endpoint
  int metricsPort = 0;
  std::string configFile;  // the files read, in order, comma-separated
};

struct SettingsResult {
  int exitStatus = -1;  // -1: go on; 0 after --help; 2 for bad settings
  std::string message;  // the help text or what is wrong
};

SettingsResult ParseSettings(int argc, const char* const* argv, ServerSettings& settings);

}  // namespace qf::server
